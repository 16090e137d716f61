#include "gui/calib/Gui_dlg_vpow.h"

#include "app/Gui_rescale.h"
#include "platform/Msw_translate.h"

TVpowForm* VpowForm = nullptr;

TVpowForm::TVpowForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    FormCreate();
}

void TVpowForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}
