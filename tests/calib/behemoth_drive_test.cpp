// The current-generation drive calibration: its sample, the offset curve of
// the start, the half-cycle between two reversals of the short-term trim,
// the bins and the bars, and the result of stop: the offset search with
// the fit of k and kB, and what is written.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calib/Calib_drive_factory.h"
#include "obd_drive_rig.h"

namespace {

using Calib = cBehemothDriveCalib;
using Snapshot = Calib::sSnapshot;
using Point = Calib::sCDPoint;

// A half-cycle sample that passes every plausibility check, with 2.0 bar and a pressure factor of
// 1 so that neither changes the normalised gas time. Each case spoils one property of copies of
// it, so a refusal can be put down to that property.
Snapshot goodSample() {
    Snapshot s;
    s.petTime = 5.0f;
    s.gasTime = 6.0f;
    s.reducerTemp = 60;
    s.gasPress = 2.0f;
    s.manifoldPress = 0.5f;
    s.rpm = 2500;
    s.psiFactor = 1.0f;
    return s;
}

// The fixture gives each test a fresh controller tree, view and rig, plus an offset curve that is
// all zeros. A test that needs an offset fills the curve itself; otherwise the gas time comes
// through without a curve offset.
class BehemothDrive : public ::testing::Test {
protected:
    BehemothDrive() {
        *rig.tree.config.pressSensor.sensorType.value() = 2;
        *rig.tree.display.gasPress.value() = 100;   // 2.0 bar absolute
        *rig.tree.config.engine.pgNom.value() = 100;
    }

    // Builds one sample straight from the tree through the free function, without a calibration
    // object. It uses the fixture's own curve, not the one a started calibration holds. The trims
    // are in percent, as the controller reports them.
    Snapshot sample(float shortPct = 0, float longPct = 0, bool voltCorrection = false, float voltCoef = 0) {
        sBehemothSampleContext cx;
        cx.offsetCurve = &curve;
        cx.voltCorrection = voltCorrection;
        cx.voltCoef = voltCoef;
        return behemothSnapshotOf(rig.tree, shortPct, longPct, cx);
    }

    // Bins filled with points on gasNorm = k x (1 + kB x) + offset.
    static void fillBins(Calib& c, const std::vector<int>& binList, int perBin, double k, double kB, double offset) {
        // The points are put at the middle of each bin, so x = 3.5 lands in bin 3 with no doubt
        // about rounding at the edge. All perBin points of a bin are identical, so they raise its
        // count without adding scatter to the fit.
        for (int b : binList) {
            for (int i = 0; i < perBin; ++i) {
                const double x = b + 0.5;
                Point p;
                p.petBase = static_cast<float>(x);
                p.gasNorm = static_cast<float>(k * x * (1 + kB * x) + offset);
                c.addPoint(p);
            }
        }
    }

    sObdDriveRig<Calib> rig{1220000};
    tOffsetCurve curve{};
};

}  // namespace

