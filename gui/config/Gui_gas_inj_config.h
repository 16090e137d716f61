#pragma once

#include "platform/Msw_form.h"
#include "ui_Gui_gas_inj_config.h"

// The gas-injector configuration window: a small tool window kept on top,
// created at start-up. Every device daemon reports to it; no visualisation
// daemon does.
class TGasInjConfigForm : public TForm, public Ui::TGasInjConfigForm {
    Q_OBJECT
public:
    explicit TGasInjConfigForm(QWidget* owner = nullptr);

    void FormCreate();
};

extern TGasInjConfigForm* GasInjConfigForm;
