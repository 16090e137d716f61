#pragma once

#include <optional>
#include <string_view>

#include "app/core/App_asked_edits.h"
#include "framework/Bs_result.h"
#include "framework/Ds_root.h"
#include "framework/Ds_variable.h"

class cDevTarvos;

// The configuration window's edits of the live tree. Each takes the tree's
// lock, changes raw values in place and releases it with unlockAndNotify,
// which wakes the device daemon to write what now differs from the
// controller. Nothing waits while the lock is held. Inside an asked edit
// (cAskedEdit) what an edit changed is recorded as the user's write.

// One configuration edit: change() under the lock, then a notified unlock.
// False, with nothing changed, when the lock cannot be had.
template <typename Change>
bool configurationEdit(cRoot& tree, Change&& change) {
    if (tree.lock() != errOk) return false;
    cAskedLeaves asked(tree);
    change();
    asked.ask();
    tree.unlockAndNotify();
    return true;
}

// Stores value in node.
template <typename T>
void storeValue(cRoot& tree, cVariable<T>& node, T value) {
    configurationEdit(tree, [&] { *node.value() = value; });
}

// Stores value only when node holds another one; an equal value leaves the
// device daemon asleep. True when stored.
template <typename T>
bool storeIfChanged(cRoot& tree, cVariable<T>& node, T value) {
    if (tree.lock() != errOk) return false;
    if (*node.constValue() == value) {
        tree.unlock();
        return false;
    }
    cAskedLeaves asked(tree);
    *node.value() = value;
    asked.ask();
    tree.unlockAndNotify();
    return true;
}

// Injection type "Grouped".
inline constexpr int groupedInjection = 1;

// The coil count at a list position. Under grouped injection only 0 and 1
// are allowed: a higher position stores 0. The position stored.
int storeCoilCount(cDevTarvos& tree, int position);

// Bits of config.engine.engineType.
inline constexpr unsigned char turbochargedBit = 0x01;
inline constexpr unsigned char invertedPolarityBit = 0x02;

// A turbocharged engine: bit 0x01 and pdMax 1500, else the bit cleared and
// pdMax 1000, under one lock so that the daemon never sees one without the
// other. Other bits are kept.
void storeTurbocharged(cDevTarvos& tree, bool turbocharged);
// The petrol injectors' plus control: bit 0x02, other bits kept.
void storeInvertedPolarity(cDevTarvos& tree, bool inverted);

// The pressure sensor's reference at a list position (0 "to manifold",
// 1 "to atmosphere"): sensorType = position + 1, then, in a second edit,
// the change-over pressure pressOff 30 for the manifold and 5 for the
// atmosphere.
void storePressSensorType(cDevTarvos& tree, int position);

// What the capabilities are updated with.
struct sCapabilityInputs {
    unsigned softwareVer = 0;
    unsigned char controllerId = 0;
    unsigned char sensorEmulation = 0;
    unsigned char hardwareVer = 0;
};
// The gas pressure sensor's connection: bit 0x08 of sensorEmulation set when
// disconnected, with a write request. Returns the controller's values for
// the capabilities' update; below firmware 1200000 the emulation counts as 0.
sCapabilityInputs storePressSensorConnection(cDevTarvos& tree, bool disconnected);

// The throttle capture: the raw throttle signal display.tps becomes the
// closed (min) or the fully open (max) limit.
void captureThrottle(cDevTarvos& tree, bool open);

// The engine displacement as the edit accepts it: one to four decimal
// digits (0 to 9999 cm3), nothing else; the edit's key filter lets only
// digits through, this covers pasted text too.
std::optional<unsigned short> displacementOf(std::string_view text);

// The nominal reducer pressure in centibar for a pressure in bar, rounded
// to the nearest whole number ("1,05" gives 105).
unsigned short reducerPressureOf(double bar);
