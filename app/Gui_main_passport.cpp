// The " Car info " group's edit direction: what the user changes in the
// passport controls goes into the live tree and, marked for writing, to the
// controller. The display direction is showPassport (Gui_main_identity.cpp).

#include <QEvent>
#include <QKeyEvent>

#include <algorithm>

#include "app/Gui_main.h"
#include "app/common/Gui_passport_texts.h"
#include "app/common/Gui_shown_values.h"
#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "files/Misc_passport.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

namespace {

// Watches the five passport edits' keys: Enter commits an edit at once. A
// member of the main window, so it is gone before the edits are destroyed.
class cPassportEditWatcher : public QObject {
public:
    explicit cPassportEditWatcher(TMainForm* form) : form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            int code = key->key();
            form_->MileageEDKeyDown(watched, code, key->modifiers());
        }
        return false;   // the edit handles the key as usual
    }

private:
    TMainForm* form_;
};

}  // namespace

// ---- TMainForm ----

void TMainForm::connectPassportControls() {
    passportEditWatcher_ = std::make_unique<cPassportEditWatcher>(this);
    passportTyped_ = new cTypedFields(
        this,
        [this](QLineEdit* edit, const QString& typedText, bool withoutController) {
            passportTextDropped(edit, typedText, withoutController);
        },
        [this](const QLineEdit* edit) { return passportSettingName(passportLabelOf(edit)); });
    for (QLineEdit* edit : {MakeED, ModelED, MileageED, VinED, CommentsED}) {
        edit->installEventFilter(passportEditWatcher_.get());
        passportTyped_->watch(edit, [this, edit](bool typed) { passportEditLeft(edit, typed); });
    }
    for (QDateEdit* picker : {InitDateDP, GasInitDateDP}) picker->setMinimumDate(firstPassportDate());
    // showPassport fills the pickers with their signals blocked: only the
    // user's changes arrive here.
    QObject::connect(InitDateDP, &QDateEdit::dateChanged, this, [this] { InitDateDPChange(InitDateDP); });
    QObject::connect(GasInitDateDP, &QDateEdit::dateChanged, this, [this] { GasInitDateDPChange(GasInitDateDP); });
}

void TMainForm::copyToField(unsigned char* field, int n, const QString& text) {
    ::copyToField(field, n, controllerBytes(text));
}

void TMainForm::passportEditExit(QObject* edit) {
    if (auto* line = qobject_cast<QLineEdit*>(edit)) passportTyped_->commit(line);
}

void TMainForm::passportEditLeft(QLineEdit* edit, bool typed) {
    // Passing through a field commits nothing; Enter commits whatever it holds.
    if (!typed && !commitAlways_) return;
    if (edit == MakeED) MakeEDExit(edit);
    if (edit == ModelED) ModelEDExit(edit);
    if (edit == MileageED) MileageEDExit(edit);
    if (edit == VinED) VinEDExit(edit);
    if (edit == CommentsED) CommentsEDExit(edit);
}

const QLabel* TMainForm::passportLabelOf(const QLineEdit* edit) const {
    const std::pair<const QLineEdit*, const QLabel*> labels[] = {
        {MakeED, Label13}, {ModelED, Label14}, {MileageED, Label15}, {VinED, Label16}, {CommentsED, Label19},
    };
    for (const auto& [e, label] : labels) {
        if (e == edit) return label;
    }
    return Label13;
}

void TMainForm::passportTextDropped(QLineEdit* edit, const QString& typedText, bool typedWithoutController) {
    const QLabel* label = passportLabelOf(edit);
    showPassportLine(label, typedTextDroppedText(passportSettingName(label), typedText, typedWithoutController));
    showPassport();
}

