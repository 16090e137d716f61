// The unified calibration's start, its stable points, the idle evaluation,
// the trim check, the drive filters, the kB fit and the final multiplier,
// and its point map.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "unified_rig.h"

namespace {

using UnifiedPoint = cUnifiedDriveCalib::sCDPoint;

// Shared base of the tests on the calibration's single steps: the rig supplies the calibration,
// the clock and the recording view, and a test sets the controller tree's raw values directly,
// calls one method and checks the tree, the phase and the view.
class UnifiedFit : public ::testing::Test {
protected:
    sUnifiedRig rig;
    // A reference into rig, so rig has to stay declared above it: members are initialised in the
    // order of their declaration.
    cDevTarvos& tree = rig.tree;
};

// Sets only the load and the petrol time; a test that needs gas time, gas pressure or density
// factor has to fill them in itself.
UnifiedPoint point(float load, float petTime) {
    UnifiedPoint p;
    p.load = load;
    p.petTime = petTime;
    return p;
}

}  // namespace

// The tree has to hold rail and nominal pressure before the start, which reads both. pgNom counts
// hundredths of a bar. For 40 the raised 0.5 bar serves the shift only: the calibration's pressure
// stays 0.4.
TEST_F(UnifiedFit, StartShiftsTheCurveByTheNominalPressure) {
    struct Case {
        unsigned rail;
        unsigned pgNom;
        float shift;
    };
    const Case cases[] = {
        {2, 40, -0.2142857f},   // 0.4 bar is raised to 0.5; the shift is held at its lower bound
        {3, 200, 0.5f},
        {2, 110, 0.0f},
        {0, 200, 0.0f},         // other rails are not shifted
    };
    setFirmware(tree, 1200000);
    // A straight ramp, 0 at index 0 and 1.0 at index 100, so that two entries show the curve moved
    // as a whole and not scaled: a shift of 0.5 gives -0.5 and 0.5.
    for (int j = 0; j <= 200; ++j) rig.curve[j] = j * 0.01f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rail) + " " + std::to_string(c.pgNom));
        *tree.config.injector.type.value() = c.rail;
        *tree.config.engine.pgNom.value() = c.pgNom;
        auto& calib = rig.started();
        EXPECT_NEAR(calib.injCurve[0], -c.shift, 1e-6);
        EXPECT_NEAR(calib.injCurve[100], 1.0f - c.shift, 1e-6);
        EXPECT_NEAR(calib.pressure, c.pgNom * 0.01f, 1e-6);
    }
}

