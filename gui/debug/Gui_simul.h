#pragma once

#include "platform/Msw_form.h"
#include "ui_Gui_simul.h"

// The controller simulation window, created by the program entry right after
// the main window. No daemon reports to it, and a change of language does
// not translate it again.
class TSimulForm : public TForm, public Ui::TSimulForm {
    Q_OBJECT
public:
    explicit TSimulForm(QWidget* owner = nullptr);

    void FormCreate();
};

extern TSimulForm* SimulForm;
