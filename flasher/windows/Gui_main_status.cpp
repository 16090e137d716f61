// Pyrelle's main window: the worker's reports, the status line, the gauge
// with the remaining time, and the handling of a run's result.

#include <algorithm>

#include "flasher/Fl_sound.h"
#include "flasher/Mt_worker_messages.h"
#include "flasher/windows/Gui_get_passwd.h"
#include "flasher/windows/Gui_main.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"

namespace pyrelle {

using i18n::_;

namespace {

void setTextColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The application title, also the window's, which the taskbar shows.
void setTitle(QWidget* window, const QString& title) {
    setApplicationTitle(title);
    window->setWindowTitle(title);
}

QString translatedStatus(const std::string& text) {
    // The empty status of wsClear stays empty.
    return text.empty() ? QString() : _(QString::fromStdString(text));
}

}  // namespace

void TMainForm::workerStatus(int code, int percent) {
    const sStatusUpdate u = statusUpdateFor(code, percent, idle);
    MsgLL->setVisible(u.promptVisible);
    Label1->setVisible(!u.promptVisible);
    StatusLL->setVisible(!u.promptVisible);
    if (idle) return;
    if (u.promptText) MsgLL->setText(_(QString::fromStdString(*u.promptText)));
    if (u.statusText) showStatus(translatedStatus(*u.statusText), u.titleValue);
    if (u.progress) showProgress(*u.progress);
}

void TMainForm::showStatus(const QString& text, int value) {
    StatusLL->setText(text);
    setTextColor(StatusLL, palette().color(QPalette::WindowText));
    fitStatusLine();
    setTitle(this, QString::fromStdString(statusTitle(text.toStdString(), value)));
}

void TMainForm::showError(const QString& text) {
    StatusLL->setText(text);
    setTextColor(StatusLL, errorRed);
    fitStatusLine();
    setTitle(this, QString::fromStdString(statusTitle(text.toStdString())));
}

void TMainForm::showProgress(int value) {
    applyProgress(progress_, value, now());
    ProgressCG->setVisible(progress_.gaugeVisible);
    ProgressCG->setProgress(progress_.gauge);
    EtaLL->setVisible(progress_.etaVisible);
    EtaLL->setText(QString::fromStdString(progress_.etaText));
    fitStatusLine();
}

void TMainForm::fitStatusLine() {
    // Beside "Status:" to the right edge of the gauge and the estimate, or
    // up to the estimate while that is shown; as many lines as the text
    // needs, the first where the one line of the design is, down to the
    // window's bottom at most.
    constexpr int designedHeight = 24;
    const QRect eta = EtaLL->geometry();
    const int right = EtaLL->isHidden() ? eta.right() + 1 : eta.left();
    const int width = right - StatusLL->x();
    // What one line of this text takes, margins and leading included.
    const int oneLine = StatusLL->heightForWidth(QWIDGETSIZE_MAX);
    const int spare = designedHeight - oneLine;
    const int needed = StatusLL->heightForWidth(width) + std::max(0, spare);
    const int room = StatusLL->parentWidget()->height() - StatusLL->y();
    StatusLL->setGeometry(StatusLL->x(), StatusLL->y(), width, std::max(designedHeight, std::min(needed, room)));
}

void TMainForm::showResult(int result, int mode) {
    idle = true;
    Blowfish.Burn();
    ProgressCG->hide();
    EtaLL->hide();
    fitStatusLine();
    setControlsEnabled(true);
    // The result is never hidden behind the ignition prompt.
    MsgLL->hide();
    Label1->show();
    StatusLL->show();

    const sResultAction a = resultActionFor(result, mode, flasherMode, ExitAfterProgrammingMN->isChecked());
    programmed_ = a.programmed;
    if (a.status) showStatus(_(QString::fromStdString(*a.status)), -1);
    if (a.error) showError(_(QString::fromStdString(*a.error)));
    if (a.playDone) playSound(scDone);

    if (a.askPassword) {
        const bool confirmed = passwordDialog_ && passwordDialog_->execute(password);
        // The program was told to end while the question was open.
        if (closeAllowed_) return;
        if (confirmed) {
            RetryTM->setInterval(200);
            RetryTM->start();
        } else {
            showError(_(texts::accessDenied));
            restartController();
        }
        return;
    }
    if (a.restartController) {
        closeAfterRun_ = a.close;
        restartController();
        // A restart that cannot start leaves nothing to wait for.
        if (closeAfterRun_ && idle) closeWindow();
        return;
    }
    if (a.close || closeAfterRun_) closeWindow();
}

void TMainForm::BlinkTMTimer() {
    const QColor text = palette().color(QPalette::WindowText);
    const bool red = MsgLL->palette().color(QPalette::WindowText) == errorRed;
    setTextColor(MsgLL, red ? text : errorRed);
}

void TMainForm::RetryTMTimer() {
    RetryTM->stop();
    ProgramBtnClick(nullptr);
}

}  // namespace pyrelle
