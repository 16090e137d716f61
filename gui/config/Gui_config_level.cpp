// The configuration window's gas level box (sensor type, LED thresholds,
// display filter, tank, fuel switch) and its buzzer group.

#include <array>

#include <QLabel>
#include <QMouseEvent>

#include "app/common/Gui_i18n.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "framework/Bs_result.h"
#include "gui/config/core/App_config_level.h"
#include "gui/config/core/App_config_view.h"
#include "platform/Msw_translate.h"
#include "gui/config/Gui_config.h"

namespace {

std::array<cSpinEdit*, 5> thresholdEdits(TConfigForm& f) { return {f.seLed0, f.seLed1, f.seLed2, f.seLed3, f.seLed4}; }

// The tank class of a controller that keeps none: the reserve is stored as
// chosen and its list stays enabled.
constexpr int noTankClass = -1;

}  // namespace

void TConfigForm::connectLevelAndBuzzerControls() {
    QObject::connect(GasLevelSensorTypeCB, &QComboBox::activated, this,
                     [this] { GasLevelSensorTypeCBChange(GasLevelSensorTypeCB); });
    QObject::connect(FuelTankCB, &QComboBox::activated, this, [this] { FuelTankCBChange(FuelTankCB); });
    QObject::connect(LitersCB, &QComboBox::activated, this, [this] { LitersCBChange(LitersCB); });
    for (cSpinEdit* edit : {seLed0, seLed1, seLed2, seLed3, seLed4}) {
        QObject::connect(edit, &cSpinEdit::changed, this, [this, edit] { seLed0Change(edit); });
        typedFields_->watch(edit, [this, edit](bool) { thresholdLeft(edit); });
    }
    QObject::connect(DisableFilterBtn, &QAbstractButton::clicked, this, [this] { DisableFilterBtnClick(DisableFilterBtn); });
    QObject::connect(ConsoleBtn, &QAbstractButton::clicked, this, [this] { ConsoleBtnClick(ConsoleBtn); });

    // clicked: a user's toggle by mouse or Space; setChecked from a load runs nothing.
    using Handler = void (TConfigForm::*)(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int);
    const std::pair<QCheckBox*, Handler> boxes[] = {
        {BuzzerEnabledCK, &TConfigForm::BuzzerEnabledCKMouseUp},
        {BuzzerOnGasLevelLowCK, &TConfigForm::BuzzerOnGasLevelLowCKMouseUp},
        {BuzzerToPetrolCK, &TConfigForm::BuzzerToPetrolCKMouseUp},
        {BuzzerToWaitCK, &TConfigForm::BuzzerToWaitCKMouseUp},
        {BuzzerToGasCK, &TConfigForm::BuzzerToGasCKMouseUp},
        {BuzzerOnEventCK, &TConfigForm::BuzzerOnEventCKMouseUp},
        {BuzzerOnKeyPressCK, &TConfigForm::BuzzerOnKeyPressCKMouseUp},
    };
    for (const auto& [box, handler] : boxes) {
        QObject::connect(box, &QAbstractButton::clicked, this, [this, box = box, handler = handler] {
            (this->*handler)(box, Qt::LeftButton, Qt::NoModifier, 0, 0);
        });
    }
    for (QLabel* label : {BuzzerEnabledLL, BuzzerOnGasLevelLowLL, BuzzerToPetrolLL, BuzzerToWaitLL, BuzzerToGasLL,
                          BuzzerOnEventLL, BuzzerOnKeyPressLL}) {
        label->installEventFilter(this);
    }
}

bool TConfigForm::buzzerLabelReleased(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    using Handler = void (TConfigForm::*)(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int);
    const std::pair<QLabel*, Handler> labels[] = {
        {BuzzerEnabledLL, &TConfigForm::BuzzerEnabledLLMouseUp},
        {BuzzerOnGasLevelLowLL, &TConfigForm::BuzzerOnGasLevelLowLLMouseUp},
        {BuzzerToPetrolLL, &TConfigForm::BuzzerToPetrolLLMouseUp},
        {BuzzerToWaitLL, &TConfigForm::BuzzerToWaitLLMouseUp},
        {BuzzerToGasLL, &TConfigForm::BuzzerToGasLLMouseUp},
        {BuzzerOnEventLL, &TConfigForm::BuzzerOnEventLLMouseUp},
        {BuzzerOnKeyPressLL, &TConfigForm::BuzzerOnKeyPressLLMouseUp},
    };
    for (const auto& [label, handler] : labels) {
        if (watched != label) continue;
        // A disabled label takes no clicks: the events stay as they are while the buzzer is off.
        if (!label->isEnabled()) return true;
        const auto* release = static_cast<QMouseEvent*>(event);
        const QPoint at = release->position().toPoint();
        (this->*handler)(label, release->button(), release->modifiers(), at.x(), at.y());
        return true;
    }
    return false;
}

