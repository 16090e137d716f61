// The first-generation drive calibration: its sample, the stretch between
// two reversals of the short-term trim, the bins, the grid fit of k and
// bMax with its write-back, and a whole synthetic drive.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "obd_drive_rig.h"

namespace {

using ObsoleteCalib = cObsoleteDriveCalib;
using ObsoleteSnapshot = ObsoleteCalib::sSnapshot;
using ObsoletePoint = ObsoleteCalib::sCDPoint;

// A steady, plausible sample at 1.0 bar.
ObsoleteSnapshot goodObsoleteSample() {
    ObsoleteSnapshot s;
    s.petTime = 5.0f;
    s.gasTime = 6.0f;
    s.shortTrim = 0.01f;
    s.longTrim = 0.02f;
    s.trimSum = 0.03f;
    s.reducerTemp = 60;
    s.gasPress = 1.0f;
    s.rpm = 2500;
    return s;
}

class ObsoleteDrive : public ::testing::Test {
protected:
    // The settings are in stored units: gas pressure 100 with sensor type 1 is sampled as 1.0 bar,
    // and bMax 30000 stands for 30.0. The members are built before this body runs, so the rig's
    // tree exists here, and the tests create the calibration later, on top of these values.
    ObsoleteDrive() {
        *rig.tree.config.engine.pgNom.value() = 100;
        *rig.tree.config.engine.pdMax.value() = 800;
        *rig.tree.config.pressSensor.sensorType.value() = 1;
        *rig.tree.display.gasPress.value() = 100;
        *rig.tree.calib.autoCalib.bMax.value() = 30000;
    }

    // A point of the model with K and bMax at the nominal pressure.
    static ObsoletePoint modelPoint(float pet, double k, double bMax, int rpm = 2500) {
        // The model works on times less a 0.3 ms offset, which is taken off the petrol time here
        // and put back on the gas time below.
        const double m = pet - 0.3;
        // The two weights add up to 1, so at m equal to bMax the gas time is exactly k times m.
        // Below bMax the divisor is under 1 and the gas time is longer. For pet 4.0, k 1.1 and
        // bMax 30: m is 3.7, the divisor 0.7078, g about 5.75 and the gas time about 6.05 ms.
        const double g = k * m / (m / bMax * (0.6 / 1.8) + 1.2 / 1.8);
        return ObsoletePoint{pet, static_cast<float>(g + 0.3), 1.0f, rpm};
    }

    // 10901 is the lowest firmware number here at which a start switches the algorithm; the tests
    // for 10900 and 10899 set their own.
    sObdDriveRig<ObsoleteCalib> rig{10901};
};

}  // namespace