TEST_F(UnifiedFit, StartChoosesTheRevisionFuelRowAndDrivePart) {
    struct Case {
        unsigned firmware;
        unsigned rev;
        unsigned fuelType;
        unsigned emulation;
        unsigned revision;
        unsigned fuelRow;
        bool idleOnly;
    };
    // The firmware values stand on both sides of two limits: 1101335 and 1101336 for reading the
    // revision, 1199999 and 1200000 for the drive part. The drive part also needs bit 3 of
    // sensorEmulation clear, so only the fourth case has idleOnly false.
    const Case cases[] = {
        {1101336, 5, 0, 0, 0, 0, true},    // a revision above 3 is 0
        {1101336, 2, 1, 0, 2, 1, true},
        {1101335, 2, 0, 0, 0, 0, true},    // not read below its firmware
        {1200000, 3, 2, 0, 3, 1, false},   // fuel type above 1 counts as CNG; pressure measured
        {1200000, 0, 0, 8, 0, 0, true},    // bit 3: no pressure sensor
        {1199999, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(tree, c.firmware);
        *tree.config.injector.type.value() = 2;
        *tree.config.injector.rev.value() = c.rev;
        *tree.config.injector.fuelType.value() = c.fuelType;
        *tree.config.engine.sensorEmulation.value() = c.emulation;
        // The rig gathers the curve lookups over the starts; cleared here, the size of 1 below
        // means one lookup by this start.
        rig.curveAsked.clear();
        auto& calib = rig.started();
        ASSERT_EQ(rig.curveAsked.size(), 1u);
        EXPECT_EQ(rig.curveAsked[0].rail, 2u);
        EXPECT_EQ(rig.curveAsked[0].revision, c.revision);
        EXPECT_EQ(rig.curveAsked[0].fuelRow, c.fuelRow);
        EXPECT_EQ(calib.idleOnly, c.idleOnly);
        EXPECT_EQ(calib.phase, 1);
    }
}

// k and tau are held in thousandths and shown with a decimal comma: 1234 appears as 1,23 in one
// label and as 1,234 in another, -250 as -0,25. The list of write requests holds kB alone, so the
// start shows k and tau without writing them.
TEST_F(UnifiedFit, StartWritesKBZeroAndShowsTheValues) {
    *tree.calib.autoCalib.kB.value() = 300;
    *tree.calib.autoCalib.k.value() = 1234;
    *tree.calib.autoCalib.tau.value() = -250;
    // phaseCounter lives outside the calibration and outlasts it; the 9 stands for a value left
    // over from an earlier run, which the start has to clear.
    phaseCounter = 9;
    auto& calib = rig.started();
    EXPECT_EQ(*tree.calib.autoCalib.kB.value(), 0);
    EXPECT_EQ(writeRequested(tree), (std::vector<std::string>{tree.calib.autoCalib.kB.getPath()}));
    EXPECT_EQ(phaseCounter, 0);
    EXPECT_EQ(rig.view.labels[eDriveLabel::MultLL], "1,23");
    EXPECT_EQ(rig.view.labels[eDriveLabel::OffsetLL], "-0,25");
    EXPECT_EQ(rig.view.labels[eDriveLabel::CurrentKLL], "1,234");
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "0");
    EXPECT_EQ(rig.view.panelColours[eDrivePanel::IdlePointsBgndSH], drive_colour::blue);
    EXPECT_FLOAT_EQ(calib.multiplierFactor(), 1.0f);
    EXPECT_FALSE(calib.isDone());
}

