// The worked numbers of the first-generation idle calibration: one sample,
// the stability and window tests, the phase ends, the drive-array
// collection, the pairing and the multiplier.

#include <cmath>
#include <vector>

#include "idle_obsolete_rig.h"

using sPoint = cObsoleteIdleCalib::sCIPoint;
using sPair = cObsoleteIdleCalib::sCIPair;

// ---------------------------------------------------------------- one sample

using IdleSample = IdleObsoleteRig;

// Trims arrive in percent and are stored as fractions, so 5 and -3 become 0.05 and -0.03 with a
// sum of 0.02. Injection times arrive in microseconds and are stored in milliseconds, 850 as 0.85.
TEST_F(IdleSample, TrimsEnterAsFractionsOnlyWithALinkAndBothTrimsValid) {
    setLive(800, 850, 900);
    setLink(true, true, 5, -3);
    const auto* s = calib->takeSnapshot();
    EXPECT_FLOAT_EQ(s->shortTrim, 0.05f);
    EXPECT_FLOAT_EQ(s->longTrim, -0.03f);
    EXPECT_FLOAT_EQ(s->trimSum, 0.02f);
    EXPECT_FLOAT_EQ(s->petMs, 0.85f);
    EXPECT_FLOAT_EQ(s->gasMs, 0.9f);
    EXPECT_EQ(s->rpm, 800.0f);

    // Losing only the long trim zeroes the short one and the sum as well: the two trims count as a
    // pair or not at all. The injection times do not depend on them.
    petEcu.setHasLongTrim(false);
    s = calib->takeSnapshot();
    EXPECT_EQ(s->shortTrim, 0.0f);
    EXPECT_EQ(s->trimSum, 0.0f);
    EXPECT_FLOAT_EQ(s->petMs, 0.85f);
    // Here both trims are valid again and only the connection is gone, which alone is enough to
    // zero them.
    setLink(false, true, 5, -3);
    EXPECT_EQ(calib->takeSnapshot()->longTrim, 0.0f);
}

// The raw pressure is in hundredths, so 100 reads 1.0. Type 3 alone doubles it to 2.0; its
// neighbours 2 and 4 are in the loop to show that the test is for equality and not for a range.
TEST_F(IdleSample, PressureDoublesForSensorType3) {
    *live.display.gasPress.value() = 100;
    for (unsigned type : {0u, 1u, 2u, 3u, 4u}) {
        *live.config.pressSensor.sensorType.value() = static_cast<unsigned char>(type);
        const auto* s = calib->takeSnapshot();
        EXPECT_FLOAT_EQ(s->gasPress, type == 3 ? 2.0f : 1.0f) << type;
        EXPECT_EQ(s->gasPressCopy, s->gasPress);
    }
}

// The expected factors equal sqrt(333.15 / (t + 273.15)), with 60 degrees as the reference where
// the factor is 1. For 20 degrees that is sqrt(333.15 / 293.15) = 1.06604. The values -128 and 127
// are the ends of the signed byte, so a reading taken as unsigned would fail here.
TEST_F(IdleSample, TemperatureFactor) {
    const struct {
        int celsius;
        float factor;
    } cases[] = {{60, 1.0f}, {20, 1.06604f}, {-128, 1.51500f}, {127, 0.91245f}};
    for (const auto& c : cases) {
        *live.display.reducerTemp.value() = static_cast<signed char>(c.celsius);
        const auto* s = calib->takeSnapshot();
        EXPECT_NEAR(s->tempFactor, c.factor, 5e-5) << c.celsius;
        EXPECT_EQ(s->reducerTemp, float(c.celsius));
    }
    *live.display.reducerTemp.value() = 60;
    EXPECT_EQ(calib->takeSnapshot()->tempFactor, 1.0f);
}