TEST_F(BehemothDrive, TheSampleScalesTheTrimsAndEstimatesTheManifold) {
    // Percent becomes a fraction here: 5 and -3 give 0.05 and -0.03, and the sum 0.02 keeps the
    // signs.
    Snapshot s = sample(5, -3);
    EXPECT_FLOAT_EQ(s.shortTrim, 0.05f);
    EXPECT_FLOAT_EQ(s.longTrim, -0.03f);
    EXPECT_FLOAT_EQ(s.trimSum, 0.02f);

    struct Case {
        unsigned bMax;
        double fullLoad;
    };
    *rig.tree.display.rpm.value() = 0;
    *rig.tree.display.petInjTime.value() = 6000;
    // bMax is in microseconds and stands for the full-load petrol time in ms. Zero falls back to
    // 15, and other values are held between 8 and 20, so 5000 counts as 8 and 25000 as 20. With
    // 12000 the estimate is 1.22 x 6 / 12 + 0.07 = 0.68 bar.
    for (const Case& c : {Case{0, 15}, Case{5000, 8}, Case{12000, 12}, Case{25000, 20}}) {
        *rig.tree.calib.autoCalib.bMax.value() = c.bMax;
        EXPECT_NEAR(sample().manifoldPress, 1.22 * 6 / c.fullLoad + 0.07, 1e-6) << c.bMax;
    }
    *rig.tree.display.rpm.value() = 3000;
    *rig.tree.calib.autoCalib.bMax.value() = 12000;
    EXPECT_NEAR(sample().manifoldPress, 0.57, 1e-6);
    *rig.tree.config.engine.engineType.value() = 1;
    EXPECT_NEAR(sample().manifoldPress, 0.85, 1e-6);
    *rig.tree.display.petInjTime.value() = 0;
    // The estimate has a floor and a ceiling: no petrol time gives 0.2 bar and 60 ms gives 1.5
    // bar, whatever the load formula would yield.
    EXPECT_FLOAT_EQ(sample().manifoldPress, 0.2f);
    *rig.tree.display.petInjTime.value() = 60000;
    EXPECT_FLOAT_EQ(sample().manifoldPress, 1.5f);
}

TEST_F(BehemothDrive, TheGasPressureByTheSensorsReferenceAndThePressureMapCell) {
    // Manifold 0.57 bar: 3000 rpm, 6 ms, bMax 12 ms, atmospheric.
    *rig.tree.display.rpm.value() = 3000;
    *rig.tree.display.petInjTime.value() = 6000;
    *rig.tree.calib.autoCalib.bMax.value() = 12000;
    *rig.tree.display.gasPress.value() = 125;
    // The map holds thousandths. Each cell set here is picked by a different gas pressure, so the
    // factor also shows which column was looked up: 1180 for 1.82 bar, 1250 for both 2.25 and 2.5
    // bar, 999 for 1.25 bar.
    auto psi = rig.tree.calib.psiMap.value();
    psi[3][7] = 1180;
    psi[3][10] = 1250;
    psi[3][1] = 999;
    struct Case {
        unsigned type;
        float press, factor;
    };
    // The same raw 125 means a different absolute pressure for each sensor type. Type 1 adds the
    // manifold estimate, 1.25 + 0.57 = 1.82; type 2 adds 1 bar, giving 2.25; type 4 takes the
    // reading as it is. For type 4 the cell holds 999, yet the factor is 1.0, not 0.999.
    for (const Case& c : {Case{1, 1.82f, 1.18f}, Case{2, 2.25f, 1.25f}, Case{3, 2.5f, 1.25f}, Case{4, 1.25f, 1.0f}}) {
        *rig.tree.config.pressSensor.sensorType.value() = c.type;
        const Snapshot s = sample();
        EXPECT_NEAR(s.gasPress, c.press, 1e-6) << c.type;
        EXPECT_FLOAT_EQ(s.psiFactor, c.factor) << c.type;
    }
    psi[3][1] = 1000;
    EXPECT_FLOAT_EQ(sample().psiFactor, 1.0f);
}

TEST_F(BehemothDrive, TheOffsetComesOffTheGasTimeWithTheVoltageTerm) {
    // The curve has one point per 0.1 ms of gas time, 201 points up to 20 ms. A time of 19.95 ms
    // lies between 1.99 and 2.00 and is interpolated to 1.995. Beyond the last point the curve's
    // end value of 2.0 is held, so 25 ms does not read past the array.
    for (int i = 0; i <= 200; ++i) curve[i] = static_cast<float>(i * 0.01);
    *rig.tree.display.gasInjTime.value() = 19950;   // halfway between points 199 and 200
    Snapshot s = sample();
    EXPECT_NEAR(s.offsetTime, 1.995, 1e-6);
    EXPECT_NEAR(s.gasTime, 19.95 - 1.995, 1e-5);
    *rig.tree.display.gasInjTime.value() = 25000;
    EXPECT_FLOAT_EQ(sample().offsetTime, 2.0f);
    *rig.tree.display.gasInjTime.value() = 0;
    EXPECT_FLOAT_EQ(sample().offsetTime, 0.0f);
    *rig.tree.display.accuVoltage.value() = 120;   // 12.0 V adds 0.1 ms with voltCoef 0.5
    EXPECT_NEAR(sample(0, 0, true, 0.5f).offsetTime, 0.1, 1e-6);
    *rig.tree.display.accuVoltage.value() = 150;
    // At 15.0 V the voltage term must not pull the offset below zero, so it stays at 0 where the
    // curve is 0.
    EXPECT_FLOAT_EQ(sample(0, 0, true, 0.5f).offsetTime, 0.0f);
}

