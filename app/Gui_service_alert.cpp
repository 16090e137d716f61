#include "app/Gui_service_alert.h"

#include "app/Gui_rescale.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"

TServiceAlertForm* ServiceAlertForm = nullptr;

namespace {

void setTextFont(QWidget* w, int pixels) {
    QFont f = w->font();
    f.setFamily(QStringLiteral("Arial Unicode MS"));
    f.setBold(true);
    f.setPixelSize(pixels);
    w->setFont(f);
}

}  // namespace

TServiceAlertForm::TServiceAlertForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    setTextFont(Label2, 25);
    setTextFont(Label1, 25);
    setTextFont(FlashBtn, 23);
    setTextFont(ExitBtn, 53);
    connect(FlashBtn, &QPushButton::clicked, this, [this] { FlashBtnClick(); });
    connect(ExitBtn, &QPushButton::clicked, this, [this] { ExitBtnClick(); });
    FormCreate();
}

void TServiceAlertForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

bool TServiceAlertForm::execute() { return ShowModal() == mrOk; }

void TServiceAlertForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) {
        key = 0;
        setModalResult(mrNo);
    } else if (isEnterKey(key) || key == Qt::Key_Space) {
        key = 0;
        setModalResult(mrYes);
    }
}

void TServiceAlertForm::FlashBtnClick() {
    if (QWidget* main = applicationMainForm()) main->show();
}

void TServiceAlertForm::ExitBtnClick() { Close(); }