// Each row holds the last raw value on one side of the threshold and the first on the other, so a
// shift by one count fails. Types 2 and 3 use the same thresholds as 0 and 1 with the sign turned
// round.
TEST_F(IdleSample, LambdaThresholdsPerProbeType) {
    const struct {
        unsigned type, first, second;
        int atFirst, atSecond;
    } cases[] = {
        {0, 25, 26, -1, 1}, {1, 127, 128, -1, 1}, {2, 25, 26, 1, -1},
        {3, 127, 128, 1, -1}, {4, 61, 62, -1, 1},
    };
    for (const auto& c : cases) {
        *live.config.lambdaSensor.type.value() = static_cast<unsigned char>(c.type);
        *live.display.lambda.value() = static_cast<unsigned char>(c.first);
        EXPECT_EQ(calib->takeSnapshot()->lambdaState, c.atFirst) << c.type;
        *live.display.lambda.value() = static_cast<unsigned char>(c.second);
        EXPECT_EQ(calib->takeSnapshot()->lambdaState, c.atSecond) << c.type;
    }
    // A type outside 0 to 4 gives state 0 whatever the raw value, including values that lie on
    // either side of the known thresholds.
    for (unsigned type : {5u, 6u, 7u, 200u})
        for (unsigned raw : {0u, 25u, 128u, 255u}) {
            *live.config.lambdaSensor.type.value() = static_cast<unsigned char>(type);
            *live.display.lambda.value() = static_cast<unsigned char>(raw);
            EXPECT_EQ(calib->takeSnapshot()->lambdaState, 0) << type << " " << raw;
        }
}

// The returned pointer must refer to the record just taken, also after the ring has wrapped, which
// is why the speed is checked on every call and not only at the end.
TEST_F(IdleSample, TheRingKeepsTheNewest300AndEachCallReturnsItsOwnRecord) {
    for (unsigned i = 1; i <= 301; ++i) {
        setLive(i, 0);
        const auto* s = calib->takeSnapshot();
        ASSERT_EQ(s->rpm, float(i));
    }
    // The count is the total ever taken and is not capped at 300. Index 0 is the newest record, so
    // index 299 is the oldest kept: 301 - 299 = 2.
    EXPECT_EQ(calib->snapshots.count(), 301);
    EXPECT_EQ(calib->snapshots.get(299)->rpm, 2.0f);   // the first is gone
    // A sample of all zeros must still be recorded as its own; the speed 301 of the record before
    // it must not show through.
    setLive(0, 0);
    EXPECT_EQ(calib->takeSnapshot()->rpm, 0.0f);
}

// ---------------------------------------------------------------- stability and window

using IdleWindow = IdleObsoleteRig;

namespace {
// Takes one snapshot per speed in the order given, so the last element ends up as the newest
// sample. Only the speed changes; the other live values stay as they were.
void pushSpeeds(IdleObsoleteRig* rig, cDevTarvos& live, cObsoleteIdleCalib& calib, const std::vector<unsigned>& rpms) {
    (void)rig;
    for (unsigned r : rpms) {
        *live.display.rpm.value() = static_cast<unsigned short>(r);
        calib.takeSnapshot();
    }
}
}  // namespace

// Both limits are inclusive. In the first row the last speed 800 is exactly 50 from the filtered
// 850 and the spread is 850 - 750 = 100, which still counts as steady. The next two rows go just
// past one limit each: 800 - 749.9 = 50.1, and 850 - 749 = 101.
TEST_F(IdleWindow, StabilityByFilterDistanceSpreadAndZeroSpeeds) {
    const struct {
        const char* name;
        std::vector<unsigned> rpms;   // oldest first; 15 or more
        float avg;
        bool steady;
    } cases[] = {
        {"distance 50 and spread 100", {750, 850, 750, 850, 750, 850, 750, 850, 750, 850, 750, 850, 750, 850, 800}, 850, true},
        {"distance over 50", std::vector<unsigned>(15, 800), 749.9f, false},
        {"spread 101", {749, 850, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800}, 800, false},
        {"a zero among the newest 15", {800, 800, 800, 0, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800}, 800, false},
        {"a zero just older than 15", {0, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800}, 800, true},
        {"fewer than 15 pushed", std::vector<unsigned>(14, 800), 800, false},
    };
    for (const auto& c : cases) {
        // A new calibrator per row empties the ring. Without it the row with 14 samples would find
        // a fifteenth left over from the row before.
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        pushSpeeds(this, live, *calib, c.rpms);
        // The filtered speed is set by hand after the samples are in, so the distance test gets an
        // exact value that does not depend on how the filter runs.
        calib->avgRpm = c.avg;
        // Starting from 7 tells the outcomes apart: a steady check counts on to 8, an unsteady one
        // falls back to 0, and a check that did nothing would leave 7.
        calib->stableCount = 7;
        calib->checkStability();
        EXPECT_EQ(calib->stableCount, c.steady ? 8 : 0) << c.name;
    }
}

