#pragma once

#include "platform/Msw_form.h"
#include "ui_Gui_dlg_vpow.h"

// The nozzle-diameter dialog: borderless, centred on the screen, created at
// start-up. No daemon reports to it.
class TVpowForm : public TForm, public Ui::TVpowForm {
    Q_OBJECT
public:
    explicit TVpowForm(QWidget* owner = nullptr);

    void FormCreate();
};

extern TVpowForm* VpowForm;
