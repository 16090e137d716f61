// The way from the main window to the workspaces, its keys, the maker's
// links and the launch of the flashing program.

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "app/Gui_main.h"
#include "app/Gui_main_texts.h"
#include "app/Gui_main_windows.h"
#include "app/common/App_device_daemon_stop.h"
#include "app/core/App_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"

using i18n::_;

void TMainForm::ConfigBtnClick(QObject*) { showWorkspace(eWorkspace::Config); }

void TMainForm::CalibBtnClick(QObject*) { showWorkspace(eWorkspace::Calib); }

void TMainForm::DisplayBtnClick(QObject*) { showWorkspace(eWorkspace::Display); }

void TMainForm::DiagnBtnClick(QObject*) { showWorkspace(eWorkspace::Diagn); }

void TMainForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_Escape:
        ExitBtnClick();
        break;
    case Qt::Key_F2:
        ConfigBtnClick(nullptr);
        break;
    case Qt::Key_F3:
        CalibBtnClick(nullptr);
        break;
    case Qt::Key_F4:
        DisplayBtnClick(nullptr);
        key = 0;
        break;
    case Qt::Key_F6:
        DiagnBtnClick(nullptr);
        break;
    case Qt::Key_F8:
        OptionsBtnClick();
        break;
    case Qt::Key_F12:
        if (ConnectBtn->isVisible() && ConnectBtn->isEnabled()) ConnectBtnClick(ConnectBtn);
        break;
    default:
        break;
    }
}

void TMainForm::FormMouseMove() {
    for (cShadowButton* button : findChildren<cShadowButton*>()) button->setBrushColor(Qt::black);
}

void TMainForm::ExitBtn2MouseMove(QObject* sender) {
    for (cShadowButton* button : findChildren<cShadowButton*>()) {
        button->setBrushColor(button == sender ? QColor(128, 0, 0) : QColor(Qt::black));
    }
}

void TMainForm::labMailToClick() { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + labMailTo->text())); }

void TMainForm::labWebLinkClick() { QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + labWebLink->text())); }

void TMainForm::LogoClick() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + QString::fromLatin1(makerWebAddress)));
}

void TMainForm::FlashBtnClick() {
    if (flasher_) return;   // already running
    stopDeviceDaemon();
    // No longer connected: the window says so at once, not only after the
    // flashing program (or the message that it is missing).
    showConnecting();
    stopObdDaemon();

    // Started by absolute path from the program's folder, with an argument
    // list: no search path and no shell.
    const QString program = QString::fromStdString(dataFolder() + "/" + flasherProgramName);
    QStringList arguments;
    for (const std::string& a : flasherArguments(comPortName, i18n::GetCurrentLanguage())) {
        arguments << QString::fromStdString(a);
    }
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        MessageBox(nullptr, _("No loader module pyrelle \ndetected."), TMsgIcon::Information, TMsgButtons::Ok);
        EcuIFaceCBChange(EcuIFaceCB);
        return;
    }

    // The window thread goes on with its events while the flashing program
    // runs; its end brings the connection back.
    flasher_ = process;
    flasherRunning = 1;
    FlashBtn->setEnabled(false);
    QObject::connect(process, &QProcess::finished, this, [this] { flasherEnded(); });
}

void TMainForm::flasherEnded() {
    if (!flasher_) return;
    flasher_->deleteLater();
    flasher_ = nullptr;
    flasherRunning = 0;
    FlashBtn->setEnabled(true);
    EcuIFaceCBChange(EcuIFaceCB);
}
