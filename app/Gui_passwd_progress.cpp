/*
 * Counts a progress bar up by a timer inside a modal dialog: execute() resets the bar and starts
 * the timer, and each tick moves it on until the last one closes the dialog.
 * TMainForm::takeStoreOutcomes() can stop the timer and close it earlier when a store fails.
 */
#include "app/Gui_passwd_progress.h"

#include "platform/Msw_translate.h"

TSetPasswdProgressForm* SetPasswdProgressForm = nullptr;

TSetPasswdProgressForm::TSetPasswdProgressForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    ProgressCG->setMaxValue(ticks);
    ProgressCG->setForeColor(QColor(0, 0, 128));   // navy
    ProgressCG->setBackColor(QColor(0, 0, 0));
    CheatTM = new QTimer(this);
    CheatTM->setInterval(tickMs);
    connect(CheatTM, &QTimer::timeout, this, [this] { CheatTMTimer(); });
    FormCreate();
}

void TSetPasswdProgressForm::FormCreate() { TranslateComponent(this); }

void TSetPasswdProgressForm::execute() {
    ProgressCG->setProgress(0);
    ProgressCG->setMaxValue(ticks);
    StatusLL->setText(i18n::_("Please wait. Saving...."));
    // Started before ShowModal(), which returns only once the dialog has closed.
    CheatTM->start();
    ShowModal();
}

void TSetPasswdProgressForm::CheatTMTimer() {
    ProgressCG->addProgress(1);
    // At 200 ms a tick, this comes after 7 s and the closing after 10 s.
    if (ProgressCG->progress() == restartTick) StatusLL->setText(i18n::_("Restarting ECU...."));
    if (ProgressCG->progress() >= ticks) {
        // A closed dialog has nothing more to count.
        CheatTM->stop();
        Close();
    }
}