TEST_F(ObsoleteDrive, TheSampleScalesTheStoredPercentAndReadsThePressureAndLambda) {
    ObsoleteCalib& c = rig.make();
    *rig.tree.display.petInjTime.value() = 4321;
    *rig.tree.display.gasInjTime.value() = 5432;
    *rig.tree.display.reducerTemp.value() = -5;
    rig.trims(26, -3);
    ObsoleteSnapshot s = *c.takeSnapshot();
    EXPECT_FLOAT_EQ(s.petTime, 4.321f);
    EXPECT_FLOAT_EQ(s.gasTime, 5.432f);
    EXPECT_FLOAT_EQ(s.shortTrim, 0.26f);   // percent in the store, a fraction here
    EXPECT_FLOAT_EQ(s.longTrim, -0.03f);
    EXPECT_FLOAT_EQ(s.trimSum, 0.23f);
    EXPECT_EQ(s.reducerTemp, -5.0f);
    EXPECT_FLOAT_EQ(s.gasPress, 1.0f);
    *rig.tree.config.pressSensor.sensorType.value() = 3;
    // The stored pressure is still 100, which was 1.0 bar with type 1, so the sensor type alone
    // makes the difference.
    EXPECT_FLOAT_EQ(c.takeSnapshot()->gasPress, 2.0f);   // type 3 counts double

    struct Case {
        unsigned type, raw;
        int state;
        float volts;
    };
    // The raw value is divided by 51 to get volts. The switching point depends on the type: type 0
    // turns between 0.39 and 0.59 V, type 4 between 1.20 and 1.37 V. Types 5 and 6 give neither a
    // state nor a voltage, whatever the raw value.
    const Case cases[] = {{0, 20, -1, 20 / 51.0f}, {0, 30, 1, 30 / 51.0f}, {3, 51, 1, 1.0f},
                          {4, 61, -1, 61 / 51.0f}, {4, 70, 1, 70 / 51.0f}, {5, 200, 0, 0.0f},        {6, 100, 0, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        *rig.tree.config.lambdaSensor.type.value() = k.type;
        *rig.tree.display.lambda.value() = k.raw;
        s = *c.takeSnapshot();
        EXPECT_EQ(s.lambdaState, k.state);
        EXPECT_FLOAT_EQ(s.lambdaVolts, k.volts);
    }
    rig.view.useLambda = 1;   // "Don't use"
    *rig.tree.config.lambdaSensor.type.value() = 0;
    // The raw value is still 100 from the last case, well above the 30 that gave state 1 with type
    // 0, so the 0 comes from the view's setting.
    EXPECT_EQ(c.takeSnapshot()->lambdaState, 0);
}

TEST_F(ObsoleteDrive, AStretchPassesOnlyWhenEverySampleIsPlausibleAndSteady) {
    struct Case {
        const char* what;
        // Changes a fresh copy of four good samples, so a case names just what it spoils and
        // leaves nothing behind for the next one.
        std::function<void(std::vector<ObsoleteSnapshot>&)> change;
        bool passes;
    };
    const Case cases[] = {
        {"a good stretch", [](auto&) {}, true},
        {"one sample 0.41 bar from pgNom", [](auto& v) { v[1].gasPress = 1.41f; }, false},
        {"one sample 0.4 bar from pgNom", [](auto& v) { v[1].gasPress = 1.4f; }, true},
        {"one sample below 0.75 bar", [](auto& v) { v[2].gasPress = 0.74f; }, false},
        {"a short trim of 26 %", [](auto& v) { v[0].shortTrim = 0.26f; }, false},
        {"a short trim of 25 %", [](auto& v) { v[0].shortTrim = 0.25f; }, true},
        {"a long trim of 51 %", [](auto& v) { v[0].longTrim = 0.51f; }, false},
        {"petrol 15.001 ms", [](auto& v) { v[0].petTime = 15.001f; }, false},
        {"no gas", [](auto& v) { v[3].gasTime = 0; }, false},
        {"petrol times 4.5 and 5.5: exactly 10 %",
         [](auto& v) {
             // The mean is 5.0 ms and both samples lie 0.5 ms from it, which is exactly 10 %: the
             // limit itself still passes.
             v.resize(2);
             v[0].petTime = 4.5f;
             v[1].petTime = 5.5f;
         },
         true},
        {"petrol times 4.49 and 5.51",
         [](auto& v) {
             // Same mean of 5.0 ms, but now 0.51 ms or 10.2 % away, just past the limit.
             v.resize(2);
             v[0].petTime = 4.49f;
             v[1].petTime = 5.51f;
         },
         false},
        {"rpm 399", [](auto& v) { for (auto& s : v) s.rpm = 399; }, false},
        {"rpm 400", [](auto& v) { for (auto& s : v) s.rpm = 400; }, true},
        {"every lambda state against the new direction",
         [](auto& v) { for (auto& s : v) s.lambdaState = -1; }, false},
        {"one lambda state with the new direction",
         [](auto& v) {
             for (auto& s : v) s.lambdaState = -1;
             // One sample that agrees with the new direction is enough; the stretch fails when all
             // of them point the other way.
             v[3].lambdaState = 1;
         },
         true},
        {"no samples", [](auto& v) { v.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ObsoleteSnapshot> v(4, goodObsoleteSample());
        c.change(v);
        ObsoletePoint p;
        // The arguments after the samples are the nominal pressure in bar, from which the 0.4 bar
        // band is measured, and the new trim direction, with which the lambda states are compared.
        EXPECT_EQ(obsoleteStretchPoint(v, 1.0f, 1, p), c.passes);
    }
}

TEST_F(ObsoleteDrive, APointCorrectsThePetrolTimeByTheTrimsAndTheGasTimeTo60Degrees) {
    std::vector<ObsoleteSnapshot> v(2, goodObsoleteSample());
    v[0].shortTrim = 0.2f;
    v[1].shortTrim = 0.0f;
    // trimSum keeps the 0.03 of the good sample, so the expected 5.0 ms also shows that the trims
    // are averaged from shortTrim and longTrim; 0.03 would give about 5.83 ms.
    v[0].longTrim = v[1].longTrim = 0.1f;   // mean trims 0.1 + 0.1
    v[0].petTime = v[1].petTime = 6.0f;
    v[0].reducerTemp = v[1].reducerTemp = 20;
    v[0].rpm = 2000;
    v[1].rpm = 2001;
    ObsoletePoint p;
    ASSERT_TRUE(obsoleteStretchPoint(v, 1.0f, 1, p));
    // 6.0 ms divided by 1 + 0.2.
    EXPECT_FLOAT_EQ(p.petTime, 5.0f);
    // The gas time scales with the square root of the absolute temperatures, 333.15 K being 60
    // degrees and 293.15 K the 20 degrees of the samples. The 0.3 ms offset is left out of the
    // scaling: 5.7 times 1.066 plus 0.3 is about 6.376 ms.
    EXPECT_NEAR(p.gasTime, (6.0 - 0.3) * std::sqrt(333.15 / 293.15) + 0.3, 1e-5);
    EXPECT_FLOAT_EQ(p.press, 1.0f);
    EXPECT_EQ(p.rpm, 2000);   // 2000.5 truncated
}

TEST_F(ObsoleteDrive, WithoutALinkOrATrimATickLeavesNoTrace) {
    rig.started();
    for (int missing = 0; missing < 3; ++missing) {
        // Puts back what the previous pass took away, so exactly one thing is missing at a time.
        rig.link(true);
        if (missing == 0) rig.ecu.setConnected(false);
        if (missing == 1) rig.ecu.setHasShortTrim(false);
        if (missing == 2) rig.ecu.setHasLongTrim(false);
        rig.trims(3, 0);
        rig.tick();
        EXPECT_EQ(rig.calib->snapshots.count(), 0) << missing;
        // The trim is set to 3 before the tick, so a trace that took it anyway would end in 3
        // instead of 0.
        EXPECT_EQ(rig.view.strips[0].back().y, 0.0) << missing;
    }
    rig.link(true);
    rig.tick();
    EXPECT_EQ(rig.calib->snapshots.count(), 1);
    EXPECT_NEAR(rig.view.strips[0].back().y, 3.0, 1e-4);   // the trim trace in percent
    EXPECT_EQ(rig.view.strips[0].size(), 150u);
}

TEST_F(ObsoleteDrive, OnlyAReversalFewerThan300SamplesAfterTheLastGivesAPoint) {
    ObsoleteCalib& c = rig.started();
    *rig.tree.display.petInjTime.value() = 5000;
    *rig.tree.display.gasInjTime.value() = 6000;
    // The first sample has nothing before it: no reversal however the trims stand.
    rig.trims(-1, 0);
    rig.tick();
    EXPECT_EQ(c.trimDirection, 0);
    // 301 is already beyond the limit of 300, which is what keeps the first reversal below from
    // being evaluated.
    EXPECT_EQ(c.samplesSinceReversal, 301);
    // The first reversal is never evaluated, however good its samples.
    rig.trims(1, 0);
    rig.tick();
    EXPECT_EQ(c.trimDirection, 1);
    EXPECT_EQ(c.samplesSinceReversal, 0);
    EXPECT_TRUE(c.points.empty());
    // Constant trims and a trim that keeps rising flag nothing.
    rig.trims(2, 0);
    for (int i = 0; i < 3; ++i) rig.tick();
    EXPECT_EQ(c.trimDirection, 1);
    EXPECT_EQ(c.samplesSinceReversal, 3);
    rig.trims(1, 0);
    rig.tick();
    // The fall from 2 to 1 turns the direction from 1 to -1. This is the second reversal, a few
    // samples after the first, so the stretch between them is evaluated.
    EXPECT_EQ(c.trimDirection, -1);
    EXPECT_EQ(c.points.size(), 1u);
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "1");

    // 299 samples since the last reversal: evaluated; 300: not.
    rig.trims(0, 0);
    // The first of these ticks falls from 1 to 0, which continues the direction -1 and is no
    // reversal. The rise after them is the 299th sample.
    for (int i = 0; i < 298; ++i) rig.tick();
    rig.trims(1, 0);
    rig.tick();
    EXPECT_EQ(c.points.size(), 2u);
    rig.trims(2, 0);
    // One tick more than before: the fall that follows is the 300th sample and comes too late for
    // a point.
    for (int i = 0; i < 299; ++i) rig.tick();
    rig.trims(1, 0);
    rig.tick();
    EXPECT_EQ(c.points.size(), 2u);
    // The count starts again at a reversal even when its stretch is not evaluated, so a long
    // stretch does not spoil the next one.
    EXPECT_EQ(c.samplesSinceReversal, 0);
}

TEST_F(ObsoleteDrive, PointsAreBinnedAboveAThousandRpmByTheirWholeMs) {
    ObsoleteCalib& c = rig.started();
    // The same two weights that modelPoint uses, so its points lie on the curve the fit looks for.
    EXPECT_FLOAT_EQ(c.coefA, float(1.2 / 1.8));
    EXPECT_FLOAT_EQ(c.coefB, float(0.6 / 1.8));
    c.addPoint(modelPoint(3.99f, 1.1, 30, 900));   // kept, not binned
    EXPECT_EQ(c.points.size(), 1u);
    for (int b : c.binCount) EXPECT_EQ(b, 0);
    c.addPoint(modelPoint(3.99f, 1.1, 30, 1001));
    c.addPoint(modelPoint(4.0f, 1.1, 30));
    // The whole part of the petrol time is the bin number: 3.99 goes to bin 3 and 4.0 to bin 4.
    EXPECT_EQ(c.binCount[3], 1);
    EXPECT_EQ(c.binCount[4], 1);
    EXPECT_FLOAT_EQ(c.binPetSum[3], 3.99f);
    c.addPoint(ObsoletePoint{0.3f, 5.0f, 1.0f, 2500});   // at 0.3 ms: ignored
    c.addPoint(ObsoletePoint{5.0f, 0.3f, 1.0f, 2500});
    // Unlike the point at 900 rpm, which is kept without a bin, a petrol or gas time of 0.3 ms
    // leaves no trace at all: nothing of it would remain above the offset.
    EXPECT_EQ(c.points.size(), 3u);
}

TEST_F(ObsoleteDrive, TheFirstFitComesWhenTheBinMeansSpanTwoMs) {
    ObsoleteCalib& c = rig.started();
    c.addPoint(modelPoint(4.0f, 1.1, 30));
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), 1000);   // one bin: no spread
    // The means of bins 4 and 5 are 1.5 ms apart, still short of the 2 ms a fit needs.
    c.addPoint(modelPoint(5.5f, 1.1, 30));
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), 1000);   // 1.5 ms
    c.addPoint(modelPoint(6.0f, 1.1, 30));
    EXPECT_NE(*rig.tree.calib.autoCalib.k.value(), 1000);   // 2.0 ms: fitted and written
    // The tree holds thousandths, cut off and not rounded: a curK of 1.0976 is stored as 1097. The
    // float is widened to double before it is multiplied; doing it in float could give a
    // neighbouring whole number.
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), static_cast<unsigned>(static_cast<double>(c.curK) * 1000.0));
    EXPECT_EQ(*rig.tree.calib.autoCalib.bMax.value(), static_cast<unsigned>(static_cast<double>(c.curBMax) * 1000.0));
    EXPECT_NEAR(c.curK, 1.1, 0.02);
}