void TMainForm::commitPassportText(const QLabel* label, QLineEdit* edit, cElement& node, unsigned char* field, int n) {
    if (!gDevice) return;
    // A pasted line break shows as a blank in the one-line field: stored so.
    showText(edit, oneLineText(edit->text()));
    const QStringList unstorable = unstorableCharacters(edit->text());
    if (!unstorable.isEmpty()) {
        // Said before anything is written, and the field shows what the
        // controller keeps: no text is shown as stored that is not.
        gDevice->lock();
        const std::string kept = fieldText(field, n);
        gDevice->unlock();
        edit->setText(controllerText(kept));
        MessageBox(this,
                   i18n::_("\"%1\" was not written: the controller cannot store %2. The field shows what the "
                           "controller keeps.")
                       .arg(passportSettingName(label), QStringLiteral("\"") + unstorable.join(QStringLiteral("\", \"")) +
                                                            QStringLiteral("\"")),
                   TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    const cAskedEdit asked = passportChange(label, edit->text());
    const std::string bytes = controllerBytes(edit->text());
    gDevice->lock();
    // Leaving an edit commits only a change: passing through it writes
    // nothing, and a field of 0xFF bytes stays so.
    const bool changed = fieldText(field, n) != bytes.substr(0, static_cast<std::size_t>(n));
    if (!changed && !commitAlways_) {
        gDevice->unlock();
        return;
    }
    cAskedLeaves leaves(*gDevice);
    ::copyToField(field, n, bytes);
    node.setWriteRequest(1);
    leaves.ask();
    gDevice->unlockAndNotify();
}

void TMainForm::MakeEDExit(QObject*) {
    if (gDevice) commitPassportText(Label13, MakeED, gDevice->passport.make, gDevice->passport.make.value(), 10);
}

void TMainForm::ModelEDExit(QObject*) {
    if (gDevice) commitPassportText(Label14, ModelED, gDevice->passport.model, gDevice->passport.model.value(), 20);
}

void TMainForm::VinEDExit(QObject*) {
    if (gDevice) commitPassportText(Label16, VinED, gDevice->passport.vin, gDevice->passport.vin.value(), 17);
}

void TMainForm::CommentsEDExit(QObject*) {
    if (gDevice) {
        commitPassportText(Label19, CommentsED, gDevice->passport.others, gDevice->passport.others.value(), 20);
    }
}

void TMainForm::MileageEDExit(QObject*) {
    if (!gDevice) return;
    gDevice->lock();
    const unsigned short current = *gDevice->passport.mileage.value();
    gDevice->unlock();
    unsigned short mileage = 0;
    const QString typed = MileageED->text();
    if (!parseMileage(typed.toStdString(), mileage)) {
        // The field shows what the controller keeps; a text that was there
        // is named, so that nobody takes the old number for the new one.
        MileageED->setText(QString::number(current));
        if (!typed.trimmed().isEmpty()) {
            showPassportLine(Label15, i18n::_("'%1' is not a mileage: it takes a whole number of thousand kilometres "
                                              "from 0 to 65535.")
                                          .arg(typed));
        }
        return;
    }
    // A number the field takes ends the line about one it did not.
    dropPassportLine(Label15);
    if (mileage == current && !commitAlways_) return;
    const cAskedEdit asked = passportChange(Label15, QString::number(mileage));
    gDevice->lock();
    cAskedLeaves leaves(*gDevice);
    *gDevice->passport.mileage.value() = mileage;
    gDevice->passport.mileage.setWriteRequest(1);
    leaves.ask();
    gDevice->unlockAndNotify();
}

void TMainForm::MileageEDKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    // Enter commits whatever the edit holds.
    commitAlways_ = true;
    passportEditExit(sender);
    commitAlways_ = false;
}

namespace {

void storeDate(cArray<unsigned char[4], unsigned char>& node, const QDate& date) {
    if (!gDevice || !date.isValid()) return;
    gDevice->lock();
    cAskedLeaves asked(*gDevice);
    storePassportDay(node.value(), dayNumberOf(date));
    node.setWriteRequest(1);
    asked.ask();
    gDevice->unlockAndNotify();
}

}  // namespace

void TMainForm::InitDateDPChange(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = passportChange(Label17, InitDateDP->text());
    storeDate(gDevice->passport.initDate, InitDateDP->date());
}

void TMainForm::GasInitDateDPChange(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = passportChange(Label18, GasInitDateDP->text());
    storeDate(gDevice->passport.initGasDate, GasInitDateDP->date());
}