TEST_F(BehemothDrive, TheLambdaStateByTheProbeType) {
    struct Case {
        unsigned type, raw;
        int state;
        float volts;
    };
    // The raw value counts 51 to the volt, so 20 is about 0.39 V. Types 5 and 6 report neither
    // state nor voltage, even at a raw value that gives type 3 a state of 1.
    for (const Case& c : {Case{3, 51, 1, 1.0f}, Case{0, 20, -1, 20 / 51.0f}, Case{5, 51, 0, 0.0f},
                          Case{6, 51, 0, 0.0f}}) {
        *rig.tree.config.lambdaSensor.type.value() = c.type;
        *rig.tree.display.lambda.value() = c.raw;
        const Snapshot s = sample();
        EXPECT_EQ(s.lambdaState, c.state) << c.type;
        EXPECT_FLOAT_EQ(s.lambdaVolts, c.volts) << c.type;
    }
    Calib& c = rig.make();
    rig.view.useLambda = 1;
    *rig.tree.config.lambdaSensor.type.value() = 0;
    // The raw value is still 51 from the table's last row. With useLambda at 1 takeSnapshot clears
    // the state to 0 but keeps the 1.0 V.
    const Snapshot s = *c.takeSnapshot();
    EXPECT_EQ(s.lambdaState, 0);
    EXPECT_FLOAT_EQ(s.lambdaVolts, 1.0f);
    const Snapshot* newest = c.takeSnapshot();
    // takeSnapshot returns a pointer to the stored sample itself, and index 0 is the newest one.
    EXPECT_EQ(newest, c.snapshots.get(0));
}