TEST_F(UnifiedFit, AControllerThatCannotSwitchItsCylindersIsRefused) {
    struct Case {
        const char* what;
        unsigned firmware;
        unsigned hardware;
        unsigned cylinders;
        bool refused;
    };
    // Hardware 3 is refused with 1 and with 10 cylinders but not with 8, while hardware 2 passes
    // with 10: the cylinder limit belongs to the hardware. The firmware limit comes on top, as the
    // first case fails with an otherwise accepted hardware and count.
    const Case cases[] = {
        {"below the masks' firmware", 1099999, 2, 4, true},
        {"hardware 3 with 10 cylinders", 1100000, 3, 10, true},
        {"hardware 3 with 1 cylinder", 1100000, 3, 1, true},
        {"hardware 2 with 10 cylinders", 1100000, 2, 10, false},
        {"hardware 3 with 8 cylinders", 1100000, 3, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFirmware(tree, c.firmware);
        *tree.controller.hardwareVer.value() = c.hardware;
        *tree.config.engine.cylCount.value() = c.cylinders;
        // Leaves no write request pending, so one found after the start is the start's own. The
        // labels are cleared for the same reason: a refusal text from the case before would
        // otherwise still be there.
        settle(tree);
        rig.view.labels.clear();
        auto& calib = rig.started();
        EXPECT_EQ(calib.isDone(), c.refused);
        if (c.refused) {
            // A refused start has to leave the controller untouched: it is done at once, still in
            // phase 0, and has asked for no write.
            EXPECT_TRUE(writeRequested(tree).empty());
            EXPECT_EQ(rig.view.labels[eDriveLabel::CommandLL],
                      "This controller cannot switch its cylinders for the automatic calibration");
            EXPECT_EQ(calib.phase, 0);
        } else {
            EXPECT_TRUE(calib.masksActive);
        }
    }
}

// Only fuel state 2 gives the gas masks (petrol 0, gas 255); 1 and 3 both give petrol. Both masks
// are requested for writing, since a pair written by half could leave cylinders with both fuels or
// with none.
TEST_F(UnifiedFit, StopRestoresTheMasksOfTheFuelState) {
    for (const auto& [fuel, pet, gas] : {std::tuple{2, 0, 255}, {3, 255, 0}, {1, 255, 0}}) {
        *tree.display.currFuel.value() = fuel;
        settle(tree);
        // Made but not started: stop has to restore the masks and clear the phase counter even
        // when no start came before it.
        auto& calib = rig.make();
        phaseCounter = 4;
        calib.stop();
        EXPECT_TRUE(calib.isDone());
        EXPECT_EQ(calib.phase, 0);
        EXPECT_EQ(phaseCounter, 0);
        EXPECT_EQ(*tree.config.injector.enableMaskOnPet.value(), pet);
        EXPECT_EQ(*tree.config.injector.enableMaskOnGas.value(), gas);
        EXPECT_EQ(tree.config.injector.enableMaskOnPet.getWriteRequest(), 1);
        EXPECT_EQ(tree.config.injector.enableMaskOnGas.getWriteRequest(), 1);
    }
}

// The fuel the controller reports when the stop comes decides, not the one
// at the start: a stop put off over a lost line meets a controller that may
// have changed fuel meanwhile.
TEST_F(UnifiedFit, StopTakesTheMasksOfTheFuelAtTheStopNotAtTheStart) {
    // Both directions are run, so neither a fixed answer nor one remembered from the start can
    // pass: started on 2 and stopped on 3, the petrol masks have to come out.
    for (const auto& [atStart, atStop, pet, gas] : {std::tuple{2, 3, 255, 0}, {3, 2, 0, 255}}) {
        SCOPED_TRACE(atStart);
        *tree.display.currFuel.value() = atStart;
        settle(tree);
        auto& calib = rig.started();
        *tree.display.currFuel.value() = atStop;
        settle(tree);
        calib.stop();
        EXPECT_EQ(*tree.config.injector.enableMaskOnPet.value(), pet);
        EXPECT_EQ(*tree.config.injector.enableMaskOnGas.value(), gas);
    }
}

TEST_F(UnifiedFit, StabilityNeedsSpreadBelowFifteenPercent) {
    auto& calib = rig.make();
    const auto fill = [&](std::vector<unsigned> us) {
        // Eleven records, the number a judgement needs, as the calibration with ten at the end
        // shows. For 5000, 5200, 4900 the spread is 0.3 ms over a mean of about 5.05, or 6 %; for
        // 4000 and 5000 it is about 22 %.
        for (int i = 0; i < 11; ++i) {
            *tree.display.petInjTime.value() = us[i % us.size()];
            calib.takeSnapshot();
        }
    };
    fill({5000});
    EXPECT_FALSE(calib.isStable());   // no spread
    fill({5000, 5200, 4900});
    EXPECT_TRUE(calib.isStable());
    // Comes to 18928, the remainder that fits the 16-bit range. The records are all alike again,
    // so this too has no spread and is not stable.
    fill({150000 % 65536});
    EXPECT_FALSE(calib.isStable());
    fill({4000, 5000});
    EXPECT_FALSE(calib.isStable());   // spread 1 over a mean of 4.5
    sUnifiedRig fresh;
    auto& young = fresh.make();
    for (int i = 0; i < 10; ++i) {
        *fresh.tree.display.petInjTime.value() = 5000 + 100 * (i % 2);
        young.takeSnapshot();
    }
    // The ten records spread by only 2 %, so their number alone decides. The preset 3 shows that
    // isStable also changes state: a negative answer sets the count of stable ticks back to 0.
    young.stableCount = 3;
    EXPECT_FALSE(young.isStable());   // ten records are not enough
    EXPECT_EQ(young.stableCount, 0);
}

// Three stages in order: enough records for a judgement, the settle time, then the stable ticks.
// The petrol time alternates between 2.45 and 2.55 ms, a spread of 4 %, so stability is given
// throughout and only time and count hold the point back.
TEST_F(UnifiedFit, APointNeedsTheSettleTimeAndNPlusOneStableTicks) {
    for (unsigned n : {10u, 1u}) {
        SCOPED_TRACE(n);
        auto& calib = rig.started();
        // The 1000 ms of settle time equal ten steps of 100 ms in the loop below. Phase 3 is set
        // only so that the fall back to phase 1 can be seen at the end.
        calib.phaseDuration = 1000;
        calib.phase = 3;
        int tick = 0;
        const auto sampleTick = [&] {
            *tree.display.petInjTime.value() = tick % 2 ? 2550 : 2450;
            *tree.display.rpm.value() = 2500;
            calib.takeSnapshot();
            ++tick;
        };
        for (int i = 0; i < 11; ++i) sampleTick();
        UnifiedPoint p;
        EXPECT_FALSE(calib.collectPoint(1, p, n));   // arms the timer
        EXPECT_TRUE(calib.timer.isRunning());
        for (int i = 0; i < 10; ++i) {
            rig.now += 100;
            sampleTick();
            EXPECT_FALSE(calib.collectPoint(1, p, n)) << i;
            EXPECT_EQ(calib.stableCount, i < 9 ? 0 : 1) << i;   // counting starts when the settle time is over
        }
        // Starts at 1 because the last pass of the loop above, at 1000 ms, was already counted.
        // The clock stands still from here on; only ticks are needed.
        int stableTicks = 1;
        for (bool made = false; !made;) {
            sampleTick();
            ++stableTicks;
            // Ends the test if no point ever comes, where the loop would otherwise run for good.
            ASSERT_LT(stableTicks, 50);
            made = calib.collectPoint(1, p, n);
        }
        EXPECT_EQ(stableTicks, static_cast<int>(n) + 1);
        // The mean covers the last n records, not the n + 1 ticks: ten alternating values give
        // exactly 2.5, eleven would not. With n = 1 it is the last record alone; tick has already
        // moved on, so an odd tick means an even record, 2.45.
        EXPECT_FLOAT_EQ(p.petTime, n == 1 ? (tick % 2 ? 2.45f : 2.55f) : 2.5f);
        EXPECT_FLOAT_EQ(p.rpm, 2500);
        // Out of the gas state: back to the fallback.
        *tree.display.currFuel.value() = 3;
        // The first argument is the phase to fall back to: with the controller off gas the call
        // gives no point and moves phase 3 to 1.
        EXPECT_FALSE(calib.collectPoint(1, p, n));
        EXPECT_EQ(calib.phase, 1);
        *tree.display.currFuel.value() = 2;
    }
}

TEST_F(UnifiedFit, TheTrimCheckNeedsFiftyStrongTrims) {
    auto& calib = rig.started();
    rig.ecu.setHasShortTrim(true);
    *tree.calib.autoCalib.k.value() = 1200;
    for (int strong : {49, 50}) {
        for (int i = 0; i < 50; ++i) {
            // With strong = 49 the first record is -15, which does not count as strong, and the
            // other 49 are -25. That pass must leave k alone: two corrections would end at 675
            // instead of 900.
            rig.ecu.setShortTrim(i < 50 - strong ? -15.0f : -25.0f);
            calib.takeSnapshot();
        }
        calib.phase = 5;
        settle(tree);
        EXPECT_EQ(calib.correctFromTrim(), strong == 50) << strong;
    }
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 900);   // x 0.75
    EXPECT_EQ(tree.calib.autoCalib.k.getWriteRequest(), 1);
    // After a correction the run goes back to phase 1, as the idle values were taken with the old
    // multiplier.
    EXPECT_EQ(calib.phase, 1);
    EXPECT_EQ(rig.view.labels[eDriveLabel::MultLL], "0,90");
    // Rich the other way: x 1.25, held at 3.5.
    *tree.calib.autoCalib.k.value() = 3000;
    rig.ecu.setShortTrim(30.0f);
    for (int i = 0; i < 50; ++i) calib.takeSnapshot();
    EXPECT_TRUE(calib.correctFromTrim());
    // 3000 x 1.25 would be 3750, above the upper bound.
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 3500);
}

