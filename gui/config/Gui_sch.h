#pragma once

#include "platform/Msw_form.h"
#include "ui_Gui_sch.h"

// The wiring-scheme viewer: a borderless, maximised window created at
// start-up. No daemon reports to it.
class TSchForm : public TForm, public Ui::TSchForm {
    Q_OBJECT
public:
    explicit TSchForm(QWidget* owner = nullptr);

    void FormCreate();
};

extern TSchForm* SchForm;