TEST_F(BehemothDrive, TheStartShiftsTheRailsCurveByTheNominalPressure) {
    struct Case {
        const char* what;
        unsigned rail, revision, pgNom, firmware, fuel;
        float base;
        sObdDriveRig<Calib>::sAsked asked;
        bool volt;
        float value;
    };
    // At 1.5 bar rail 3 moves up by 0.171429, which is 4/7 of its pressCoef of 0.3; at 2.0 bar the
    // shift stops at the whole 0.3. Downwards it stops at -0.128571. Zero pressure and 3.0 bar
    // leave the curve alone, as do rails 0 and 9, which also go without voltage correction. A
    // revision that is not accepted is looked up as 0.
    const Case cases[] = {
        {"rail 3 at 1.5 bar", 3, 0, 150, 1220000, 0, -2.7f, {3, 0, 0}, true, -2.528571f},
        {"rail 3 at 2.0 bar: the shift is capped", 3, 0, 200, 1220000, 0, -2.7f, {3, 0, 0}, true, -2.4f},
        {"rail 3 at 2.99 bar", 3, 0, 299, 1220000, 0, -2.7f, {3, 0, 0}, true, -2.4f},
        {"rail 3 at 0.6 bar: the shift is raised", 3, 0, 60, 1220000, 0, -2.7f, {3, 0, 0}, true, -2.828571f},
        {"rail 3 at 3.0 bar: no shift", 3, 0, 300, 1220000, 0, -2.7f, {3, 0, 0}, true, -2.7f},
        {"no pressure: 0.5 bar, no shift", 3, 0, 0, 1220000, 0, -2.7f, {3, 0, 0}, true, -2.7f},
        {"rail 2 CNG at 1.5 bar", 2, 0, 150, 1220000, 1, 0.0f, {2, 1, 0}, true, 0.2857143f},
        {"fuel type 5 is CNG", 2, 0, 150, 1220000, 5, 0.0f, {2, 1, 0}, true, 0.2857143f},
        {"revision 3 before 1101336 is 0", 3, 3, 150, 1101335, 0, -2.7f, {3, 0, 0}, true, -2.528571f},
        {"revision 3 from 1101336", 3, 3, 150, 1101336, 0, -2.7f, {3, 0, 3}, true, -2.528571f},
        {"revision 7 is 0", 3, 7, 150, 1200000, 0, -2.7f, {3, 0, 0}, true, -2.528571f},
        {"rail 9 takes rail 1's curve, no shift", 9, 2, 150, 1220000, 0, 0.4f, {1, 0, 0}, false, 0.4f},
        {"rail 0, no shift", 0, 0, 150, 1220000, 0, 0.1f, {0, 0, 0}, false, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFirmware(rig.tree, c.firmware);
        *rig.tree.config.injector.type.value() = c.rail;
        *rig.tree.config.injector.rev.value() = c.revision;
        *rig.tree.config.engine.pgNom.value() = c.pgNom;
        *rig.tree.config.injector.fuelType.value() = c.fuel;
        // A flat base curve makes the shift readable at any point, so checking the first and last
        // entries shows that both ends moved by the same amount.
        rig.curve.fill(c.base);
        Calib& calib = rig.started();
        EXPECT_EQ(rig.asked.rail, c.asked.rail);
        EXPECT_EQ(rig.asked.fuelRow, c.asked.fuelRow);
        EXPECT_EQ(rig.asked.revision, c.asked.revision);
        EXPECT_EQ(calib.voltCorrection, c.volt);
        EXPECT_NEAR(calib.offsetCurve[0], c.value, 2e-6);
        EXPECT_NEAR(calib.offsetCurve[200], c.value, 2e-6);
    }
    // The table's last row left rail 0 selected, which has no voltage coefficient. Starting again
    // on rail 3 must set the coefficients anew.
    EXPECT_FLOAT_EQ(rig.calib->voltCoef, 0.0f);
    *rig.tree.config.injector.type.value() = 3;
    rig.started();
    EXPECT_FLOAT_EQ(rig.calib->voltCoef, 0.2f);
    EXPECT_FLOAT_EQ(rig.calib->pressCoef, 0.3f);
}

TEST_F(BehemothDrive, StartResetsTheChartsLabelsAndBins) {
    // A leftover value in the strip shows that start really clears the chart.
    rig.view.strips[0][3].y = 7;
    Calib& c = rig.started();
    EXPECT_EQ(rig.view.strips[0].size(), 150u);
    EXPECT_EQ(rig.view.strips[0][3].y, 0.0);
    EXPECT_EQ(rig.view.labels[eDriveLabel::CurrentKLL], "1,000");
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "0");
    EXPECT_FLOAT_EQ(c.k, 1.0f);
    // 300 is the count from which a half-cycle is no longer evaluated. Starting there keeps the
    // first reversal, whose half-cycle began before the start, from yielding a point.
    EXPECT_EQ(c.sinceSwitch, 300);
    EXPECT_EQ(c.trimDirection, 0);
    EXPECT_EQ(rig.view.count("paint"), 0);   // no drawing without debugView
}