TEST_F(ObsoleteDrive, APetrolTimeOfExactly15MsStaysOutOfTheBins) {
    ObsoleteCalib& c = rig.started();
    c.addPoint(modelPoint(15.0f, 1.1, 30));
    c.addPoint(modelPoint(14.99f, 1.1, 30));
    EXPECT_EQ(c.points.size(), 2u);
    EXPECT_EQ(c.binCount[14], 1);
    int total = 0;
    for (int b : c.binCount) total += b;
    // The sum over the bins shows that the point at 15.0 ms was not put into another bin either.
    EXPECT_EQ(total, 1);
}

TEST_F(ObsoleteDrive, TheGridKeepsTheFirstOfEqualErrorsAndThePreviousValuesWithoutAPair) {
    ObsoleteCalib& c = rig.started();
    // No binned point: every error is 0, so the lowest K and bMax win.
    c.fitGrid(0.4f, 2.0f, 5.0f, 65.0f);
    // A later pair replaces the best one only when its error is smaller, so among equal errors the
    // start of both ranges stays.
    EXPECT_FLOAT_EQ(c.curK, 0.4f);
    EXPECT_FLOAT_EQ(c.curBMax, 5.0f);
    // Errors of a million or more: no pair is taken.
    c.curK = 1.3f;
    // Neither 1.3 nor 33.0 is where the ranges start, so a grid that took its first pair would
    // show.
    c.curBMax = 33.0f;
    c.binCount[4] = 1;
    c.binPetSum[4] = 4.5f;
    // With K at most 2.0, the model's gas time for 4.5 ms petrol stays below 13 ms, so no pair
    // comes anywhere near 5000.
    c.binGasSum[4] = 5000.0f;
    c.binPressSum[4] = 1.0f;
    c.fitGrid(0.4f, 2.0f, 5.0f, 65.0f);
    EXPECT_FLOAT_EQ(c.curK, 1.3f);
    EXPECT_FLOAT_EQ(c.curBMax, 33.0f);
}

