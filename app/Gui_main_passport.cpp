// The " Car info " group's edit direction: what the user changes in the
// passport controls goes into the live tree and, marked for writing, to the
// controller. The display direction is showPassport (Gui_main_identity.cpp).

#include "app/Gui_main_passport.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStringEncoder>

#include <algorithm>

#include "app/Gui_main.h"
#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "files/Misc_passport.h"
#include "platform/Msw_translate.h"

namespace {

// The day numbers count from 30 December 1899.
const QDate kDayZero(1899, 12, 30);

// Watches the five passport edits: leaving one commits it, Enter commits it
// at once. A member of the main window, so it is gone before the edits are
// destroyed and their last focus change reaches nobody.
class cPassportEditWatcher : public QObject {
public:
    explicit cPassportEditWatcher(TMainForm* form) : form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            form_->passportEditExit(watched);
        } else if (event->type() == QEvent::KeyPress) {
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

QString controllerText(const std::string& bytes) {
    QStringDecoder decoder("windows-1250");
    if (decoder.isValid()) {
        const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (!decoder.hasError()) return text;
    }
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string controllerBytes(const QString& text) {
    std::string bytes;
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        QStringEncoder encoder("windows-1250");
        QByteArray one;
        if (encoder.isValid()) {
            one = encoder.encode(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
            if (encoder.hasError()) one.clear();
        } else if (c <= 0xFF) {
            one = QByteArray(1, static_cast<char>(c));
        }
        // One byte a character, and never a byte that ends a field.
        const bool usable = one.size() == 1 && one[0] != '\0' && static_cast<unsigned char>(one[0]) != 0xFF;
        bytes.push_back(usable ? one[0] : '?');
    }
    return bytes;
}

QDate passportDate(const unsigned char* bytes) {
    if (!passportDateIsSet(bytes)) return QDate::currentDate();
    return kDayZero.addDays(passportDayNumber(bytes));
}

std::int32_t dayNumberOf(const QDate& date) { return static_cast<std::int32_t>(kDayZero.daysTo(date)); }

QDate firstPassportDate() { return kDayZero.addDays(kFirstPassportDay); }

// ---- TMainForm ----

void TMainForm::connectPassportControls() {
    passportEditWatcher_ = std::make_unique<cPassportEditWatcher>(this);
    for (QLineEdit* edit : {MakeED, ModelED, MileageED, VinED, CommentsED}) {
        edit->installEventFilter(passportEditWatcher_.get());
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
    if (edit == MakeED) MakeEDExit(edit);
    if (edit == ModelED) ModelEDExit(edit);
    if (edit == MileageED) MileageEDExit(edit);
    if (edit == VinED) VinEDExit(edit);
    if (edit == CommentsED) CommentsEDExit(edit);
}

void TMainForm::commitPassportText(QLineEdit* edit, cElement& node, unsigned char* field, int n) {
    if (!gDevice) return;
    const std::string bytes = controllerBytes(edit->text());
    gDevice->lock();
    // Leaving an edit commits only a change: passing through it writes
    // nothing, and a field of 0xFF bytes stays so.
    const bool changed = fieldText(field, n) != bytes.substr(0, static_cast<std::size_t>(n));
    if (!changed && !commitAlways_) {
        gDevice->unlock();
        return;
    }
    cAskedLeaves asked(*gDevice);
    ::copyToField(field, n, bytes);
    node.setWriteRequest(1);
    asked.ask();
    gDevice->unlockAndNotify();
}

void TMainForm::MakeEDExit(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = passportChange(Label13, MakeED->text());
    commitPassportText(MakeED, gDevice->passport.make, gDevice->passport.make.value(), 10);
}

void TMainForm::ModelEDExit(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = passportChange(Label14, ModelED->text());
    commitPassportText(ModelED, gDevice->passport.model, gDevice->passport.model.value(), 20);
}

void TMainForm::VinEDExit(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = passportChange(Label16, VinED->text());
    commitPassportText(VinED, gDevice->passport.vin, gDevice->passport.vin.value(), 17);
}

void TMainForm::CommentsEDExit(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = passportChange(Label19, CommentsED->text());
    commitPassportText(CommentsED, gDevice->passport.others, gDevice->passport.others.value(), 20);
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