TEST_F(UnifiedFit, IdlePressureFromTheMeasuredGasPressure) {
    setFirmware(tree, 1200000);
    *tree.calib.autoCalib.bMax.value() = 12000;
    // The pressure is the measured gas pressure less the idle manifold pressure of 0.325 bar: 1.6
    // gives 1.275. The others meet the bounds: 2.6 would give 2.275 and is held at 1.5, 1.0 would
    // give 0.675 and is raised to 0.9.
    for (const auto& [gas, expected] : {std::pair{1.6f, 1.275f}, {2.6f, 1.5f}, {1.0f, 0.9f}}) {
        auto& calib = rig.started();
        calib.idlePetRef = point(0, 2.5f);
        calib.idleGasRef = point(0, 2.75f);
        calib.idleGasRef.gasPress = gas;
        calib.evaluateIdle();
        EXPECT_NEAR(calib.pressure, expected, 1e-6) << gas;
        // Both references were given load 0; the evaluation itself fills in the idle load and the
        // manifold pressure.
        EXPECT_NEAR(calib.idleGasRef.load, 15.5907f, 1e-3);
        EXPECT_FLOAT_EQ(calib.idlePetRef.obdMap, 0.325f);
    }
}

TEST_F(UnifiedFit, ThePressureOffTableAndANegativePowerBase) {
    // The idle gas pressure below the idle pressure gives no estimate: the
    // full-load time stays bMax (10 ms), nothing is not a number.
    setFirmware(tree, 1199999);
    *tree.calib.autoCalib.bMax.value() = 10000;
    *tree.calib.autoCalib.k.value() = 1000;
    auto& calib = rig.started();
    calib.idlePetRef = point(15.59f, 2.5f);
    calib.idleGasRef = point(15.59f, 2.5f);
    calib.idleGasRef.gasPress = 0.5f;   // below pgNom's 1.0 bar
    // The start has requested writes of its own; settled here, the requests checked below come
    // from the evaluation. bMax is requested although its value stays the same.
    settle(tree);
    calib.evaluateIdle();
    EXPECT_EQ(*tree.calib.autoCalib.bMax.value(), 10000);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1000);
    const unsigned char* table = tree.calib.changeOver.pressOffTab.value();
    // The table starts at 10, rises by 6 an entry from the fourth on and stays at 40 from the
    // eighth.
    EXPECT_EQ(std::vector<int>(table, table + 15),
              (std::vector<int>{10, 10, 10, 16, 22, 28, 34, 40, 40, 40, 40, 40, 40, 40, 40}));
    EXPECT_EQ(tree.calib.changeOver.pressOffTab.getWriteRequest(), 1);
    EXPECT_EQ(tree.calib.autoCalib.bMax.getWriteRequest(), 1);
    EXPECT_EQ(rig.view.labels[eDriveLabel::MultLL], "1,00");
    // The bounds: a far-off multiplier is held at 0.2..3.0.
    calib.idleGasRef.petTime = 10.0f;
    calib.evaluateIdle();
    // The petrol time on gas is now 10 ms against 2.5 on petrol, a ratio of 4, which the upper
    // bound cuts to 3.0.
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 3000);
    // Nothing while the hand-over question is open.
    calib.questionOpen = true;
    *tree.calib.autoCalib.k.value() = 1;
    // A raw k of 1 lies far below the lower bound of 0.2, so an evaluation that went ahead would
    // have to move it.
    calib.evaluateIdle();
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1);
}