TEST_F(ObsoleteDrive, ABestKBelowHalfIsWrittenAsHalf) {
    ObsoleteCalib& c = rig.started();
    for (float pet : {3.5f, 6.5f, 9.5f}) c.addPoint(modelPoint(pet, 0.42, 30));
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), 500);
    // The limit changes curK itself too, so the value in use and the stored one agree. The model's
    // 0.42 lies inside the grid, which starts at 0.4, so it is the limit and not the range that
    // gives 0.5.
    EXPECT_FLOAT_EQ(c.curK, 0.5f);
}

TEST_F(ObsoleteDrive, BelowFirmware10900KIsWrittenAt1Over1024AndNoAlgorithmIsChosen) {
    // Replaces the fixture's 10901 before the calibration is started.
    setFirmware(rig.tree, 10899);
    *rig.tree.config.injector.typeOfAlgorithm.value() = 2;
    settle(rig.tree);
    ObsoleteCalib& c = rig.started();
    EXPECT_EQ(*rig.tree.config.injector.typeOfAlgorithm.value(), 2);
    EXPECT_TRUE(writeRequested(rig.tree).empty());
    for (float pet : {3.5f, 6.5f, 9.5f}) c.addPoint(modelPoint(pet, 1.1, 30));
    // One is 1024 here instead of 1000, so a K of 1.1 is stored as about 1126 and not 1100.
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), static_cast<unsigned>(static_cast<double>(c.curK) * 1024));
    EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1.1 * 1024, 1024 * 0.02);
}

