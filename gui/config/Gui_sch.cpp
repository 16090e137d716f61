#include "gui/config/Gui_sch.h"

#include "app/Gui_rescale.h"
#include "platform/Msw_translate.h"

TSchForm* SchForm = nullptr;

TSchForm::TSchForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    FormCreate();
}

void TSchForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}
