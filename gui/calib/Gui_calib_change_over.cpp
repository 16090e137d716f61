// The calibration window's change-over settings: from a choice in a list to
// the raw value in the live tree.

#include <QComboBox>
#include <QSignalBlocker>

#include <array>
#include <limits>

#include "app/common/Gui_number_texts.h"
#include "app/core/App_globals.h"
#include "calib/Calib_form_change_over.h"
#include "calib/Calib_form_numbers.h"
#include "calib/Calib_form_store.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

using i18n::_;

// What the framework shows for a text that is no number of the kind wanted
// (and for a number that does not fit its value); nothing is stored then,
// and the control shows again what the controller keeps: an emptied field
// left empty would seem taken.
void TCalibForm::showConversionError(const QString& text, bool floating) {
    // The box comes before the reload, so the control still shows the refused text while the
    // message is given; LoadFromDevice then fills the controls from the live tree again.
    MessageBox(nullptr, notANumberText(text, floating), TMsgIcon::Error, TMsgButtons::Ok);
    LoadFromDevice();
}

// A whole-number item, times scale, into a node of its range.
template <typename Node>
void TCalibForm::storeListWhole(QComboBox* list, Node& node, int scale) {
    using T = typename Node::ValueType;
    const QString item = list->currentText();
    // The int limits are divided by 1000, the largest scale used here, so an accepted value lies
    // within ±2147483 and its product still fits an int.
    const auto value = wholeNumberIn(item.toStdString(), std::numeric_limits<int>::min() / 1000,
                                     std::numeric_limits<int>::max() / 1000);
    const long long scaled = value ? static_cast<long long>(*value) * scale : 0;
    // A text that gave no number leaves scaled at 0, which could pass the range test, so the
    // missing value is tested first. The range is that of the node's own type: a number too large
    // for it is refused, not cut to fit.
    if (!value || scaled < std::numeric_limits<T>::min() || scaled > std::numeric_limits<T>::max()) {
        showConversionError(item, false);
        return;
    }
    if (gDevice) storeAndNotify(*gDevice, node, scaled);
}

// A decimal item, scaled by 10^decimals exactly, into a node of its range.
template <typename Node>
void TCalibForm::storeListDecimal(QComboBox* list, Node& node, int decimals) {
    using T = typename Node::ValueType;
    const QString item = list->currentText();
    // With a comma as separator and two decimals, "1,25" becomes 125; the node holds a whole
    // number and no floating-point rounding enters.
    const auto value = scaledDecimal(item.toStdString(), separator().toStdString(), decimals);
    if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
        showConversionError(item, true);
        return;
    }
    if (gDevice) storeAndNotify(*gDevice, node, *value);
}

void TCalibForm::OffMinRpmCBChange(QComboBox* sender) {
    // The test for gDevice has to come here, because naming the node already goes through the
    // pointer; the test inside the helper would be too late.
    if (gDevice) storeListWhole(sender, gDevice->calib.changeOver.rpmOff, 1);
}

void TCalibForm::OnRpmCBChange(QComboBox* sender) {
    if (gDevice) storeListWhole(sender, gDevice->calib.changeOver.rpmOn, 1);
}

void TCalibForm::OffPressCBChange() {
    if (gDevice) storeListDecimal(OffPressCB, gDevice->calib.changeOver.pressOff, 2);
}

void TCalibForm::OnPressCBChange() {
    if (gDevice) storeListDecimal(OnPressCB, gDevice->calib.changeOver.pressOn, 2);
}

void TCalibForm::OnDelayCBChange() {
    // Three decimals make the stored unit a thousandth of the one shown: "0,5" is stored as 500.
    if (gDevice) storeListDecimal(OnDelayCB, gDevice->calib.changeOver.petToGasDelay, 3);
}

void TCalibForm::PhasePeriodCBChange() {
    if (gDevice) storeListDecimal(PhasePeriodCB, gDevice->calib.changeOver.overlappingPhaseTime, 3);
}

void TCalibForm::MaxGasInjTimeCBChange() {
    // The list holds whole numbers and the node thousandths of them, so item 20 is stored as
    // 20000.
    if (gDevice) storeListWhole(MaxGasInjTimeCB, gDevice->calib.changeOver.maxGasInjTime, 1000);
}

void TCalibForm::OffMaxRpmCBChange() {
    if (!gDevice) return;
    // The item is recognised by position, since its text is no number and storeListWhole would
    // refuse it. The node then takes 65535, which stands for no upper limit.
    if (OffMaxRpmCB->currentIndex() == inactiveRpmItem(OffMaxRpmCB)) {
        storeAndNotify(*gDevice, gDevice->calib.changeOver.rpmCutOff, 65535);
    } else {
        storeListWhole(OffMaxRpmCB, gDevice->calib.changeOver.rpmCutOff, 1);
    }
}

