/*
 * Runs the dialog that takes a new controller password twice and hands its bytes to the caller.
 * askNewControllerPassword calls execute, which resets the entries and shows the dialog; while the
 * user types, the change handlers keep the status, the second entry and Apply in step. Once it
 * closes, the text is converted to the controller's code page, the entries are emptied and the
 * converted string is wiped.
 */
#include "app/common/Gui_passwd_set.h"

#include <algorithm>

#include "app/common/Gui_passport_texts.h"
#include "app/common/Gui_passwd_wipe.h"
#include "platform/Msw_translate.h"

TSetPasswdForm* SetPasswdForm = nullptr;

namespace {

const QColor maroon(128, 0, 0);
const QColor black(0, 0, 0);

}  // namespace

TSetPasswdForm::TSetPasswdForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    for (QLineEdit* entry : {Passwd1ED, Passwd2ED}) {
        entry->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));   // '#'
    }
    for (cShadowButton* button : {ApplyBtn, CancelBtn}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setBrushColor(black);
    }
    ApplyBtn->setEnabled(false);
    connect(Passwd1ED, &QLineEdit::textChanged, this, [this] { Passwd1EDChange(); });
    connect(Passwd2ED, &QLineEdit::textChanged, this, [this] { Passwd2EDChange(); });
    connect(ApplyBtn, &QAbstractButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(CancelBtn, &QAbstractButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

void TSetPasswdForm::FormCreate() { TranslateComponent(this); }

bool TSetPasswdForm::execute() {
    Passwd1ED->clear();
    Passwd2ED->clear();
    // Clearing an entry that held text runs its change handler, which writes a status, so the
    // label is emptied after both.
    StatusLL->clear();
    ApplyBtn->setEnabled(false);
    // Wherever the focus was when it last closed (the emptied second entry
    // is disabled, which hands it on to the buttons), typing starts here.
    setActiveControl(Passwd1ED);
    return ShowModal() == mrOk;
}

void TSetPasswdForm::Passwd1EDChange() {
    const int length = static_cast<int>(Passwd1ED->text().size());
    StatusLL->setText(length >= passwordLength ? i18n::_("Password length OK") : i18n::_("Password too short"));
    // Deleting back to 7 characters disables the second entry again but keeps its text.
    Passwd2ED->setEnabled(length == passwordLength);
    // The second entry may already hold the matching text, and its own handler does not run when
    // the first one changes, so it is called here.
    if (length == passwordLength && Passwd1ED->text() == Passwd2ED->text()) {
        Passwd2EDChange();
    } else {
        // A first entry changed after both matched no longer enables Apply.
        updateApply();
    }
}

void TSetPasswdForm::Passwd2EDChange() {
    StatusLL->setText(Passwd1ED->text() == Passwd2ED->text() ? i18n::_("Password correct")
                                                              : i18n::_("Passwords doesn't match"));
    updateApply();
}

void TSetPasswdForm::updateApply() {
    // Equality alone would not do: two empty entries match as well.
    const bool confirmed =
        Passwd1ED->text().size() == passwordLength && Passwd1ED->text() == Passwd2ED->text();
    ApplyBtn->setEnabled(confirmed);
    ApplyBtn->setBrushColor(confirmed ? maroon : black);
}

void TSetPasswdForm::ApplyBtnClick() { setModalResult(mrOk); }

void TSetPasswdForm::CancelBtnClick() { setModalResult(mrCancel); }

void TSetPasswdForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) {
        key = 0;
        // ApplyBtnClick does not look at the button's state, so Enter has to.
        if (ApplyBtn->isEnabled()) {
            ApplyBtnClick();
        } else if (Passwd2ED->isEnabled()) {
            Passwd2ED->setFocus();
        }
    } else if (key == Qt::Key_Escape) {
        key = 0;
        CancelBtnClick();
    }
}

bool askNewControllerPassword(tControllerPassword& password) {
    // Zeroed first, so that the early return and a cancel both leave zero bytes.
    password.fill(0);
    if (!SetPasswdForm) return false;
    const bool applied = SetPasswdForm->execute();
    std::string text = controllerBytes(SetPasswdForm->Passwd1ED->text());
    // The new password does not stay readable in the dialog.
    SetPasswdForm->Passwd1ED->clear();
    SetPasswdForm->Passwd2ED->clear();
    // The smaller size bounds the copy; a shorter text leaves the zero bytes after it in place.
    if (applied) std::copy_n(text.begin(), std::min(text.size(), password.size()), password.begin());
    // Needed after a cancel too, since the text was read either way.
    wipePasswordText(text);
    return applied;
}
