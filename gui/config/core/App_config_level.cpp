/*
 * Holds the edits behind the gas level and buzzer controls, with the parsing and preset lookup
 * they need. The setters change the tree through the configurationEdit helpers. Tank class and
 * reserve volume also go through storeWithWriteRequest, which marks the node for writing; the
 * other edits change the value alone.
 */
#include "gui/config/core/App_config_level.h"

#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_edits.h"
#include "gui/config/core/App_config_view.h"

namespace {

constexpr unsigned char filterOffStep = 3;
constexpr unsigned char upTo80Reserve = 4;
constexpr unsigned char over80Reserve = 6;

// The value and its write request are set under one lock, so nobody who takes the lock sees one
// without the other.
void storeWithWriteRequest(cDevTarvos& tree, cVariable<unsigned char>& node, unsigned char value) {
    configurationEdit(tree, [&] {
        *node.value() = value;
        node.setWriteRequest(1);
    });
}

}  // namespace

std::optional<tLevelThresholds> thresholdPreset(int typeCode) {
    // The sign is tested before the cast to an unsigned index. Codes 0 to 12 have a row; -1 and 13
    // give nothing.
    if (typeCode < 0 || typeCode >= static_cast<int>(gasLevelLedThresholds.size())) return std::nullopt;
    return gasLevelLedThresholds[static_cast<std::size_t>(typeCode)];
}

void storeGasLevelSensorType(cDevTarvos& tree, unsigned char code) {
    storeValue(tree, tree.config.gasLevelSensor.type, code);
}

std::optional<unsigned char> thresholdOf(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so a long run of digits stops early and cannot overflow:
        // value is at most 2559 here.
        if (value > 255) return std::nullopt;
    }
    // "-0" passes as 0 and "-5" is refused. A sign alone was already refused above.
    if (negative && value != 0) return std::nullopt;
    return static_cast<unsigned char>(value);
}

void storeLevelThreshold(cDevTarvos& tree, int k, unsigned char value) {
    if (k < 0 || k >= 5) return;
    configurationEdit(tree, [&] { tree.config.gasLevelSensor.customMap.value()[k] = value; });
}

bool toggleDisplayFilter(cDevTarvos& tree) {
    bool on = true;
    configurationEdit(tree, [&] {
        unsigned char& step = *tree.config.gasLevelSensor.calibStep.value();
        step = step == 0 ? filterOffStep : 0;
        on = displayFilterOn(step);
    });
    return on;
}

unsigned char storeTankClass(cDevTarvos& tree, int tankClass) {
    cGasLevelSensor& level = tree.config.gasLevelSensor;
    storeWithWriteRequest(tree, level.fuelTank, static_cast<unsigned char>(tankClass));
    // Any class other than 0 and 1 gets the reserve for tanks over 80 litres.
    const unsigned char reserve = tankClass == 0 ? 0 : tankClass == 1 ? upTo80Reserve : over80Reserve;
    storeWithWriteRequest(tree, level.liters, reserve);
    return reserve;
}

unsigned char storeReserveVolume(cDevTarvos& tree, int tankClass, unsigned char liters) {
    // Class 0 turns 12 litres into 0, while -1 stores the 12 as given.
    const unsigned char stored = tankClass == 0 ? 0 : liters;
    storeWithWriteRequest(tree, tree.config.gasLevelSensor.liters, stored);
    return stored;
}

// The mask may carry several bits: clearing 0x03 in 0x83 leaves 0x80.
void storeBuzzerBit(cDevTarvos& tree, unsigned char mask, bool set) {
    configurationEdit(tree, [&] {
        unsigned char& bits = *tree.controller.buzzer.value();
        bits = static_cast<unsigned char>(set ? bits | mask : bits & ~mask);
    });
}