TEST_F(ObsoleteDrive, StartChoosesTheProgramSideAlgorithmAbove10900) {
    *rig.tree.config.injector.typeOfAlgorithm.value() = 2;
    settle(rig.tree);
    rig.started();
    EXPECT_EQ(*rig.tree.config.injector.typeOfAlgorithm.value(), 3);
    EXPECT_EQ(rig.tree.config.injector.typeOfAlgorithm.getWriteRequest(), 1);
    EXPECT_EQ(rig.view.labels[eDriveLabel::CurrentKLL], "1,000");
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "0");

    // A second rig with its own tree, because the fixture's is fixed at 10901. At exactly 10900
    // the algorithm is left alone.
    sObdDriveRig<ObsoleteCalib> at10900{10900};
    *at10900.tree.config.injector.typeOfAlgorithm.value() = 2;
    at10900.started();
    EXPECT_EQ(*at10900.tree.config.injector.typeOfAlgorithm.value(), 2);
}

TEST_F(ObsoleteDrive, TheBarsShowEachBinsPoints) {
    ObsoleteCalib& c = rig.started();
    c.binCount[4] = 10;
    c.binCount[7] = 35;
    c.binCount[9] = 20;
    // One more point through a reversal shows them.
    *rig.tree.display.petInjTime.value() = 2500;
    *rig.tree.display.gasInjTime.value() = 3000;
    // The first value has no predecessor, the rise to 1 is the first reversal and is not
    // evaluated, and the fall from 2 to 1 gives the point.
    for (float t : {0.f, 1.f, 2.f, 1.f}) {
        rig.trims(t, 0);
        rig.tick();
    }
    ASSERT_EQ(c.points.size(), 1u);
    const auto& bars = rig.view.bars;
    // The colour runs from white for an empty bin to green at 20 points, with red in the lowest
    // byte. Ten points are half way: red and blue drop from 255 to 127 while green stays.
    EXPECT_EQ(bars[4].colour, 127 | 255 << 8 | 127 << 16);
    EXPECT_EQ(bars[4].height, 100);   // half of 100 + 100
    EXPECT_EQ(bars[4].top, 110 + 100 - 100);
    EXPECT_EQ(bars[7].colour, 0x00FF00);
    // 35 points look the same as 20: the height stops at 200.
    EXPECT_EQ(bars[7].height, 200);
    EXPECT_EQ(bars[9].height, 200);
    EXPECT_EQ(bars[0].colour, 0xFFFFFF);
    EXPECT_EQ(bars[0].height, 0);
    // The bars stand on a fixed base line at 210, so top and height add up to 210 in bin 4 as
    // well.
    EXPECT_EQ(bars[0].top, 210);
    // 10 + 35 + 20 set by hand plus the new point in bin 2. The label counts the binned points,
    // not the list of points, which has one entry here.
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "66");
}

