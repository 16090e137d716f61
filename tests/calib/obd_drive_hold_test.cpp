// The drive calibrations that learn from the petrol controller's trims,
// held mid-stretch (their window holds them while the program's quit
// question is open) and let go on: the stretch under way spans the gap, so
// it gives no point; the next whole one does, as in a run never held.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "obd_drive_rig.h"

namespace {

// Points after: the first reversal (never evaluated), a rising stretch of
// `before` samples, the hold (when held), `after` more rising samples, a
// reversal, then a whole falling stretch and its reversal.
template <typename Calib>
std::size_t obdPointsAcrossAHold(unsigned firmware, bool held, std::size_t& pointsAtFirstReversal) {
    sObdDriveRig<Calib> rig(firmware);
    // Plausible stretches: the gas pressure and the reducer's nominal one.
    *rig.tree.config.engine.pgNom.value() = 100;
    *rig.tree.config.engine.pdMax.value() = 800;
    *rig.tree.config.pressSensor.sensorType.value() = 2;
    *rig.tree.display.gasPress.value() = 100;
    *rig.tree.calib.autoCalib.bMax.value() = 30000;
    Calib& c = rig.started();
    *rig.tree.display.petInjTime.value() = 5000;
    *rig.tree.display.gasInjTime.value() = 6000;
    rig.trims(-1, 0);
    rig.tick();
    rig.trims(1, 0);
    rig.tick();   // the first reversal
    rig.trims(2, 0);
    rig.run(10);
    if (held) c.goOnAfterHold();
    rig.run(10);
    rig.trims(1, 0);
    rig.tick();   // the reversal that ends the stretch across the hold
    pointsAtFirstReversal = c.points.size();
    rig.trims(0, 0);
    rig.run(20);
    rig.trims(1, 0);
    rig.tick();   // the reversal that ends a whole stretch
    return c.points.size();
}

// The points each reversal of the same trims brings, fed to a run let go on
// after a hold or to a run just started: flat for 10 samples, a rise (a
// run's first change), 10 samples higher, a fall. Before the hold, the trims
// rise to 2 % and stand there, above where they come back.
template <typename Calib>
std::vector<std::size_t> obdPointsFromTheLetGo(unsigned firmware, bool held) {
    sObdDriveRig<Calib> rig(firmware);
    *rig.tree.config.engine.pgNom.value() = 100;
    *rig.tree.config.engine.pdMax.value() = 800;
    *rig.tree.config.pressSensor.sensorType.value() = 2;
    *rig.tree.display.gasPress.value() = 100;
    *rig.tree.calib.autoCalib.bMax.value() = 30000;
    Calib& c = rig.started();
    *rig.tree.display.petInjTime.value() = 5000;
    *rig.tree.display.gasInjTime.value() = 6000;
    if (held) {
        rig.trims(-1, 0);
        rig.tick();
        rig.trims(1, 0);
        rig.tick();
        rig.trims(2, 0);
        rig.run(10);
        c.goOnAfterHold();
    }
    const std::size_t before = c.points.size();
    std::vector<std::size_t> points;
    rig.trims(1, 0);
    rig.run(10);
    rig.trims(2, 0);
    rig.tick();
    points.push_back(c.points.size() - before);
    rig.trims(3, 0);
    rig.run(10);
    rig.trims(2, 0);
    rig.tick();
    points.push_back(c.points.size() - before);
    return points;
}

}  // namespace

// After the let-go the trims are followed as from a run's start: the first
// sample after the hold is not compared with the last one before it (that
// fall would start a stretch and the next rise would end it with a point),
// and the first change ends nothing.
TEST(ObdDriveHeld, TheTrimsAfterTheLetGoAreFollowedAsFromARunsStart) {
    struct sObdLetGoCase {
        const char* name;
        std::vector<std::size_t> (*points)(unsigned, bool);
        unsigned firmware;
    };
    const sObdLetGoCase cases[] = {
        {"first generation", &obdPointsFromTheLetGo<cObsoleteDriveCalib>, 10901},
        {"current generation", &obdPointsFromTheLetGo<cBehemothDriveCalib>, 1220000},
    };
    for (const sObdLetGoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> started = c.points(c.firmware, false);
        EXPECT_EQ(started, (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ(c.points(c.firmware, true), started);
    }
}

TEST(ObdDriveHeld, AStretchAcrossTheHoldGivesNoPointAndTheNextOneDoes) {
    struct sObdHoldCase {
        const char* name;
        std::size_t (*points)(unsigned, bool, std::size_t&);
        unsigned firmware;
    };
    const sObdHoldCase cases[] = {
        {"first generation", &obdPointsAcrossAHold<cObsoleteDriveCalib>, 10901},
        {"current generation", &obdPointsAcrossAHold<cBehemothDriveCalib>, 1220000},
    };
    for (const sObdHoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t first = 0;
        EXPECT_EQ(c.points(c.firmware, false, first), 2u);
        EXPECT_EQ(first, 1u);
        EXPECT_EQ(c.points(c.firmware, true, first), 1u);
        EXPECT_EQ(first, 0u);
    }
}
