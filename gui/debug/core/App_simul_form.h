#pragma once

#include <array>
#include <string>

class cDevTarvos;

// The simulation window's work on the tree: what it loads, and what its
// settings, mode boxes and test commands store. Every function that touches
// the live tree takes its lock itself and wakes the device daemon; only the
// stores named so set a write request, the others reach the controller
// through the daemon's comparison of tree and image.

// The mode boxes, top to bottom in the groups " Mode 1 ", " Mode 2 " and
// " Mode 3 ": box i is bit i % 8 of simul.mode1, mode2 or mode3 (i / 8).
constexpr int simulModeBoxCount = 24;

// The test types of the list: 0 off, 1..8 one injector, 9..12 the modes.
constexpr int simulTestTypeCount = 13;

// The bars' ranges.
constexpr unsigned simulRpmMin = 1, simulRpmMax = 6000;
constexpr unsigned simulInjTimeMin = 1, simulInjTimeMax = 50000;
constexpr unsigned simulTimerMax = 60000;
constexpr unsigned simulCycleSetMax = 1000000;
constexpr unsigned simulTestTimeMax = 50000;

// What loading shows, from one snapshot. The values are the nodes' own: a
// bar shows its nearest end for a value outside its range, its label the
// value itself.
struct sSimulView {
    int testType = -1;        // list index, -1 (none) above 12
    int cylinderItem = -1;    // index of the item "1".."8", -1 outside 1..8
    int coilItem = -1;        // index of the item "0".."8", -1 above 8
    unsigned rpm = 0;
    unsigned gasInjTime = 0;
    unsigned timer1 = 0;
    unsigned timer2 = 0;
    unsigned cycleSet = 0;
    std::array<bool, simulModeBoxCount> modeBits{};
    unsigned pwm = 0;              // config.injector.sustainCurrentPercentage
    unsigned maxCurrentTime = 0;   // config.injector.maxCurrentTime
};
sSimulView simulView(const cDevTarvos& snapshot);

// The settings a user changes one at a time.
enum class eSimulSetting {
    rpm,          // simul.rpm
    gasInjTime,   // simul.gasInjTime
    timer1,       // simul.timer1 (5 V on time)
    timer2,       // simul.timer2 (5 V off time)
    cycleSet,     // simul.cycleSet; resets simul.cycle
    testType,     // simul.type; resets simul.cycle
    cylCount,     // config.engine.cylCount
    coilCount,    // config.rpmSensor.coilCount
};
// Stores the value in the node's width. The two settings that restart the
// count also store simul.cycle = 0 with a write request 1.
void storeSimulSetting(cDevTarvos& live, eSimulSetting setting, unsigned value);

// Start: the test type and the number of cycles (0 for a test by time).
void startSimulTest(cDevTarvos& live, unsigned testType, unsigned cycleSet);
// Stop: simul.type = 0, nothing else.
void stopSimulTest(cDevTarvos& live);
// One mode box's bit set or cleared in its node as the tree holds it now,
// with a write request 1.
void storeSimulModeBit(cDevTarvos& live, int box, bool set);
// After a live sample: simul.rpm, and with injectionTime simul.gasInjTime,
// marked for reading at priority 1.
void requestSimulReadBack(cDevTarvos& live, bool injectionTime);

// The cycle count after Up or Down: 100 more or less, within 0..1000000.
unsigned steppedCycleCount(unsigned current, bool up);

// "2000 obr/min".
std::string simulRpmText(unsigned rpm);