TEST_F(ObsoleteDrive, ASyntheticDriveFitsKAndBMaxAfterEveryPoint) {
    // Stretches of four samples; half-cycle s gives the s-th point, at petrol
    // times b + 0.2 + 0.15 i for bins 3 to 11 (four each), with the gas time
    // of the model with K 1.1 and bMax 30 at the nominal pressure.
    const sTrimTriangle tri{2.0, 4};
    // Nine bins of four give 36 petrol times, from 3.2 to 11.65 ms.
    std::vector<float> targets;
    for (int b = 3; b <= 11; ++b) {
        for (int i = 0; i < 4; ++i) targets.push_back(static_cast<float>(b + 0.2 + 0.15 * i));
    }
    rig.stream = [&](long t) {
        rig.trims(tri.at(t), 0);
        const long s = tri.halfCycleOf(t);
        // Before the first half-cycle the first target is used, and past the end the last one, so
        // the index stays within the list.
        const float pet = targets[s < 0 ? 0 : std::min<std::size_t>(s, targets.size() - 1)];
        const ObsoletePoint p = modelPoint(pet, 1.1, 30);
        // Lengthens the petrol time by the half-cycle's mean trim, because the calibration divides
        // by it again: with a mean of 1 % the stored time is 1.01 times the target, and the point
        // comes out at the target.
        const double factor = 1.0 + (s < 0 ? 0.0 : tri.meanOf(s)) * 0.01;
        *rig.tree.display.petInjTime.value() = static_cast<unsigned short>(std::lround(pet * factor * 1000));
        *rig.tree.display.gasInjTime.value() = static_cast<unsigned short>(std::lround(p.gasTime * 1000));
    };
    ObsoleteCalib& c = rig.started();
    EXPECT_EQ(*rig.tree.config.injector.typeOfAlgorithm.value(), 3);   // at start
    std::vector<unsigned> kSeen;
    for (long s = 0; s < static_cast<long>(targets.size()); ++s) {
        while (rig.ticks <= tri.endOf(s)) rig.tick();
        // One entry a point, so kSeen[n] is the stored k after n + 1 points.
        kSeen.push_back(*rig.tree.calib.autoCalib.k.value());
    }
    ASSERT_EQ(c.points.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_NEAR(c.points[i].petTime, targets[i], 1e-3) << i;   // whole microseconds
    // The bin means span 1.925 ms after eleven points, 2.775 after thirteen.
    EXPECT_EQ(kSeen[10], 1000u);
    // The twelfth point is passed over on purpose of the numbers: it completes bin 5 at a mean of
    // 5.425 ms against 3.425 in bin 3, a span of 2.0 ms that float rounding can put on either side
    // of the limit.
    EXPECT_NE(kSeen[12], 1000u);
    // The grid tries separate steps, so the result lands close to the model's 1.1 and 30 and not
    // on them.
    EXPECT_NEAR(c.curK, 1.0976, 1e-4);
    EXPECT_NEAR(c.curBMax, 30.56, 0.01);
    EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1097, 1);
    EXPECT_NEAR(*rig.tree.calib.autoCalib.bMax.value(), 30555, 1);
    // The coarse grid alone.
    c.fitGrid(0.4f, 2.0f, 5.0f, 65.0f);
    // One pass over the full ranges ends further from 1.1 and 30 than the values reached during
    // the drive. The two errors offset each other: a smaller bMax shortens the model's gas time
    // and a larger K lengthens it again.
    EXPECT_NEAR(c.curK, 1.1273, 1e-4);
    EXPECT_NEAR(c.curBMax, 26.82, 0.01);
}

