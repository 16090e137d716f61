#include "gui/debug/Gui_simul.h"

#include "app/Gui_rescale.h"
#include "platform/Msw_translate.h"

TSimulForm* SimulForm = nullptr;

TSimulForm::TSimulForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setKeyPreview(true);
    FormCreate();
}

void TSimulForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}