TEST_F(BehemothDrive, AHalfCyclePassesOnlyWhenEverySampleIsPlausibleAndSteady) {
    struct Case {
        const char* what;
        std::function<void(std::vector<Snapshot>&)> change;
        bool passes;
    };
    const Case cases[] = {
        {"a good half-cycle", [](auto&) {}, true},
        {"petrol 15.0 ms", [](auto& v) { for (auto& s : v) s.petTime = 15.0f; }, true},
        {"one sample at petrol 15.001 ms", [](auto& v) { v[0].petTime = 15.001f; }, false},
        {"a short trim of 0.5", [](auto& v) { v[1].shortTrim = 0.5f; }, true},
        {"a short trim of 0.51", [](auto& v) { v[1].shortTrim = 0.51f; }, false},
        {"a long trim of -0.51", [](auto& v) { v[1].longTrim = -0.51f; }, false},
        {"a trim that is not a number", [](auto& v) { v[1].shortTrim = std::nanf(""); }, false},
        {"no gas in one sample", [](auto& v) { v[2].gasTime = 0; }, false},
        {"petrol times 4.5 and 5.5: exactly 10 %",
         [](auto& v) {
             // The mean is 5.0 ms and each sample lies 0.5 ms from it, exactly 10 %, which still
             // passes. The next case moves both to 0.51 ms and is refused.
             v.resize(2);
             v[0].petTime = 4.5f;
             v[1].petTime = 5.5f;
         },
         true},
        {"petrol times 4.49 and 5.51",
         [](auto& v) {
             v.resize(2);
             v[0].petTime = 4.49f;
             v[1].petTime = 5.51f;
         },
         false},
        {"rpm 399.9", [](auto& v) { for (auto& s : v) s.rpm = 399.9f; }, false},
        {"rpm 400", [](auto& v) { for (auto& s : v) s.rpm = 400.0f; }, true},
        {"petrol 2 ms", [](auto& v) { for (auto& s : v) s.petTime = 2.0f; }, false},
        {"gas 1 ms", [](auto& v) { for (auto& s : v) s.gasTime = 1.0f; }, false},
        {"no gas pressure", [](auto& v) { for (auto& s : v) s.gasPress = 0; }, false},
        {"every lambda state against the new direction", [](auto& v) { for (auto& s : v) s.lambdaState = -1; },
         false},
        {"no samples", [](auto& v) { v.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets new copies, so a change cannot leak into the next. The 1 passed below is
        // the new trim direction, which samples with lambda state -1 all contradict.
        std::vector<Snapshot> v(4, goodSample());
        c.change(v);
        Point p;
        EXPECT_EQ(behemothHalfCyclePoint(v, 1, p), c.passes);
    }
}

TEST_F(BehemothDrive, APointTakesTheTrimsOffThePetrolTimeAndNormalisesTheGasTime) {
    struct Case {
        const char* what;
        float shortTrim, longTrim, pet, gas, press, psi;
        float petBase, gasNorm;
    };
    // The petrol time is divided by one plus the sum of the trims: 6 / 1.5 = 4. Multiplying by 1 -
    // 0.5 would give 3. The gas time scales with pressure over 2.0 bar and is divided by the
    // pressure factor: 4 x 1.0 / 2.0 = 2 and 4 / 1.25 = 3.2.
    const Case cases[] = {
        {"trims 0.25 + 0.25", 0.25f, 0.25f, 6.0f, 4.0f, 2.0f, 1.0f, 4.0f, 4.0f},
        {"1.0 bar doubles g", 0, 0, 6.0f, 4.0f, 1.0f, 1.0f, 6.0f, 2.0f},
        {"psi 1.25", 0, 0, 6.0f, 4.0f, 2.0f, 1.25f, 6.0f, 3.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Snapshot> v(3, goodSample());
        for (auto& s : v) {
            s.shortTrim = c.shortTrim;
            s.longTrim = c.longTrim;
            s.petTime = c.pet;
            s.gasTime = c.gas;
            s.gasPress = c.press;
            s.psiFactor = c.psi;
        }
        Point p;
        ASSERT_TRUE(behemothHalfCyclePoint(v, 1, p));
        EXPECT_FLOAT_EQ(p.petBase, c.petBase);
        EXPECT_NEAR(p.gasNorm, c.gasNorm, 1e-5);
        EXPECT_EQ(p.rpm, 2500);
    }
}

TEST_F(BehemothDrive, WithoutTheLongTermTrimATickDoesNothing) {
    Calib& c = rig.started();
    rig.ecu.setHasLongTrim(false);
    rig.trims(4, 0);
    rig.tick();
    EXPECT_EQ(c.snapshots.count(), 0);
    // The counter has to stand still too: a tick without the long-term trim takes no sample and
    // leaves both the count and the chart as start set them.
    EXPECT_EQ(c.sinceSwitch, 300);
    EXPECT_EQ(rig.view.strips[0].back().y, 0.0);
    rig.ecu.setHasLongTrim(true);
    rig.tick();
    EXPECT_EQ(c.snapshots.count(), 1);
    EXPECT_NEAR(rig.view.strips[0].back().y, 4.0, 1e-4);
}

TEST_F(BehemothDrive, AReversal299SamplesOnIsEvaluatedAnd300IsNot) {
    Calib& c = rig.started();
    *rig.tree.display.petInjTime.value() = 5000;
    *rig.tree.display.gasInjTime.value() = 6000;
    rig.trims(-1, 0);
    rig.tick();   // the first sample: nothing to compare with
    EXPECT_EQ(c.trimDirection, 0);
    rig.trims(1, 0);
    rig.tick();   // the first reversal: never evaluated
    EXPECT_EQ(c.trimDirection, 1);
    EXPECT_TRUE(c.points.empty());
    rig.trims(2, 0);
    // The first of these ticks rises in the same direction and the rest are level. An unchanged
    // trim is not a reversal, so the count runs on from 0 to 298 and the next tick, which falls,
    // is number 299.
    for (int i = 0; i < 298; ++i) rig.tick();
    EXPECT_EQ(c.sinceSwitch, 298);
    rig.trims(1, 0);
    rig.tick();
    EXPECT_EQ(c.points.size(), 1u);
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "1");
    EXPECT_EQ(rig.view.labels[eDriveLabel::CurrentKLL], "1,00000");
    EXPECT_EQ(rig.view.labels[eDriveLabel::TauLL], "0,00000");
    rig.trims(0, 0);
    // One more tick than before: the reversal that follows is number 300 and adds no point. It
    // still turns the direction and sets the count back to 0, so the next half-cycle starts
    // afresh.
    for (int i = 0; i < 299; ++i) rig.tick();
    rig.trims(1, 0);
    rig.tick();
    EXPECT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.sinceSwitch, 0);
}

TEST_F(BehemothDrive, PointsFillTheBinsByPetBaseAndTheBarsShowThem) {
    Calib& c = rig.started();
    Point p;
    p.petBase = 7.9f;
    p.gasNorm = 8;
    c.addPoint(p);
    EXPECT_EQ(c.binCounts[7], 1.0f);
    // The point is kept in the list but belongs to no bin, as the last bin ends below 15. The list
    // and the bin total may therefore differ.
    p.petBase = 15.0f;   // would be a sixteenth bin
    c.addPoint(p);
    EXPECT_EQ(c.points.size(), 2u);
    float total = 0;
    for (float n : c.binCounts) total += n;
    EXPECT_EQ(total, 1.0f);

    // These counts are set by hand, without points behind them, to reach a half-full and an
    // overfull bar.
    c.binCounts[4] = 10;
    c.binCounts[9] = 34;
    *rig.tree.display.petInjTime.value() = 3000;   // bin 2
    *rig.tree.display.gasInjTime.value() = 6000;
    // The first tick has nothing to compare with, the rise to 1 is the unevaluated first reversal,
    // and the fall from 2 to 1 closes a half-cycle. Its positive trims bring 3.0 ms to just under
    // 3, hence bin 2.
    for (float t : {0.f, 1.f, 2.f, 1.f}) {
        rig.trims(t, 0);
        rig.tick();
    }
    ASSERT_EQ(c.points.size(), 3u);
    const auto& bars = rig.view.bars;
    // Ten points give half the full height of 200 and fade red and blue to 127. At 34 the bar is
    // held at full height and pure green.
    EXPECT_EQ(bars[4].colour, 127 | 255 << 8 | 127 << 16);
    EXPECT_EQ(bars[4].height, 100);
    EXPECT_EQ(bars[9].colour, 0x00FF00);
    EXPECT_EQ(bars[9].height, 200);
    EXPECT_EQ(bars[9].top, 10);
    // The label adds up the bins, 1 + 10 + 34 + 1 = 46, although the list holds only three points.
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "46");
}

