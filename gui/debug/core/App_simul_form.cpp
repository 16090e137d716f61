/*
 * Moves the simulation settings between the device tree and plain values a window can show.
 * Loading reads a const tree into one struct without locking, so it expects a snapshot that nobody
 * else is changing. Each store on the live tree takes the lock, gives up silently if that fails,
 * changes the nodes and ends with unlockAndNotify. The step and text helpers at the end touch no
 * tree.
 */
#include "gui/debug/core/App_simul_form.h"

#include <algorithm>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

namespace {

// The node of a mode box, of a live tree or a snapshot.
template <class Tree>
auto& modeNode(Tree& t, int box) {
    // Callers keep box within 0..23: any larger number would land in mode3, and -1 / 8 is 0, which
    // would pick mode1.
    switch (box / 8) {
    case 0: return t.simul.mode1;
    case 1: return t.simul.mode2;
    default: return t.simul.mode3;
    }
}

constexpr unsigned cycleStep = 100;

}  // namespace

sSimulView simulView(const cDevTarvos& t) {
    sSimulView v;
    const unsigned type = *t.simul.type.constValue();
    v.testType = type < simulTestTypeCount ? static_cast<int>(type) : -1;
    const unsigned cylinders = *t.config.engine.cylCount.constValue();
    // The cylinder list starts at "1", so 4 cylinders give item 3; the coil list starts at "0", so
    // there the count is the index itself.
    v.cylinderItem = cylinders >= 1 && cylinders <= 8 ? static_cast<int>(cylinders) - 1 : -1;
    const unsigned coils = *t.config.rpmSensor.coilCount.constValue();
    v.coilItem = coils <= 8 ? static_cast<int>(coils) : -1;
    v.rpm = *t.simul.rpm.constValue();
    v.gasInjTime = *t.simul.gasInjTime.constValue();
    v.timer1 = *t.simul.timer1.constValue();
    v.timer2 = *t.simul.timer2.constValue();
    v.cycleSet = *t.simul.cycleSet.constValue();
    for (int box = 0; box < simulModeBoxCount; ++box) {
        // Box 13, for example, reads bit 5 of mode2.
        v.modeBits[box] = (*modeNode(t, box).constValue() >> (box % 8)) & 1;
    }
    v.pwm = *t.config.injector.sustainCurrentPercentage.constValue();
    v.maxCurrentTime = *t.config.injector.maxCurrentTime.constValue();
    return v;
}

// The value is not range-checked: the casts keep only the low bits, so 70000 stored as rpm becomes
// 4464.
void storeSimulSetting(cDevTarvos& live, eSimulSetting setting, unsigned value) {
    if (live.lock() != errOk) return;
    cSimul& s = live.simul;
    bool restartCount = false;
    switch (setting) {
    case eSimulSetting::rpm: *s.rpm.value() = static_cast<unsigned short>(value); break;
    case eSimulSetting::gasInjTime: *s.gasInjTime.value() = static_cast<unsigned short>(value); break;
    case eSimulSetting::timer1: *s.timer1.value() = static_cast<unsigned short>(value); break;
    case eSimulSetting::timer2: *s.timer2.value() = static_cast<unsigned short>(value); break;
    case eSimulSetting::cycleSet:
        *s.cycleSet.value() = value;
        restartCount = true;
        break;
    case eSimulSetting::testType:
        *s.type.value() = static_cast<unsigned char>(value);
        restartCount = true;
        break;
    case eSimulSetting::cylCount: *live.config.engine.cylCount.value() = static_cast<unsigned char>(value); break;
    case eSimulSetting::coilCount: *live.config.rpmSensor.coilCount.value() = static_cast<unsigned char>(value); break;
    }
    if (restartCount) {
        // Written even when the controller's count is 0 already: a new
        // setting starts counting again.
        *s.cycle.value() = 0;
        s.cycle.setWriteRequest(1);
    }
    live.unlockAndNotify();
}

void startSimulTest(cDevTarvos& live, unsigned testType, unsigned cycleSet) {
    if (live.lock() != errOk) return;
    *live.simul.type.value() = static_cast<unsigned char>(testType);
    *live.simul.cycleSet.value() = cycleSet;
    live.unlockAndNotify();
}

void stopSimulTest(cDevTarvos& live) {
    if (live.lock() != errOk) return;
    *live.simul.type.value() = 0;
    live.unlockAndNotify();
}

void storeSimulModeBit(cDevTarvos& live, int box, bool set) {
    // The range is tested before the lock is tried, so a bad box returns with no lock held.
    if (box < 0 || box >= simulModeBoxCount || live.lock() != errOk) return;
    cVariable<unsigned char>& node = modeNode(live, box);
    const auto mask = static_cast<unsigned char>(1u << (box % 8));
    unsigned char& value = *node.value();
    // With 0x05 in the node, setting box 1 (mask 0x02) gives 0x07, and clearing it gives 0x05
    // again.
    value = static_cast<unsigned char>(set ? (value | mask) : (value & ~mask));
    node.setWriteRequest(1);
    live.unlockAndNotify();
}

void requestSimulReadBack(cDevTarvos& live, bool injectionTime) {
    if (live.lock() != errOk) return;
    live.simul.rpm.setReadRequest(1);
    if (injectionTime) live.simul.gasInjTime.setReadRequest(1);
    live.unlockAndNotify();
}

unsigned steppedCycleCount(unsigned current, bool up) {
    // Clamping first makes a step down from 1000050 give 999900.
    const unsigned c = std::min(current, simulCycleSetMax);
    if (up) return std::min(c + cycleStep, simulCycleSetMax);
    // The test keeps the unsigned subtraction from wrapping: 60 steps down to 0.
    return c > cycleStep ? c - cycleStep : 0;
}

std::string simulRpmText(unsigned rpm) { return std::to_string(rpm) + " obr/min"; }
