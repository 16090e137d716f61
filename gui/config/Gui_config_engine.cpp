// The configuration window's engine and sensor settings: each handler turns
// the user's choice into a configuration edit of the live tree.

#include "app/common/Gui_number_texts.h"
#include "app/core/App_globals.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "gui/config/Gui_config.h"
#include "gui/config/core/App_config_edits.h"
#include "platform/Msw_application.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

namespace {

// The cast keeps only the low eight bits, so 256 would become 0. Callers rule out negative
// positions first, since -1 would otherwise be stored as 255.
unsigned char byteOf(int position) { return static_cast<unsigned char>(position); }

}  // namespace

void TConfigForm::LambdaTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    // A negative position means there is no choice to store, so the handler leaves before it
    // announces or writes anything. The other list handlers that call positionOf begin with the
    // same guard.
    if (position < 0 || !gDevice) return;
    // The named local lives until the handler returns and so spans the store below. As an unnamed
    // temporary it would be destroyed before the store began.
    const cAskedEdit asked = askedChange(Label8, LambdaTypeCB->currentText());
    storeValue(*gDevice, gDevice->config.lambdaSensor.type, byteOf(position));
}

void TConfigForm::RpmSignalTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label9, RpmSignalTypeCB->currentText());
    storeIfChanged(*gDevice, gDevice->config.rpmSensor.type, byteOf(position));
}

void TConfigForm::CylCountCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label19, CylCountCB->currentText());
    // The list starts at one cylinder, so the position is one less than the count: position 3
    // stores 4.
    storeValue(*gDevice, gDevice->config.engine.cylCount, byteOf(position + 1));
}

void TConfigForm::CoilCountCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label18, CoilCountCB->currentText());
    // The store answers with the position that was really kept, which can differ from the one
    // asked for. The list then moves to it, and as setCurrentIndex emits no activated signal, this
    // handler does not run again.
    const int stored = storeCoilCount(*gDevice, position);
    if (stored != position) CoilCountCB->setCurrentIndex(stored);
}

void TConfigForm::InjTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    // "Injection type" labels the rail too.
    const cAskedEdit asked = askedChange(settingNameOf(&gDevice->config.engine.injType), InjTypeCB->currentText());
    storeIfChanged(*gDevice, gDevice->config.engine.injType, byteOf(position));
    // Grouped injection starts with the rpm signal from the rev counter.
    if (InjTypeCB->currentIndex() == groupedInjection && CoilCountCB->currentIndex() > 0) {
        // Moving the list from the program stores nothing by itself, so the coil handler is called
        // by hand right after. It reads the list's position, which must therefore be set first.
        CoilCountCB->setCurrentIndex(0);
        CoilCountCBChange(CoilCountCB);
    }
}

void TConfigForm::DisplacementEDKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
    // Enter commits the text and then still goes through the switch, where it is not among the
    // keys let through and is set to 0.
    if (isEnterKey(key)) DisplacementEDExit(sender);
    // Qt gives keypad digits the same key codes as the main row, so only the modifier tells them
    // apart.
    const bool mainKeyboardDigit = key >= Qt::Key_0 && key <= Qt::Key_9 && !(shift & Qt::KeypadModifier);
    switch (key) {
    case Qt::Key_Tab:       // leaving the field commits it, as a click elsewhere does
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return;
    default:
        // The key is passed by reference, and 0 is how the caller learns that it was refused.
        if (!mainKeyboardDigit) key = 0;
    }
}

void TConfigForm::DisplacementEDExit(QObject*) { typedFields_->commit(DisplacementED); }

void TConfigForm::commitDisplacement(bool typed) {
    // The mark is gone: a message box below that takes the focus away
    // runs no second commit.
    if (!typed) return;
    const QString text = DisplacementED->text();
    // Text that gives no displacement takes the else branch and is never stored. Accepted text
    // without a device is dropped with no message.
    if (const std::optional<unsigned short> displacement = displacementOf(text.toStdString())) {
        const cAskedEdit asked = askedChange(Label5, text);
        if (gDevice) storeValue(*gDevice, gDevice->config.engine.displacement, *displacement);
    } else {
        // Said, an emptied field too: put back without a word, the value
        // would seem taken. The field shows again what the controller keeps.
        showException(notANumberText(text, false));
        // The value is copied under the lock and the lock released before the field is touched. If
        // there is no device or the lock fails, the rejected text stays in the field.
        if (gDevice && gDevice->lock() == errOk) {
            const unsigned short kept = *gDevice->config.engine.displacement.constValue();
            gDevice->unlock();
            DisplacementED->setText(QString::number(kept));
        }
    }
}

void TConfigForm::TurbochargedCKClick(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = askedChange(TurbochargedCK, onOff(TurbochargedCK->isChecked()));
    storeTurbocharged(*gDevice, TurbochargedCK->isChecked());
}

void TConfigForm::InvertedPolarityCKClick(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked = askedChange(InvertedPolarityCK, onOff(InvertedPolarityCK->isChecked()));
    storeInvertedPolarity(*gDevice, InvertedPolarityCK->isChecked());
}

void TConfigForm::RailTempSensorTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label13, RailTempSensorTypeCB->currentText());
    storeValue(*gDevice, gDevice->config.tempSensor.railSensorType, byteOf(position));
}

void TConfigForm::ReducerTempSensorTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label11, ReducerTempSensorTypeCB->currentText());
    storeValue(*gDevice, gDevice->config.tempSensor.reducerSensorType, byteOf(position));
}

void TConfigForm::ReducerPressCBChange(QObject*) {
    double bar = 0;
    // Here the number comes from the item's text, not its position, so text that does not parse as
    // a number also stops the edit.
    if (ReducerPressCB->currentIndex() < 0 || !TextToFloat(ReducerPressCB->currentText(), bar) || !gDevice) return;
    const cAskedEdit asked = askedChange(ReducerPressDescLL, ReducerPressCB->currentText());
    storeValue(*gDevice, gDevice->config.engine.pgNom, reducerPressureOf(bar));
}

void TConfigForm::PressSensorTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(PressSensorDescLL, PressSensorTypeCB->currentText());
    storePressSensorType(*gDevice, position);
}

void TConfigForm::PressSensorConnCBChange(QObject*) {
    if (!gDevice) return;
    const cAskedEdit asked =
        askedChange(settingNameOf(&gDevice->config.engine.sensorEmulation), PressSensorConnCB->currentText());
    // Position 0 is the connected choice; any other position counts as disconnected.
    const bool disconnected = PressSensorConnCB->currentIndex() != 0;
    const sCapabilityInputs in = storePressSensorConnection(*gDevice, disconnected);
    // The capabilities must be updated before the reload, because LoadFromDevice builds the view
    // from a snapshot of them. In the other order the window would show controls for the old
    // connection.
    if (gVelmora) gVelmora->update(in.softwareVer, in.controllerId, in.sensorEmulation, in.hardwareVer);
    LoadFromDevice();
}

void TConfigForm::TpsClosedBtnClick(QObject*) {
    if (!gDevice) return;
    // The flag picks the end position being captured: false for closed, true for open.
    captureThrottle(*gDevice, false);
    FormShow();
}

void TConfigForm::TpsOpenBtnClick(QObject*) {
    if (!gDevice) return;
    captureThrottle(*gDevice, true);
    FormShow();
}