TEST_F(UnifiedFit, TheDriveFilterKeepsPointsNearTheLineThroughTheOrigin) {
    auto& calib = rig.make();
    calib.idlePetRef = point(10, 2.0f);
    // The reference of 2.0 at load 10 gives 0.2 per unit of load: 6.1 at load 30 is near the
    // expected 6.0 and stays, 13.0 at load 50 is 30 % above 10.0 and goes.
    calib.drivePetPoints = {point(20, 4.0f), point(30, 6.1f), point(40, 8.0f), point(50, 13.0f)};
    calib.filterPetPoints();
    EXPECT_TRUE(calib.goodPetPoints.empty());   // fewer than 5
    calib.drivePetPoints.push_back(point(0, 1.0f));   // load 0: never accepted
    calib.drivePetPoints.push_back(point(60, 12.0f));
    calib.filterPetPoints();
    std::vector<float> kept;
    for (const UnifiedPoint& p : calib.goodPetPoints) kept.push_back(p.load);
    EXPECT_EQ(kept, (std::vector<float>{20, 30, 40, 60}));
    // The gas filter uses the idle gas reference.
    calib.idleGasRef = point(10, 2.0f);
    calib.driveGasPoints = calib.drivePetPoints;
    calib.filterGasPoints();
    EXPECT_EQ(calib.goodGasPoints.size(), 4u);
}