// The check has a side effect: at 300 steady samples it reports the end and also clears kCount,
// while at 299 it leaves kCount alone. Calling it is therefore not a mere query.
TEST_F(IdleWindow, EndsAtMaxSamplesClearingKCount) {
    calib->kCount = 3;
    calib->stableCount = 299;
    EXPECT_FALSE(calib->isWindowComplete());
    EXPECT_EQ(calib->kCount, 3);
    calib->stableCount = 300;
    EXPECT_TRUE(calib->isWindowComplete());
    EXPECT_EQ(calib->kCount, 0);
}

// ---------------------------------------------------------------- phase ends

class IdlePhases : public IdleObsoleteRig {
protected:
    // n equal samples of the given values.
    void fill(unsigned rpm, unsigned petUs, unsigned gasUs, unsigned char gasPress = 120) {
        setLive(rpm, petUs, gasUs);
        *live.display.gasPress.value() = gasPress;
        *live.display.reducerTemp.value() = 60;
        // Twenty samples are as many as a phase end averages, so the means come from these values
        // alone and nothing of an earlier window mixes in. The reducer at 60 degrees keeps the
        // temperature factor at 1.
        for (int i = 0; i < 20; ++i) calib->takeSnapshot();
    }
    // Runs the petrol half of a point. A gas phase end needs it first, since it works with the
    // petrol time and speed stored here.
    void petrolWindow(unsigned rpm, unsigned petUs) {
        fill(rpm, petUs, 0);
        calib->finishPetrolPhase();
    }
    unsigned k() { return *live.calib.autoCalib.k.value(); }
};

TEST_F(IdlePhases, PetrolEndMeansTextsAndTheSwitchToGas) {
    setLink(true, true, 95, 90);   // 0.95 is not believed, 0.9 is
    setLive(812, 2451);
    for (int i = 0; i < 20; ++i) calib->takeSnapshot();
    // No snapshot follows, so these values never enter the ring and the means stay at 2.451 ms and
    // 812 rpm.
    setLive(813, 2452);   // older samples beyond the 20 averaged are ignored
    calib->stableCount = 300;
    calib->finishPetrolPhase();
    EXPECT_FLOAT_EQ(calib->petMs, 2.451f);
    // The trims are judged one by one here: the short one at 0.95 is replaced by 0 while the long
    // one at 0.9 is kept.
    EXPECT_EQ(calib->petShortTrim, 0.0f);
    EXPECT_NEAR(calib->petLongTrim, 0.9f, 1e-6);
    EXPECT_EQ(calib->wantedFuel, idleFuelGas);
    EXPECT_EQ(calib->stableCount, 0);
    EXPECT_EQ(view.labels[eIdleLabel::Label_Petrol_idle_Low], "2.45 ms");
    EXPECT_EQ(view.labels[eIdleLabel::Label_RPM_Adapt], "812 rpm");
    EXPECT_TRUE(view.labelVisible[eIdleLabel::Label_Petrol_idle_Low]);
    // Counting the key shows that the visibility of this label was never set at all, which is
    // stricter than finding it false.
    EXPECT_EQ(view.labelVisible.count(eIdleLabel::Label24), 0u);
    EXPECT_EQ(view.status, "Petrol inj. time:");
    EXPECT_EQ(view.progressStartColour, idle_colour::lime);
    EXPECT_EQ(calib->markRpm, 812);
    EXPECT_TRUE(calib->marksWanted);
}