TEST_F(BehemothDrive, FewerThan50PointsWriteNothing) {
    *rig.tree.calib.autoCalib.k.value() = 1234;
    *rig.tree.calib.autoCalib.kB.value() = 77;
    *rig.tree.calib.autoCalib.tau.value() = -120;
    // 90 differs from the 100 that a successful fit writes into every cell, so a reset of the map
    // would show.
    rig.tree.calib.userMap.value()[3][2] = 90;
    settle(rig.tree);
    Calib& c = rig.started();
    fillBins(c, {3, 5, 7, 9, 11, 12, 13}, 7, 1.2, 0.02, 0.3);   // 49 points
    c.stop();
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(*rig.tree.calib.autoCalib.kB.value(), 77);
    EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), -120);
    EXPECT_EQ(rig.tree.calib.userMap.value()[3][2], 90);
    EXPECT_TRUE(writeRequested(rig.tree).empty());
    EXPECT_FALSE(c.isDone());
}

TEST_F(BehemothDrive, TheFitTakesTheQuadraticFormOnlyForDenseBins) {
    struct Case {
        std::vector<int> bins;
        bool quadratic;
    };
    // Two bins with one gap between them still allow the curve, two gaps do not, and a single bin
    // cannot fix two unknowns. Bins 0 to 2 are refused although they adjoin.
    for (const Case& q : {Case{{2, 4}, true}, Case{{2, 5}, false}, Case{{6}, false}, Case{{1, 2, 3}, true}, Case{{0, 1, 2}, false}}) {
        Calib& c = rig.started();
        fillBins(c, q.bins, 1, 1.2, 0.02, 0);
        float lowest = 20, highest = 0;
        for (int b : q.bins) {
            lowest = std::min<float>(lowest, b + 1);
            highest = std::max<float>(highest, b + 1);
        }
        float k = 0, kB = 0;
        // The bounds are bin numbers plus one, as stop would count them from 1 to 15.
        c.fitBins(k, kB, 0.0f, lowest, highest);
        if (q.quadratic) {
            EXPECT_NEAR(k, 1.2, 1e-4) << q.bins.size();
            EXPECT_NEAR(kB, 0.02, 1e-5) << q.bins.size();
        } else {
            EXPECT_EQ(kB, 0.0f) << q.bins.back();
            // With kB forced to 0 the slope has to absorb the curvature. For bin 6 alone, x = 6.5
            // gives 1.2 x (1 + 0.02 x 6.5) = 1.356.
            EXPECT_GT(k, 1.2f) << q.bins.back();   // the straight line through the origin
        }
    }
}

