/*
 * Changes engine and sensor settings in the live device tree, and converts typed displacement and
 * pressure values to their stored form. Most edits go through configurationEdit. The coil count
 * and sensor connection edits take the lock themselves, because they return a result worked out
 * under it. They keep the same order: cAskedLeaves is created before the change, ask() follows the
 * change, and the notifying unlock comes last.
 */
#include "gui/config/core/App_config_edits.h"

#include <cmath>

#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned short turboPressureMax = 1500;
constexpr unsigned short plainPressureMax = 1000;

constexpr unsigned char pressureSensorDisconnectedBit = 0x08;
// Below this firmware the capabilities take no sensor emulation.
constexpr unsigned sensorEmulationFirmware = 1200000;

constexpr unsigned char manifoldPressOff = 30;     // 0.30 bar
constexpr unsigned char atmospherePressOff = 5;    // 0.05 bar

// The bit operators work in int, hence the cast back. Clearing 0x01 in 0x03 leaves 0x02.
void storeBit(unsigned char& flags, unsigned char bit, bool set) {
    flags = static_cast<unsigned char>(set ? flags | bit : flags & ~bit);
}

}  // namespace

// The injection type is tested under the same lock as the store, so it cannot change in between.
// Grouped injection turns position 3 into 0. Without the lock nothing is stored and the position
// comes back as given.
int storeCoilCount(cDevTarvos& tree, int position) {
    if (tree.lock() != errOk) return position;
    cAskedLeaves asked(tree);
    if (*tree.config.engine.injType.constValue() == groupedInjection && position > 1) position = 0;
    *tree.config.rpmSensor.coilCount.value() = static_cast<unsigned char>(position);
    asked.ask();
    tree.unlockAndNotify();
    return position;
}

void storeTurbocharged(cDevTarvos& tree, bool turbocharged) {
    configurationEdit(tree, [&] {
        *tree.config.engine.pdMax.value() = turbocharged ? turboPressureMax : plainPressureMax;
        storeBit(*tree.config.engine.engineType.value(), turbochargedBit, turbocharged);
    });
}

void storeInvertedPolarity(cDevTarvos& tree, bool inverted) {
    configurationEdit(tree, [&] { storeBit(*tree.config.engine.engineType.value(), invertedPolarityBit, inverted); });
}

void storePressSensorType(cDevTarvos& tree, int position) {
    storeValue(tree, tree.config.pressSensor.sensorType, static_cast<unsigned char>(position + 1));
    storeValue(tree, tree.calib.changeOver.pressOff, position == 1 ? atmospherePressOff : manifoldPressOff);
}

// The returned values are read under the lock of the edit, so they belong to one state of the
// tree. The bit is stored whatever the firmware; just the returned emulation is zeroed for older
// ones. If the lock fails, the result is all zeros.
sCapabilityInputs storePressSensorConnection(cDevTarvos& tree, bool disconnected) {
    sCapabilityInputs in;
    if (tree.lock() != errOk) return in;
    cAskedLeaves asked(tree);
    cVariable<unsigned char>& emulation = tree.config.engine.sensorEmulation;
    storeBit(*emulation.value(), pressureSensorDisconnectedBit, disconnected);
    emulation.setWriteRequest(1);
    asked.ask();
    in.softwareVer = *tree.controller.softwareVer.constValue();
    in.controllerId = *tree.controller.id.constValue();
    in.sensorEmulation = in.softwareVer < sensorEmulationFirmware ? 0 : *emulation.constValue();
    in.hardwareVer = *tree.controller.hardwareVer.constValue();
    tree.unlockAndNotify();
    return in;
}

void captureThrottle(cDevTarvos& tree, bool open) {
    configurationEdit(tree, [&] {
        cVariable<unsigned char>& limit = open ? tree.config.tpsSensor.max : tree.config.tpsSensor.min;
        *limit.value() = *tree.display.tps.constValue();
    });
}

std::optional<unsigned short> displacementOf(std::string_view text) {
    // The limit of four characters also keeps the sum below within 9999, which fits the type.
    // Leading zeros are accepted: "0800" gives 800.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned short value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = static_cast<unsigned short>(value * 10 + (c - '0'));
    }
    return value;
}

// Rounding matters because bar values are rarely exact in binary: 1.15 * 100.0 comes out just
// under 115, and a plain cast would give 114.
unsigned short reducerPressureOf(double bar) { return static_cast<unsigned short>(std::lround(bar * 100.0)); }
