#include "app/Gui_service_alert.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include "app/common/Gui_rescale.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"

TServiceAlertForm* ServiceAlertForm = nullptr;

namespace {

const QColor orange(255, 128, 0);

void setTextFont(QWidget* w, int pixels) {
    QFont f = w->font();
    // Where the named family is missing, one with its metrics (Arial's, which
    // the font configuration maps to a font of the same widths) keeps the
    // texts as wide as the banner was laid out for.
    const QString named = QStringLiteral("Arial Unicode MS");
    f.setFamily(QFontDatabase::hasFamily(named) ? named : QStringLiteral("Arial"));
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
    VrBlotter1->setColor(Qt::red);
    VrBlotter1->setOuterBevel(cBevelPanel::Raised, Qt::blue);
    VrBlotter1->setInnerBevel(cBevelPanel::Lowered, Qt::cyan);
    VrBlotter1->setBevelWidth(1);
    FlashBtn->setBrushColor(QColor(0xE9, 0xE8, 0xAB));
    FlashBtn->setPenColor(orange);
    FlashBtn->setPenWidth(2);
    FlashBtn->setShadowDepth(3);
    FlashBtn->setTextColor(Qt::black);
    ExitBtn->setBrushColor(Qt::red);   // the banner's own colour
    ExitBtn->setPenColor(orange);
    ExitBtn->setPenWidth(2);
    ExitBtn->setShadowDepth(6);
    // White as the banner's own texts: orange on the red face could not be read.
    ExitBtn->setTextColor(Qt::white);
    for (QWidget* button : {static_cast<QWidget*>(FlashBtn), static_cast<QWidget*>(ExitBtn)}) {
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(FlashBtn, &QAbstractButton::clicked, this, [this] { FlashBtnClick(); });
    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    FormCreate();
}

void TServiceAlertForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    messagePixels_ = Label1->font().pixelSize();
}

void TServiceAlertForm::FormShow() {
    // The message is one line beside the close button. Should the family
    // standing in be wider than the design's, or a translation longer, the
    // line gets a smaller size until it fits.
    const int room = ExitBtn->x() - Label1->x() - 2;
    Label1->resize(room, Label1->height());
    QFont f = Label1->font();
    f.setPixelSize(messagePixels_);
    while (f.pixelSize() > 1 && QFontMetrics(f).horizontalAdvance(Label1->text()) > room) {
        f.setPixelSize(f.pixelSize() - 1);
    }
    Label1->setFont(f);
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