TEST_F(BehemothDrive, TheWinningTrialGivesHalfItsOffsetAsTau) {
    struct Case {
        int trial;
        int tauRaw;
    };
    // Trial n tests the offset 0.01 x n - 1, and half of it is written in thousandths: trial 130
    // is 0.3, so 150. Trial 37 is -0.63, half of which is -0.315, yet -314 is written because the
    // fraction is cut off and not rounded. Sixty points clear the minimum of 50.
    for (const Case& w : {Case{37, -314}, Case{100, 0}, Case{200, 500}, Case{130, 150}}) {
        SCOPED_TRACE(w.trial);
        Calib& c = rig.started();
        const double offset = 2 * w.trial * 0.005 - 1;
        fillBins(c, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6, 1.2, 0.0, offset);
        c.stop();
        EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), w.tauRaw);
        EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1200, 1);
        EXPECT_EQ(*rig.tree.calib.autoCalib.kB.value(), 0);
    }
}

TEST_F(BehemothDrive, AKBAboveTheLimitIsHeldAtItAndWrittenAs599) {
    Calib& c = rig.started();
    fillBins(c, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 1.0, 0.1, 0.0);
    float k = 0, kB = 0;
    c.fitBins(k, kB, 0.0f, 4, 13);
    EXPECT_EQ(kB, 0.06f);
    // Once kB is held below the true 0.1, k has to rise above 1.0 to make up for the missing
    // curvature.
    EXPECT_GT(k, 1.0f);
    rig.view.SetKB(kB);   // the product in double: 599.99999 truncated
    EXPECT_EQ(*rig.tree.calib.autoCalib.kB.value(), 599);
}