TEST_F(IdlePhases, EstimateStoredTruncatedOnlyWithinItsBounds) {
    // Without trims: V = (petMs - 0.3) * q * 1, q = 1 with pdMax + pgNom equal
    // to gasPress + M. R = (gasMs - 0.3) / V.
    // V = (2.3 - 0.3) x q = 2.0, q = 1 since gasPress + M is not above 0.
    const struct {
        unsigned gasUs;
        bool accepted;
        unsigned k;
    } cases[] = {
        {2801, true, 1250},   // R 1.2505: truncated
        {2809, true, 1254},   // R 1.2545
        {1101, true, 400},    // R 0.4005
        {1099, false, 0},     // R 0.3995
        {3899, true, 1799},
        {3901, false, 0},
    };
    for (const auto& c : cases) {
        // The new calibrator brings kCount back to 0, so an accepted estimate shows as exactly 1
        // and a rejected one as 0.
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        *live.calib.autoCalib.k.value() = 0;
        // So large a negative value drives gasPress + M below zero, which selects the fallback q =
        // 1 and leaves R to depend on the gas time alone.
        calib->pdMaxValue = -100;
        calib->pgNomValue = 1.2f;
        petrolWindow(800, 2300);
        // The gas times stand 1 us off the limits. For 1101, R = (1.101 - 0.3) / 2.0 = 0.4005 and
        // is taken; for 1099 it is 0.3995 and is refused. At the upper end 3899 gives 1.7995 and
        // 3901 gives 1.8005.
        fill(800, 2300, c.gasUs, 120);
        calib->finishGasPhase();
        EXPECT_EQ(k(), c.accepted ? c.k : 0u) << c.gasUs;
        EXPECT_EQ(calib->kCount, c.accepted ? 1 : 0) << c.gasUs;
        EXPECT_EQ(view.points.size(), 1u) << "a chart point whether accepted or not";
        // The view outlives each calibrator, so its points are cleared by hand for the next row to
        // count from none.
        view.points.clear();
        EXPECT_EQ(calib->wantedFuel, idleFuelPetrol);
    }
}

// The sum of the two trims is judged by its size, whatever its sign: 20 + 10 and -20 - 10 both
// clear the mean. Exactly 25 does not, and 95 is not believed and counts as 0.
TEST_F(IdlePhases, GasTrimsAboveAQuarterRestartTheMean) {
    const struct {
        float shortPercent, longPercent;
        bool cleared;
    } cases[] = {{20, 10, true}, {25, 0, false}, {-20, -10, true}, {95, 0, false}};
    for (const auto& c : cases) {
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        calib->pdMaxValue = 0.2f;
        calib->pgNomValue = 1.2f;
        setLink(true, true, 0, 0);
        petrolWindow(800, 2460);
        // The mean is planted after the petrol phase and before the gas phase, so a change in
        // kCount can only come from the gas side.
        calib->kCount = 4;
        calib->kAvg = 1.0f;
        setLink(true, true, c.shortPercent, c.longPercent);
        fill(800, 2460, 30000, 120);   // R far out of bounds: only the clearing shows
        calib->finishGasPhase();
        EXPECT_EQ(calib->kCount, c.cleared ? 0 : 4) << c.shortPercent << " " << c.longPercent;
    }
}

// The numbers are those of the 2801 us row above, R = 2.501 / 2.0 = 1.2505. Had the 9.0 ms of the
// gas window been used, V would be 8.7 and R about 0.29, below the lower bound, and k would stay
// 0.
TEST_F(IdlePhases, WithoutTrimsVTakesThePetrolWindowsTime) {
    calib->pdMaxValue = -100;
    calib->pgNomValue = 1.2f;
    petrolWindow(800, 2300);
    fill(800, 9000, 2801, 120);   // gas window's own petrol time ignored
    calib->finishGasPhase();
    EXPECT_EQ(k(), 1250u);
}

// The limit is exclusive: 999 is 199 away from the petrol window's 800 rpm and gives a point, 1000
// is exactly 200 away and gives none.
TEST_F(IdlePhases, SpeedsAwayFrom200OrMoreGiveNoPoint) {
    for (unsigned gasRpm : {999u, 1000u}) {
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        calib->pdMaxValue = 0.2f;
        calib->pgNomValue = 1.2f;
        petrolWindow(800, 2300);
        fill(gasRpm, 2300, 2800, 120);
        calib->finishGasPhase();
        EXPECT_EQ(view.points.size(), gasRpm == 999 ? 1u : 0u) << gasRpm;
        view.points.clear();
    }
}

TEST_F(IdlePhases, PressureOffsetAtThreeTenthsIsTwoTenths) {
    // petMs 0.3: M = 0.2 whatever pdMax.
    calib->pdMaxValue = 7.0f;
    calib->pgNomValue = 1.0f;
    petrolWindow(800, 300);
    fill(800, 300, 900, 0);   // gasPress 0: q = (7 + 1) / 0.2 = 40
    calib->finishGasPhase();
    EXPECT_NEAR(calib->gasPressFactor, 40.0f, 1e-4);
    // Below 0.3 ms V is negative without trims: no point, no estimate.
    view.points.clear();
    petrolWindow(800, 299);
    fill(800, 299, 900, 0);
    calib->finishGasPhase();
    EXPECT_TRUE(view.points.empty());
    // Nothing in this test resets k, so the 0 covers the first gas end too, where the petrol time
    // less 0.3 left practically nothing to divide by.
    EXPECT_EQ(k(), 0u);
}

