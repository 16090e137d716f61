#pragma once

#include <QTimer>

#include "platform/Msw_form.h"
#include "ui_Gui_passwd_progress.h"

// A timed progress bar while the controller stores its settings and
// restarts: 50 ticks of 200 ms, the text changing at the 35th, the dialog
// closing itself at the 50th. Nothing is reported by the controller.
class TSetPasswdProgressForm : public TForm, public Ui::TSetPasswdProgressForm {
    Q_OBJECT
public:
    explicit TSetPasswdProgressForm(QWidget* owner = nullptr);

    // Runs the progress modally; returns when the dialog has closed itself.
    void execute();

    void FormCreate();
    // One tick of progress.
    void CheatTMTimer();

    QTimer* CheatTM;

    static constexpr int ticks = 50;
    static constexpr int restartTick = 35;
    static constexpr int tickMs = 200;
};

extern TSetPasswdProgressForm* SetPasswdProgressForm;