namespace {

// Gas points that follow y = k x (1 + kB x) exactly, x from the petrol line.
void fitScene(cUnifiedDriveCalib& calib, float k, float kB) {
    calib.idlePetRef = point(15.0f, 2.5f);
    // (12.5 - 2.5) / (55 - 15) = 0.25. The line passes through the idle point, not through the
    // origin as in the filters.
    calib.goodPetPoints = {point(55.0f, 12.5f)};   // slope g = 10 / 40, exact
    calib.goodGasPoints.clear();
    // These loads give x = 6.5, 8.5, 10.5, 12.5 and 14.5 ms. With k 1 and kB 0.02 the fourth gets
    // a gas time of 12.5 x 1.25 = 15.625.
    for (float load : {31.0f, 39.0f, 47.0f, 55.0f, 63.0f}) {
        const double x = (load - 15.0) * 0.25 + 2.5;
        UnifiedPoint q = point(load, 0);
        // A factor of 1 keeps the density out of the gas time, so the fit sees the curve as it was
        // built.
        q.densityFactor = 1.0f;
        q.gasTime = static_cast<float>(k * x * (1 + kB * x));
        calib.goodGasPoints.push_back(q);
    }
}

}  // namespace

TEST_F(UnifiedFit, TheKBFitAcceptsOnlyEstimatesInsideItsRange) {
    struct Case {
        const char* what;
        float trueKB;
        bool accepted;
        unsigned kRaw;
        unsigned kBRaw;
    };
    // kB is held in units of 0.0001, so 0.02 is 200. The 77 marks a kB left alone: a rejected
    // estimate moves k by 5 % at most and never writes kB.
    const Case cases[] = {
        {"accepted: kB written, k kept", 0.02f, true, 1000, 200},
        {"exactly 0: rejected, k written as it is", 0.0f, false, 1000, 77},
        {"below 0: k x 0.95", -0.01f, false, 950, 77},
        {"above 0.06: k x 1.05", 0.07f, false, 1050, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& calib = rig.make();
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.calib.autoCalib.kB.value() = 77;
        *tree.calib.autoCalib.tau.value() = 300;
        settle(tree);
        fitScene(calib, 1.0f, c.trueKB);
        float delta = -1;
        EXPECT_EQ(calib.fitMultiplier(delta), c.accepted);
        // delta is the new kB less the one before, 0.02 - 0.0077 = 0.0123. A rejection sets it to
        // 0, which the -1 beforehand makes visible; tau is cleared either way.
        EXPECT_NEAR(delta, c.accepted ? c.trueKB - 0.0077f : 0.0f, 1e-5);
        EXPECT_NEAR(*tree.calib.autoCalib.k.value(), c.kRaw, 1);
        EXPECT_NEAR(*tree.calib.autoCalib.kB.value(), c.kBRaw, 1);
        EXPECT_EQ(*tree.calib.autoCalib.tau.value(), 0);
        EXPECT_EQ(tree.calib.autoCalib.tau.getWriteRequest(), 1);
    }
    // An empty accepted list changes nothing.
    auto& calib = rig.make();
    settle(tree);
    float delta = 5;
    EXPECT_FALSE(calib.fitMultiplier(delta));
    // Unlike a rejected estimate, an empty list leaves the caller's delta as it was, so after
    // false its value is not always 0.
    EXPECT_EQ(delta, 5);
    EXPECT_TRUE(writeRequested(tree).empty());
}

TEST_F(UnifiedFit, TheFinalMultiplierStartsAgainFromTheIdleOne) {
    auto& calib = rig.started();
    calib.idleK = 1.1f;
    calib.idlePetRef = point(15.59f, 2.5f);
    *tree.calib.autoCalib.kB.value() = 200;
    *tree.calib.autoCalib.k.value() = 1500;
    phaseCounter = 3;
    calib.finalMultiplier();
    // kB is 0.02 and the idle petrol time 2.5 ms, so the divisor is 1 + 0.02 / 2 x 2.5 = 1.025.
    // The 1500 in the tree plays no part; k comes from idleK.
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1073);   // 1.1 / 1.025
    EXPECT_EQ(rig.view.labels[eDriveLabel::CommandLL], "Calibration accomplished successfully!");
    EXPECT_TRUE(calib.isDone());
    EXPECT_EQ(phaseCounter, 0);
    EXPECT_EQ(*tree.config.injector.enableMaskOnPet.value(), 0);
    EXPECT_EQ(*tree.config.injector.enableMaskOnGas.value(), 255);
}

