#include "app/App_program.h"

#include <QApplication>
#include <QCoreApplication>

#include <exception>
#include <memory>

#include "app/App_combo_boxes.h"
#include "app/App_forms.h"
#include "app/App_vis_windows.h"
#include "app/Gui_main.h"
#include "app/Gui_splash.h"
#include "app/core/App_tarvos.h"
#include "app/core/App_vis_daemon.h"
#include "framework/Bs_log.h"
#include "framework/Bs_result.h"
#include "framework/Mt_event.h"
#include "obd/Obd_zentro_module.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

using i18n::_;

namespace {

eStartup startUp(const std::function<void()>& beforeFirstWindow) {
    cLog::instance()->setFileName("log/internal.log");

    gObdEvent = new cEvent(true, false);
    if (gObdEvent->descriptor() < 0) {
        delete gObdEvent;
        gObdEvent = nullptr;
        if (beforeFirstWindow) beforeFirstWindow();
        showException(_("Initialization error"));
        return eStartup::failed;
    }

    gApp = new cTarvosApp;
    if (!gApp->checkFirstInstance(cTarvosApp::instanceName)) {
        gApp->wakeFirstInstance();
        return eStartup::laterInstance;
    }

    if (beforeFirstWindow) beforeFirstWindow();
    TSplashForm* splash = createSplashForm();
    if (gApp->init() != errOk) return eStartup::failed;

    setApplicationTitle(QStringLiteral("Karsolin"));
    // The main window shows it as its build.
    QCoreApplication::setApplicationVersion(QString::fromStdString(cApp::versionString(true)));

    createMainForms(splash);
    MainForm->wakeUpPoll = [] { return gApp && gApp->wasWoken(); };
    createRemainingForms(splash);

    MainForm->EcuIFaceCBChange(nullptr);
    MainForm->LangCBChange(nullptr);
    startVisDaemon(gVisDaemon, liveVisDaemonWindows());
    comboBoxesToDropDownLists();
    return eStartup::running;
}

}  // namespace

eStartup startProgram(const std::function<void()>& beforeFirstWindow) {
    try {
        return startUp(beforeFirstWindow);
    } catch (const std::exception& e) {
        if (beforeFirstWindow && !QApplication::instance()) beforeFirstWindow();
        showException(QString::fromLocal8Bit(e.what()));
        return eStartup::failed;
    }
}

int runMessageLoop() {
    if (!MainForm) return 0;
    MainForm->Show();
    return QApplication::exec();
}

int endProgram() {
    delete gObdEvent;
    gObdEvent = nullptr;
    int result = errOk;
    if (gApp) {
        result = gApp->shutdown();
        delete gApp;
        gApp = nullptr;
    }
    // The last word on the settings: the user learns that the changes of
    // this session were not kept.
    if (result != errOk) {
        MessageBox(nullptr, _("The settings could not be saved to") + QStringLiteral("\n") +
                                QString::fromStdString(cTarvosApp::settingsFileName()),
                   TMsgIcon::Warning, TMsgButtons::Ok);
    }
    return result;
}

int KarsolinMain(int argc, char** argv) {
    std::unique_ptr<TApplication> application;
    auto needWindows = [&] {
        if (!QApplication::instance()) application = std::make_unique<TApplication>(argc, argv);
    };
    if (startProgram(needWindows) == eStartup::running) {
        try {
            runMessageLoop();
        } catch (const std::exception& e) {
            showException(QString::fromLocal8Bit(e.what()));
        }
    }
    const int result = endProgram();
    destroyForms();
    return result != errOk ? result : 0;
}
