/*
 * Sets up a small modal dialog with a list of nozzle diameters and turns its buttons and keys into
 * a modal result. The constructor styles the controls and connects the buttons, then FormCreate
 * translates, rescales and fills the list. Enter and Escape run the same handlers as the two
 * buttons.
 */
#include "gui/calib/Gui_dlg_vpow.h"

#include "app/common/Gui_rescale.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

using i18n::_;

TVpowForm* VpowForm = nullptr;

TVpowForm::TVpowForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    VrBlotter1->setColor(QColor(192, 192, 192));
    VrBlotter1->setOuterBevel(cBevelPanel::Raised, Qt::blue);
    VrBlotter1->setInnerBevel(cBevelPanel::Lowered, Qt::cyan);
    VrGradient1->setStartColor(Qt::black);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: yellow;"));
    VpowCB->setStyleSheet(QStringLiteral("QComboBox { background: cyan; } QComboBox QAbstractItemView::item { min-height: 22px; }"));
    connect(OkBtn, &QAbstractButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QAbstractButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

void TVpowForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    // Both lists must keep the same length and order. List entry 3 shows "2.0", which is position
    // 2 here and pairs with the value 17.
    vpowValues = {19, 19, 17, 15, 13, 11};
    nozzleDiameters = {2.2f, 2.2f, 2.0f, 1.8f, 1.6f, 1.4f};
    // Filled here only: a change of language leaves the list as it is.
    VpowCB->clear();
    VpowCB->addItem(_("None"));
    // One decimal hides the rounding of the float, as 2.2f is not exactly 2.2.
    for (const float d : nozzleDiameters) VpowCB->addItem(FormatFloat("0.0", d));
    VpowCB->setCurrentIndex(0);
}

void TVpowForm::OkBtnClick() { setModalResult(mrOk); }

void TVpowForm::CancelBtnClick() { setModalResult(mrCancel); }

void TVpowForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) {
        OkBtnClick();
    } else if (key == Qt::Key_Escape) {
        CancelBtnClick();
    }
}