void TCalibForm::chooseTemperature(QComboBox* list, bool railPair, bool petrolColumn) {
    if (!gDevice) return;
    const QString item = list->currentText();
    const auto value = wholeNumberIn(item.toStdString(), -128, 127);
    if (!value) {
        showConversionError(item, false);
        return;
    }
    // The leading :: picks the free function; without it the member of the same name would hide
    // it.
    const sTemperatureChoice choice = ::chooseTemperature(
        *gDevice, railPair ? eTemperaturePair::Rail : eTemperaturePair::Reducer, petrolColumn, *value);
    if (choice.accepted) return;
    {
        // Putting the old choice back must not emit the list's change signals, or it could be
        // handled as a new choice by the user. The blocker ends with this block, before the
        // message is shown.
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(list->findText(QString::number(choice.current), Qt::MatchExactly));
    }
    const QString message = petrolColumn ? _("Value must be less than ") : _("Value must be greater than ");
    MessageBox(nullptr, message + QString::number(choice.limit) + QStringLiteral("°C"), TMsgIcon::Information,
               TMsgButtons::Ok);
}

// The first flag picks the pair, the second the column. The Off lists are the petrol column, whose
// refusal names an upper limit; the On lists get a lower one.
void TCalibForm::OffRailTempCBChange() { chooseTemperature(OffRailTempCB, true, true); }
void TCalibForm::OnRailTempCBChange() { chooseTemperature(OnRailTempCB, true, false); }
void TCalibForm::OffReducerTempCBChange() { chooseTemperature(OffReducerTempCB, false, true); }
void TCalibForm::OnReducerTempCBChange() { chooseTemperature(OnReducerTempCB, false, false); }

void TCalibForm::OnEventCBChange() {
    // The first item clears the flag and a later one sets it.
    if (gDevice) setChangeOverFlag(*gDevice, fallingRpmFlag, OnEventCB->currentIndex() != 0);
}

void TCalibForm::OffDelayCBChange() {
    if (gDevice) setChangeOverFlag(*gDevice, cutOffDelayFlag, OffDelayCB->currentIndex() != 0);
}

void TCalibForm::OffWhenGasLevelLowCKMouseUp() {
    if (gDevice) setChangeOverFlag(*gDevice, gasLevelLowFlag, OffWhenGasLevelLowCK->isChecked());
}

void TCalibForm::OffOverlappingTimeCBChange() {
    if (!gDevice) return;
    const QString offText = OffOverlappingTimeCB->currentText();
    const QString onText = OnOverlappingTimeCB->currentText();
    // Both lists are read whichever of them changed, because the two values are stored together.
    const auto on = wholeNumberIn(onText.toStdString(), -128, 127);
    const auto off = wholeNumberIn(offText.toStdString(), -128, 127);
    if (!on || !off) {
        // One message is given even when both texts are bad, and it then names the On text.
        showConversionError(on ? offText : onText, false);
        return;
    }
    // Off goes before on, the reverse of the parsing above; both are plain numbers, so the
    // compiler would not notice a swap.
    storeOverlap(*gDevice, *off, *on);
}

std::array<QLineEdit*, 15> TCalibForm::pressOffEdits() const {
    // The position in this array is the position in the pressure table, and the index of a bad
    // entry is looked up in it too, so the order must stay.
    return {PressOffTab1ED,  PressOffTab2ED,  PressOffTab3ED,  PressOffTab4ED,  PressOffTab5ED,
            PressOffTab6ED,  PressOffTab7ED,  PressOffTab8ED,  PressOffTab9ED,  PressOffTab10ED,
            PressOffTab11ED, PressOffTab12ED, PressOffTab13ED, PressOffTab14ED, PressOffTab15ED};
}

void TCalibForm::PressOffTab15EDExit() {
    if (!gDevice) return;
    const std::array<QLineEdit*, 15> edits = pressOffEdits();
    std::array<std::string, 15> texts;
    // All fifteen fields are read on each call, so the table is stored whole or, if one entry
    // fails, not at all.
    for (int i = 0; i < 15; ++i) texts[i] = edits[i]->text().toStdString();
    int bad = 0;
    const auto table = pressOffTable(texts, bad);
    if (!table) {
        showConversionError(edits[bad]->text(), false);
        return;
    }
    storePressOffTable(*gDevice, *table);
}