// ---- gas level sensor and thresholds ----

void TConfigForm::GasLevelSensorTypeCBChange(QObject* sender) {
    const int code = positionOf(sender);
    if (code < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label10, GasLevelSensorTypeCB->currentText());
    storeGasLevelSensorType(*gDevice, static_cast<unsigned char>(code));
    if (!shown) return;
    if (const std::optional<tLevelThresholds> preset = thresholdPreset(code)) {
        // Each text that changes runs seLed0Change, which stores its element.
        const std::array<cSpinEdit*, 5> edits = thresholdEdits(*this);
        for (std::size_t k = 0; k < preset->size(); ++k) edits[k]->setText(QString::number((*preset)[k]));
    }
    LoadFromDevice();
}

void TConfigForm::seLed0Change(QObject* sender) {
    if (!shown || !gDevice) return;
    const auto* edit = qobject_cast<cSpinEdit*>(sender);
    if (!edit) return;
    const int k = edit->property("Tag").toInt() & 0xFF;
    // A number still being typed past the range, an empty field or a lone
    // sign stores nothing; leaving the field corrects it, and that is stored.
    if (const std::optional<unsigned char> value = thresholdOf(edit->text().toStdString())) {
        // Each threshold is a setting of its own, named by its number.
        const cAskedEdit asked = askedChange(i18n::_("Gas level LED threshold %1").arg(k + 1).toStdString(),
                                             QString::number(*value));
        storeLevelThreshold(*gDevice, k, *value);
    }
}

void TConfigForm::thresholdLeft(cSpinEdit* edit) {
    typedFields_->committed(edit);
    const std::optional<int> number = edit->value();
    // A number beyond the range the field corrects itself, and stores.
    if (!gDevice || (number && (*number < edit->minValue() || *number > edit->maxValue()))) return;
    const int k = edit->property("Tag").toInt() & 0xFF;
    if (k < 0 || k >= 5 || gDevice->lock() != errOk) return;
    const unsigned char kept = gDevice->config.gasLevelSensor.customMap.constValue()[k];
    gDevice->unlock();
    // Left empty (or a lone sign), nothing was stored; a number was stored as
    // it was typed, unless the controller's value replaced it meanwhile.
    // Either way the field shows what the tree holds.
    if (number != int(kept)) edit->setText(QString::number(kept));
}

void TConfigForm::DisableFilterBtnClick(QObject*) {
    if (!gDevice) return;
    // The button offers the opposite of what the filter is.
    const bool filterOnNow = DisableFilterBtn->text() == i18n::_("Disable");
    const cAskedEdit asked = askedChange(DisableFilterDescLL, onOff(!filterOnNow));
    showDisplayFilterCaption(toggleDisplayFilter(*gDevice));
}

// ---- tank ----

void TConfigForm::FuelTankCBChange(QObject* sender) {
    const int tankClass = positionOf(sender);
    if (tankClass < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label20, FuelTankCB->currentText());
    const unsigned char reserve = storeTankClass(*gDevice, tankClass);
    LitersCB->setCurrentIndex(LitersCB->findText(QString::fromStdString(IntToAnsiString(reserve))));
    LitersCB->setEnabled(tankClass != 0);
}

void TConfigForm::LitersCBChange(QObject*) {
    if (!gDevice || LitersCB->currentIndex() < 0) return;
    // Controllers from 1210000 to 1210008 keep a reserve but no tank class:
    // the class list there shows whatever it held before (the load selects
    // nothing in it), so it has no say, and the chosen volume is stored.
    const bool hasTankClass = *device_.controller.softwareVer.value() >= config_firmware::tankClass;
    const int tankClass = hasTankClass ? FuelTankCB->currentIndex() : noTankClass;
    const unsigned char liters = static_cast<unsigned char>(LitersCB->currentText().toUInt());
    const cAskedEdit asked = askedChange(Label17, LitersCB->currentText());
    storeReserveVolume(*gDevice, tankClass, liters);
    if (tankClass == 0) LitersCB->setCurrentIndex(LitersCB->findText(QStringLiteral("0")));
    LitersCB->setEnabled(tankClass != 0);
}