TEST_F(ObsoleteDrive, WithDebugViewThePointsTheCurveAndTheBinsAreDrawn) {
    ObsoleteCalib& c = rig.started();
    c.addPoint(modelPoint(4.0f, 1.1, 30));
    EXPECT_EQ(rig.view.count("paint"), 0);   // nothing without debugView
    rig.view.debug = true;
    rig.view.events.clear();
    c.drawPoint(8.0f, 4.0f);   // 241 x 241: 15.0625 pixels a millisecond
    // 8.0 times 15.0625 is 120.5, cut to 120 from the left; 4.0 gives 60.25, counted up from the
    // bottom at 241, so 180. The square reaches 2 pixels to each side, and 65280 is green.
    EXPECT_EQ(rig.view.events, (std::vector<std::string>{"grid rect 118,178,122,182 65280", "show 118,178,122,182"}));
    rig.view.events.clear();
    c.drawBins();
    ASSERT_EQ(rig.view.events.size(), 2u);
    EXPECT_EQ(rig.view.events[0].rfind("chart rect ", 0), 0u);
    EXPECT_NE(rig.view.events[0].find(" 16776960"), std::string::npos);   // aqua, then grey
    EXPECT_NE(rig.view.events[1].find(" 8421504"), std::string::npos);
    rig.view.events.clear();
    c.drawCurve(30.0f, drive_colour::red);
    // One line for each of 15 steps of a millisecond, the first from the bottom left corner to x =
    // 15.
    ASSERT_EQ(rig.view.events.size(), 15u);
    EXPECT_EQ(rig.view.events[0].rfind("chart line 0,241,15,", 0), 0u);
    c.drawCurve(0.0f, drive_colour::red);   // no bMax: nothing
    // The count is unchanged. bMax is a divisor in the model, so there is no curve for 0.
    EXPECT_EQ(rig.view.events.size(), 15u);
}