// ---------------------------------------------------------------- drive arrays

class IdleArrays : public IdleObsoleteRig {
protected:
    // One slot of the drive arrays in the controller's units: petrol time and gas time in
    // microseconds, then engine speed. Zero gas time makes it a petrol point.
    struct sEntry {
        unsigned p, g, r;
    };
    // Fills all 75 slots, padding with zeros, so that nothing of an earlier load survives. The
    // padding also forms the all-zero entry that ends the collection after a shorter list.
    void load(const std::vector<sEntry>& entries) {
        for (int i = 0; i < 75; ++i) {
            const sEntry e = i < int(entries.size()) ? entries[i] : sEntry{0, 0, 0};
            live.drivePetrol.value()[i] = static_cast<unsigned short>(e.p);
            live.driveGas.value()[i] = static_cast<unsigned short>(e.g);
            live.driveRpm.value()[i] = static_cast<unsigned short>(e.r);
        }
    }
    // Zeroes k and tau first, so a 0 read afterwards means that nothing was written. The
    // evaluation is called directly, without a run being started.
    void evaluate(unsigned firmware) {
        setFirmware(firmware);
        *live.calib.autoCalib.k.value() = 0;
        *live.calib.autoCalib.tau.value() = 0;
        view.kText.clear();
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        calib->evaluateDriveArrays();
    }
    unsigned k() { return *live.calib.autoCalib.k.value(); }
    int tau() { return *live.calib.autoCalib.tau.value(); }
};

// Petrol averages 2.5 ms and gas 3.5 ms. The offset is a fifth of the petrol time, 0.5, and the
// multiplier (3.5 - 0.5) / 2.5 = 1.2. Firmware 10901 stores both times 1000, as 1200 and 500;
// 10800 stores them times 1024, as 1228 (from 1228.8) and 512. The 9.0 ms point at 1000 rpm is
// left out.
TEST_F(IdleArrays, MultiplierAndOffsetPerFirmware) {
    load({{2500, 0, 1200}, {2500, 0, 1500}, {0, 3500, 1200}, {0, 3500, 1500}, {0, 9000, 1000}});
    const struct {
        unsigned firmware;
        bool written;
        unsigned k;
        int tau;
    } cases[] = {
        {10901, true, 1200, 500}, {10800, true, 1228, 512}, {10801, false, 0, 0},
        {10850, false, 0, 0}, {10900, false, 0, 0}, {10600, true, 1228, 512}, {1099999, true, 1200, 500},
    };
    for (const auto& c : cases) {
        evaluate(c.firmware);
        // The run ends and the view returns to its idle texts in every row, also for the firmware
        // versions between 10801 and 10900 for which nothing is written.
        EXPECT_TRUE(calib->isDone());
        EXPECT_EQ(k(), c.k) << c.firmware;
        EXPECT_EQ(tau(), c.tau) << c.firmware;
        EXPECT_EQ(view.kText, c.written ? "1.20" : "") << c.firmware;
        EXPECT_EQ(view.startBrush, idle_colour::black);
        EXPECT_EQ(view.startCaption, "F7 Start");
        EXPECT_EQ(view.status, "Press Start to begin.");
    }
}

TEST_F(IdleArrays, CollectionEndsAtTheFirstAllZeroEntry) {
    // All 75 entries used when none is all zero: the last gas point decides.
    // Only the 75th entry lies above 1000 rpm.
    std::vector<sEntry> full;
    full.push_back({2500, 0, 1100});
    full.push_back({2500, 0, 1200});
    // These 72 gas points lie at 900 rpm and do not count towards the means. A loop that stopped
    // one slot early would therefore find no usable pair and leave k at 0.
    for (int i = 2; i < 74; ++i) full.push_back({0, 9000, 900});
    full.push_back({0, 3500, 1150});
    load(full);
    evaluate(10901);
    EXPECT_EQ(k(), 1200u);
    // A zero entry in the middle hides everything after it.
    load({{2500, 0, 1100}, {0, 0, 0}, {2500, 0, 1200}, {0, 3500, 1150}});
    evaluate(10901);
    // What remains before the gap is one petrol point and no gas point, which is not enough for a
    // result.
    EXPECT_EQ(k(), 0u);
    EXPECT_EQ(view.status, "Press Start to begin.");
    // First entry all zero: nothing at all.
    load({{0, 0, 0}, {2000, 0, 1100}, {2000, 0, 1200}, {0, 2400, 1150}});
    evaluate(10901);
    EXPECT_EQ(k(), 0u);
    EXPECT_TRUE(calib->isDone());
}

