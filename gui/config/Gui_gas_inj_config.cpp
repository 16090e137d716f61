#include "gui/config/Gui_gas_inj_config.h"

#include "app/Gui_rescale.h"
#include "platform/Msw_translate.h"

TGasInjConfigForm* GasInjConfigForm = nullptr;

TGasInjConfigForm::TGasInjConfigForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setKeyPreview(true);
    FormCreate();
}

void TGasInjConfigForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}