void TConfigForm::ConsoleBtnClick(QObject*) {
    // Its outcome is said on WriteOutcomeLL with the edits'.
    if (requestFuelSwitch(this, ConsoleBtn->text().trimmed().toStdString())) takeWriteOutcomes();
}

// ---- buzzer ----

const QLabel* TConfigForm::buzzerLabelOf(const QCheckBox* box) const {
    const std::pair<const QCheckBox*, const QLabel*> pairs[] = {
        {BuzzerEnabledCK, BuzzerEnabledLL},     {BuzzerOnGasLevelLowCK, BuzzerOnGasLevelLowLL},
        {BuzzerToPetrolCK, BuzzerToPetrolLL},   {BuzzerToWaitCK, BuzzerToWaitLL},
        {BuzzerToGasCK, BuzzerToGasLL},         {BuzzerOnEventCK, BuzzerOnEventLL},
        {BuzzerOnKeyPressCK, BuzzerOnKeyPressLL},
    };
    for (const auto& [b, label] : pairs) {
        if (b == box) return label;
    }
    return BuzzerEnabledLL;
}

void TConfigForm::storeBuzzerBox(QObject* box, unsigned char mask) {
    const auto* check = qobject_cast<QCheckBox*>(box);
    if (!check || !gDevice) return;
    const cAskedEdit asked = askedChange(buzzerLabelOf(check), onOff(check->isChecked()));
    storeBuzzerBit(*gDevice, mask, check->isChecked());
}

void TConfigForm::BuzzerEnabledCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::enabled);
    // Shown again from the tree: the six events follow the master switch.
    FormShow();
}

void TConfigForm::BuzzerOnGasLevelLowCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::gasLevelLow);
}

void TConfigForm::BuzzerToPetrolCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::toPetrol);
}

void TConfigForm::BuzzerToWaitCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::toWait);
}

void TConfigForm::BuzzerToGasCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::toGas);
}

void TConfigForm::BuzzerOnEventCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::onError);
}

void TConfigForm::BuzzerOnKeyPressCKMouseUp(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    storeBuzzerBox(sender, buzzer_bit::onKeyPress);
}

namespace {

// A label's left-button release toggles its box and runs the box's handler.
template <typename Handler>
void labelClicked(TConfigForm& f, QCheckBox* box, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                  Handler handler) {
    if (button != Qt::LeftButton) return;
    box->setChecked(!box->isChecked());
    (f.*handler)(box, Qt::LeftButton, shift, 0, 0);
}

}  // namespace

void TConfigForm::BuzzerEnabledLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int, int) {
    labelClicked(*this, BuzzerEnabledCK, button, shift, &TConfigForm::BuzzerEnabledCKMouseUp);
}

void TConfigForm::BuzzerOnGasLevelLowLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int,
                                               int) {
    labelClicked(*this, BuzzerOnGasLevelLowCK, button, shift, &TConfigForm::BuzzerOnGasLevelLowCKMouseUp);
}

void TConfigForm::BuzzerToPetrolLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int, int) {
    labelClicked(*this, BuzzerToPetrolCK, button, shift, &TConfigForm::BuzzerToPetrolCKMouseUp);
}

void TConfigForm::BuzzerToWaitLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int, int) {
    labelClicked(*this, BuzzerToWaitCK, button, shift, &TConfigForm::BuzzerToWaitCKMouseUp);
}

void TConfigForm::BuzzerToGasLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int, int) {
    labelClicked(*this, BuzzerToGasCK, button, shift, &TConfigForm::BuzzerToGasCKMouseUp);
}

void TConfigForm::BuzzerOnEventLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int, int) {
    labelClicked(*this, BuzzerOnEventCK, button, shift, &TConfigForm::BuzzerOnEventCKMouseUp);
}

void TConfigForm::BuzzerOnKeyPressLLMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int,
                                            int) {
    labelClicked(*this, BuzzerOnKeyPressCK, button, shift, &TConfigForm::BuzzerOnKeyPressCKMouseUp);
}