TEST_F(IdleArrays, CountsAndSpecialEntries) {
    // Petrol 0, gas 0 and rpm set is a petrol point of 0.0 ms: two petrol
    // points with it, and extrapolation from (0, 900)-(2.0, 1100).
    load({{0, 0, 900}, {2500, 0, 1100}, {2500, 3500, 1100}});
    // The third entry has both times set and serves as the gas point. It lies at 1100 rpm, the
    // upper end of the segment, so it pairs with 2.5 ms: (3.5 - 0.5) / 2.5 = 1.2.
    evaluate(10901);
    EXPECT_NEAR(k(), 1200u, 1);
    // Only one petrol point: no evaluation.
    load({{2000, 0, 1100}, {0, 2400, 1150}, {0, 2400, 1200}});
    evaluate(10901);
    EXPECT_EQ(k(), 0u);
    // No gas point.
    load({{2000, 0, 1100}, {2000, 0, 1200}});
    evaluate(10901);
    EXPECT_EQ(k(), 0u);
    // 65535 us is 65.535 ms.
    load({{65535, 0, 1100}, {65535, 0, 1200}, {0, 65535, 1150}});
    evaluate(10901);
    EXPECT_NEAR(k(), 984u, 1);   // offset capped at 1.0: (65.535 - 1) / 65.535
}

// The two points at 900 rpm must keep their input order, 1.0 before 3.0, since pairing at equal
// speeds depends on which points are neighbours.
TEST_F(IdleArrays, SortsAreStableByRpm) {
    std::vector<sPoint> points{{1.0f, 900}, {2.0f, 800}, {3.0f, 900}, {4.0f, 0}};
    std::stable_sort(points.begin(), points.end(), pointRpmLess);
    EXPECT_EQ(points[0].injTime, 4.0f);
    EXPECT_EQ(points[1].injTime, 2.0f);
    EXPECT_EQ(points[2].injTime, 1.0f);
    EXPECT_EQ(points[3].injTime, 3.0f);
    // The comparison must be strict: std::stable_sort requires that equal speeds compare false in
    // both directions.
    EXPECT_FALSE(pointRpmLess({1, 5}, {2, 5}));
}

// ---------------------------------------------------------------- pairing and multiplier

class IdlePairing : public IdleObsoleteRig {
protected:
    // Lifts the speeds above the 1000 rpm that a pair must exceed to count. Interpolation uses
    // only differences of speed, so moving petrol and gas points by the same amount leaves the
    // paired time unchanged.
    static std::vector<sPoint> shift(std::vector<sPoint> points) {
        for (auto& p : points) p.rpm += 10000;
        return points;
    }
};

// With 2.0 ms at 800 and 3.0 ms at 1000 rpm, 900 gives 2.5 and the line runs on to 4.0 at 1200 and
// 1.5 at 700. Two points at the same speed have no slope and give their mean, 2.5. With a double
// at 800, speeds up to 800 take the mean of that double, 2.25, while those above follow the line
// from 2.5 at 800 to 3.0 at 900.
TEST_F(IdlePairing, InterpolatesAndExtrapolatesOnTheSegments) {
    setFirmware(10901);
    // Gas times chosen so that k stays within 0.5..2.0 and tells the petrol time.
    const struct {
        std::vector<sPoint> petrol;
        int gasRpm;
        float expected;
    } cases[] = {
        {{{2.0f, 800}, {3.0f, 1000}}, 900, 2.5f},  {{{2.0f, 800}, {3.0f, 1000}}, 1200, 4.0f},
        {{{2.0f, 800}, {3.0f, 1000}}, 700, 1.5f},  {{{2.0f, 800}, {3.0f, 1000}}, 800, 2.0f},
        {{{2.0f, 800}, {3.0f, 1000}}, 1000, 3.0f}, {{{2.0f, 800}, {3.0f, 800}}, 500, 2.5f},
        {{{2.0f, 800}, {3.0f, 800}}, 2000, 2.5f},  {{{2.0f, 800}, {2.5f, 800}, {3.0f, 900}}, 750, 2.25f},
        {{{2.0f, 800}, {2.5f, 800}, {3.0f, 900}}, 800, 2.25f},
        {{{2.0f, 800}, {2.5f, 800}, {3.0f, 900}}, 850, 2.75f},
        {{{2.0f, 800}, {2.5f, 800}, {3.0f, 900}}, 950, 3.25f},
    };
    for (const auto& c : cases) {
        // Gas time = 1.2 x petrol + 0.2 x petrol: k 1200 exactly when paired right.
        std::vector<sPoint> gas{{c.expected * 1.4f, c.gasRpm + 10000}};
        *live.calib.autoCalib.k.value() = 0;
        // pairPoints goes on to the multiplier, so the paired time is read back through k. The
        // largest expected time, 4.0 ms, has an offset of 0.8, still under the cap of 1.0, so the
        // factor 1.4 - 0.2 = 1.2 holds in each row.
        calib->pairPoints(shift(c.petrol), gas);
        EXPECT_NEAR(*live.calib.autoCalib.k.value(), 1200, 1) << c.gasRpm;
    }
}

