// The calibration window's coefficients, smooth change-over and commands to
// the controller.

#include <QTimer>

#include <algorithm>

#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "calib/Calib_form_coeffs.h"
#include "calib/Calib_form_numbers.h"
#include "calib/Calib_form_store.h"
#include "device/Dd_dev_daemon.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_number_format.h"

namespace {

// A command is given only over a live connection: without one it would
// wait in the tree and reach the next controller unasked.
bool connected() { return gDevice && gDevDaemon && gDevDaemon->isReady(); }

void showSelected(QLineEdit* edit, double value) {
    edit->setText(FormatFloat("0.00", value));
    edit->setCursorPosition(0);
    edit->selectAll();
}

}  // namespace

void TCalibForm::KEDExit() {
    double entered = 0;
    if (!TextToFloat(KED->text(), entered)) {
        showConversionError(KED->text(), true);
        return;
    }
    const float k = clampK(static_cast<float>(entered));
    if (gDevice) storeK(*gDevice, k);
    showSelected(KED, k);
}

void TCalibForm::TauEDChange() {
    const sFilteredText filtered =
        filterTauText(TauED->text().toStdU16String(), decimalSeparator.unicode(), TauED->cursorPosition());
    const QString text = QString::fromStdU16String(filtered.text);
    if (text != TauED->text()) TauED->setText(text);
    TauED->setCursorPosition(filtered.caret);
}

void TCalibForm::TauEDExit() {
    double entered = 0;
    if (!TextToFloat(TauED->text(), entered)) {
        showConversionError(TauED->text(), true);
        return;
    }
    float tau = static_cast<float>(entered);
    if (gDevice) {
        tau = storeTau(*gDevice, tau);
    } else {
        tau = std::clamp(tau, -5.0f, 5.0f);
    }
    showSelected(TauED, tau);
}

// A whole number of 0..65535 into an unsigned 16-bit coefficient, as entered.
template <typename Node>
void TCalibForm::storeCoefficientEdit(QLineEdit* edit, Node& node) {
    const auto value = wholeNumberIn(edit->text().toStdString(), 0, 65535);
    if (!value) {
        showConversionError(edit->text(), false);
        return;
    }
    if (gDevice) storeAndNotify(*gDevice, node, *value);
}

// The same with a write request: the smooth change-over settings.
template <typename Node>
void TCalibForm::storeSmoothEdit(QLineEdit* edit, Node& node) {
    const auto value = wholeNumberIn(edit->text().toStdString(), 0, 65535);
    if (!value) {
        showConversionError(edit->text(), false);
        return;
    }
    if (gDevice) storeAndNotify(*gDevice, node, *value, true);
}

void TCalibForm::KbEDExit() {
    if (gDevice) storeCoefficientEdit(KbED, gDevice->calib.autoCalib.kB);
}

void TCalibForm::TbmaxEDExit() {
    if (gDevice) storeCoefficientEdit(TbmaxED, gDevice->calib.autoCalib.bMax);
}

void TCalibForm::ModeCBChange() {
    if (gDevice) storeHeatingLevel(*gDevice, ModeCB->currentIndex());
}

void TCalibForm::TemperatureEDExit() {
    if (gDevice) storeSmoothEdit(TemperatureED, gDevice->calib.advanced.temperature);
}

void TCalibForm::Phase1EDExit() {
    if (gDevice) storeSmoothEdit(Phase1ED, gDevice->calib.advanced.phaseOneCycles);
}

void TCalibForm::Phase2EDExit() {
    if (gDevice) storeSmoothEdit(Phase2ED, gDevice->calib.advanced.phaseTwoCycles);
}

void TCalibForm::PeriodEDExit() {
    if (gDevice) storeSmoothEdit(PeriodED, gDevice->calib.advanced.period);
}

void TCalibForm::IntensityEDExit() {
    if (gDevice) storeSmoothEdit(IntensityED, gDevice->calib.advanced.intensity);
}

void TCalibForm::ConsoleBtnClick() {
    // Its outcome is said on WriteOutcomeLL with the edits'.
    if (requestFuelSwitch(this, ConsoleBtn->text().trimmed().toStdString())) takeWriteOutcomes();
}

void TCalibForm::StorePetrolInjBtnClick() {
    if (!connected()) return;
    {
        // A command of the user's: what the controller does with it is said
        // on WriteOutcomeLL.
        const cAskedEdit asked = askedChange(StorePetrolInjBtn->text().trimmed(), StorePetrolInjBtn);
        sendPetrolMemo(*gDevice);
    }
    // A second press while the timer runs sends the command again but the
    // answer is still fetched once, a second after the first press.
    if (!GetMemoTM->isActive()) GetMemoTM->start();
}

void TCalibForm::GetMemoTMTimer() {
    GetMemoTM->stop();
    if (connected()) requestInjOffsetRead(*gDevice);
}