TEST_F(UnifiedFit, ThePointMap) {
    auto& calib = rig.make();
    // The map spans load 150 and 24 ms, so a unit is 1.6 and 10 pixels here: (75, 12) lands at
    // 120, 120. The vertical axis is turned round, which puts (150, 24) at the top right and (0,
    // 0) at the bottom left.
    rig.view.size = {240, 240};
    calib.idlePetPoints = {point(75, 12)};
    calib.idleGasPoints = {point(0, 0)};
    calib.drivePetPoints = {point(150, 24)};
    calib.driveGasPoints = {point(-1e30f, std::nanf(""))};   // far away, nothing undefined
    rig.view.events.clear();
    calib.drawPointMap();
    const std::string red = std::to_string(drive_colour::red), lime = std::to_string(drive_colour::lime);
    // The order counts: grid first, both petrol lists in red, both gas lists in lime, then the
    // copy to the chart and the paint. The last point is held at -1000000 on both axes, because
    // converting a NaN or a far too large float to an integer is undefined.
    EXPECT_EQ(rig.view.events, (std::vector<std::string>{
                                   "grid",
                                   "grid ellipse 116,116,124,124 " + red,
                                   "grid ellipse 236,-4,244,4 " + red,
                                   "grid ellipse -4,236,4,244 " + lime,
                                   "grid ellipse -1000004,-1000004,-999996,-999996 " + lime,
                                   "grid to chart",
                                   "paint",
                               }));
    // An odd size puts both coordinates at 120.5. Both are drawn at 120, so the height is
    // subtracted from before the half is dropped; 241 - 120 would give 121.
    rig.view.size = {241, 241};
    rig.view.events.clear();
    calib.drawPoint(75, 12, true);   // 241/150 and 241/24 a unit
    EXPECT_EQ(rig.view.events, (std::vector<std::string>{"grid ellipse 116,116,124,124 " + red}));
}
