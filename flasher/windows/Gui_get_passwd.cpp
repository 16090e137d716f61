/*
 * Asks for a password in a small modal dialog and hands it back only when the user confirms. The
 * constructor builds the controls once, and execute can then be called again and again on the same
 * form. The buttons and the keys both end in a modal result, which execute turns into true or
 * false.
 */
#include "flasher/windows/Gui_get_passwd.h"

#include <QFont>

#include "platform/Msw_translate.h"

namespace pyrelle {

namespace {

QFont arial(int pixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

}  // namespace

TGetPasswdForm::TGetPasswdForm(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("GetPasswdForm"));
    // No caption: the frameless dialog shows none, and window lists show
    // the application's title rather than an object name.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(379, 160);
    setKeyPreview(true);
    setPosition(TFormPosition::poScreenCenter);

    Label1 = new QLabel(QStringLiteral("Enter ECU password"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 16, 337, 22);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(arial(19));

    PasswdED = new QLineEdit(this);
    PasswdED->setObjectName(QStringLiteral("PasswdED"));
    PasswdED->setGeometry(123, 56, 137, 30);
    PasswdED->setEchoMode(QLineEdit::Password);
    // Character code 42 is the asterisk, shown for each typed character instead of the style's own
    // mask.
    PasswdED->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    PasswdED->setFont(arial(19));

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    OkBtn->setGeometry(32, 109, 144, 39);
    CancelBtn->setGeometry(216, 109, 144, 39);
    for (QPushButton* b : {OkBtn, CancelBtn}) {
        b->setFont(arial(16));
        b->setCursor(Qt::PointingHandCursor);
        // Keeps Qt from making either button answer Enter by itself; FormKeyDown decides what
        // Enter does.
        b->setAutoDefault(false);
    }
    setTabOrder(PasswdED, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

void TGetPasswdForm::FormCreate() { TranslateComponent(this); }

bool TGetPasswdForm::execute(std::string& password) {
    PasswdED->clear();
    // Without this the focus could still be on the button that ended the previous use.
    setActiveControl(PasswdED);
    const int result = ShowModal();
    const bool confirmed = result == mrOk;
    // The text is converted to UTF-8, so its length in bytes can exceed the characters typed: "é"
    // gives two bytes.
    if (confirmed) password = PasswdED->text().toStdString();
    // The entry keeps nothing once the dialog is gone.
    PasswdED->clear();
    return confirmed;
}

void TGetPasswdForm::OkBtnClick() { setModalResult(mrOk); }

void TGetPasswdForm::CancelBtnClick() { setModalResult(mrCancel); }

void TGetPasswdForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    // Only the key is tested, not the focus, so an Enter that arrives here confirms even while
    // Cancel is focused.
    if (isEnterKey(key)) {
        OkBtnClick();
    } else if (key == Qt::Key_Escape || key == Qt::Key_F10) {
        CancelBtnClick();
    }
}

}  // namespace pyrelle