TEST_F(IdlePairing, FewerThanTwoPetrolPointsDoNothing) {
    setFirmware(10901);
    calib->pairPoints({{2.0f, 1100}}, {{2.4f, 1200}});
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 0u);
    EXPECT_EQ(view.kTextWrites, 0);
}

// The multiplier is (gas - offset) / petrol, with the offset a fifth of petrol but at most 1.0,
// then held within 0.5 and 2.0. Row one: 0.2 x 6.0 = 1.2 becomes 1.0, and (7.0 - 1.0) / 6.0 = 1.
// For 2.0 and 2.7 it is 2.3 / 2.0 = 1.15, which in float falls just short and is cut to 1149,
// while the text is rounded to 1.15.
TEST_F(IdlePairing, MultiplierOffsetAndClamps) {
    const struct {
        float meanPet, meanGas;
        unsigned firmware;
        bool written;
        unsigned k;
        int tau;
        const char* shown;
    } cases[] = {
        {6.0f, 7.0f, 10901, true, 1000, 1000, "1.00"},   // offset capped at 1.0
        {2.0f, 5.0f, 10901, true, 2000, 400, "2.00"},    // 2.3 clamped
        {2.0f, 0.9f, 10901, true, 500, 400, "0.50"},     // 0.25 raised
        {2.0f, 2.7f, 10901, true, 1149, 400, "1.15"},    // truncation, not rounding
        {2.0f, 2.7f, 10800, true, 1177, 409, "1.15"},
        {-1.0f, 2.7f, 10901, false, 0, 0, ""},           // no measured petrol time
        {0.0f, 2.7f, 10901, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        setFirmware(c.firmware);
        *live.calib.autoCalib.k.value() = 0;
        *live.calib.autoCalib.tau.value() = 0;
        view.kText.clear();
        view.kVisible = view.kCaptionVisible = false;
        // The two equal pairs make the means equal to the row's values. The third lies at exactly
        // 1000 rpm and must be left out; counted in, it would pull a petrol mean of 2.0 up to
        // 4.33.
        calib->computeMultiplier({{c.meanPet, c.meanGas, 1200}, {c.meanPet, c.meanGas, 1500}, {9.0f, 9.0f, 1000}});
        EXPECT_EQ(*live.calib.autoCalib.k.value(), c.k) << c.meanPet << "/" << c.meanGas;
        EXPECT_EQ(*live.calib.autoCalib.tau.value(), c.tau) << c.meanPet << "/" << c.meanGas;
        EXPECT_EQ(view.kText, c.shown);
        EXPECT_EQ(view.kVisible, c.written);
        EXPECT_EQ(view.kCaptionVisible, c.written);
    }
}

// With every pair at or below the limit, or no pair at all, there is no mean to divide by. Neither
// k nor the text is touched, and counting the writes also catches a text written with an unchanged
// value.
TEST_F(IdlePairing, PairsAtOrBelow1000RpmDoNotCount) {
    setFirmware(10901);
    calib->computeMultiplier({{2.0f, 2.4f, 1000}, {2.0f, 2.4f, 900}});
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 0u);
    EXPECT_EQ(view.kTextWrites, 0);
    calib->computeMultiplier({});
    EXPECT_EQ(view.kTextWrites, 0);
}