TEST_F(BehemothDrive, AFitWritesKKBTauAndResetsTheUserMap) {
    rig.tree.calib.userMap.value()[3][2] = 90;
    rig.tree.calib.userMap.value()[14][5] = 130;
    settle(rig.tree);
    Calib& c = rig.started();
    fillBins(c, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6, 1.2, 0.02, 0.3);
    c.stop();
    EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1200, 1);
    EXPECT_NEAR(*rig.tree.calib.autoCalib.kB.value(), 200, 1);
    EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), 150);
    // The old corrections belong to the old k and kB, so the whole map goes back to 100, not only
    // the two cells changed above.
    for (int r = 0; r < 15; ++r) {
        for (int col = 0; col < 6; ++col) EXPECT_EQ(rig.tree.calib.userMap.value()[r][col], 100) << r << "," << col;
    }
    EXPECT_EQ(rig.tree.calib.userMap.getWriteRequest(), 1);
    EXPECT_FALSE(c.isDone());
}

TEST(DriveCalibFactory, MakesTheFirstAndCurrentGenerationOnTheGlobals) {
    // The view is declared first and so destroyed last, after both calibrations made with it.
    cDriveCalibViewRecorder view;
    const std::unique_ptr<cDriveCalib> obsolete = makeDriveCalib(eDriveCalibKind::obsolete, view);
    const std::unique_ptr<cDriveCalib> behemoth = makeDriveCalib(eDriveCalibKind::behemoth, view);
    EXPECT_NE(dynamic_cast<cObsoleteDriveCalib*>(obsolete.get()), nullptr);
    EXPECT_NE(dynamic_cast<cBehemothDriveCalib*>(behemoth.get()), nullptr);
}

TEST_F(BehemothDrive, WithDebugViewAPointIsMarkedOnTheGridAndShown) {
    Calib& c = rig.started();
    rig.view.events.clear();
    c.markPoint(0, 0);
    c.redrawChart();
    EXPECT_TRUE(rig.view.events.empty());   // nothing without debugView
    rig.view.debug = true;
    rig.view.events.clear();
    c.markPoint(0, 0);
    c.markPoint(16, 16);
    // The grid spans 16 units over 241 pixels with y pointing up, so (0, 0) is centred on pixel
    // (0, 241) and (16, 16) on (241, 0). Each mark reaches 2 pixels to either side, and only that
    // rectangle is shown again.
    EXPECT_EQ(rig.view.events, (std::vector<std::string>{"grid rect -2,239,2,243 65280", "show -2,239,2,243",
                                                         "grid rect 239,-2,243,2 65280", "show 239,-2,243,2"}));
    rig.view.events.clear();
    c.redrawChart();
    EXPECT_EQ(rig.view.events, (std::vector<std::string>{"grid to chart", "paint"}));
}
