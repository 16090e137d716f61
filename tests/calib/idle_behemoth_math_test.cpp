// The arithmetic of the current-generation idle calibration: the averaging
// window, a sample, the phase bars, the final multiplier and the idle
// settings written back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "calib/Calib_idle_behemoth_math.h"

// Pins the arithmetic of an idle run to worked numbers, so that a changed constant, limit or
// rounding shows without a window or a controller. Raw readings become a sample, stored pairs
// become the final k, and the last figures become the settings written back; the tests share no
// state. Whole-number results are compared exactly because the fraction is cut, not rounded. The
// window length falls in a straight line from 5000 ms at 800 rpm to 1500 ms at 2000 rpm: 1000 rpm
// gives 5000 - 200 x 3500 / 1200 = 4416.67, cut to 4416.
TEST(BehemothWindowMs, FollowsTheEngineSpeedWithinItsLimits) {
    const struct {
        unsigned rpm;
        std::uint32_t ms;
    } cases[] = {{800, 5000}, {1000, 4416}, {1400, 3250}, {2000, 1500}, {700, 5000}, {2600, 1500}, {0, 5000}};
    for (const auto& c : cases) EXPECT_EQ(idleWindowMs(c.rpm), c.ms) << c.rpm << " rpm";
}

namespace {

// Fields not set here keep their defaults, and the tests rely on that for engine type, sensor type
// and trims. A temperature of 60 keeps the temperature factor at exactly 1.
sIdleSampleRaw idling(unsigned petUs, unsigned rpm, unsigned bMax) {
    sIdleSampleRaw raw;
    raw.petInjTime = petUs;
    raw.rpm = rpm;
    raw.bMax = bMax;
    raw.reducerTemp = 60;
    return raw;
}

}  // namespace

// The manifold estimate is 1.165 x 3 ms / 12 ms + 0.07 = 0.36125. A raw pressure of 120 is 1.2,
// and types 0 and 1 add the estimate to it: 1.56125. Type 2 comes out 1 higher, type 3 at double,
// and types 4 and 9 leave it as it is.
TEST(BehemothSample, EstimatesTheManifoldAndReferesTheGasPressureBySensorType) {
    sIdleSampleRaw raw = idling(3000, 750, 12000);
    raw.gasPress = 120;
    const struct {
        unsigned sensorType;
        float gasPress;
    } cases[] = {{0, 1.56125f}, {1, 1.56125f}, {2, 2.2f}, {3, 2.4f}, {4, 1.2f}, {9, 1.2f}};
    for (const auto& c : cases) {
        raw.sensorType = c.sensorType;
        const sIdleSample s = makeIdleSample(raw);
        EXPECT_FLOAT_EQ(s.mapEstimate, 0.36125f);
        EXPECT_FLOAT_EQ(s.gasPress, c.gasPress) << "sensor type " << c.sensorType;
        EXPECT_FLOAT_EQ(s.petMs, 3.0f);
        EXPECT_FLOAT_EQ(s.rpm, 750.0f);
    }
}

// The floor of 0.2 holds for both engine types, while the ceiling is 1.5 for turbo and 1.0 for
// aspirated. With no petrol time the formula leaves only 0.07, so the floor applies.
TEST(BehemothSample, LimitsTheManifoldEstimate) {
    sIdleSampleRaw turbo = idling(12000, 750, 10000);
    turbo.engineType = 1;
    EXPECT_FLOAT_EQ(makeIdleSample(turbo).mapEstimate, 1.5f);   // 2.197 by the formula
    turbo.petInjTime = 0;
    EXPECT_FLOAT_EQ(makeIdleSample(turbo).mapEstimate, 0.2f);
    sIdleSampleRaw aspirated = idling(0, 750, 12000);
    EXPECT_FLOAT_EQ(makeIdleSample(aspirated).mapEstimate, 0.2f);
    aspirated.petInjTime = 30000;
    EXPECT_FLOAT_EQ(makeIdleSample(aspirated).mapEstimate, 1.0f);
}

// bMax counts in thousandths of a millisecond and is held between 8 and 20 ms. Zero is not raised
// to 8 but replaced by 15, which also keeps the division in the estimate defined.
TEST(BehemothSample, ReferenceTimeFromBMax) {
    EXPECT_DOUBLE_EQ(idleReferenceMs(5000), 8.0);
    EXPECT_DOUBLE_EQ(idleReferenceMs(25000), 20.0);
    EXPECT_DOUBLE_EQ(idleReferenceMs(0), 15.0);
    EXPECT_DOUBLE_EQ(idleReferenceMs(12000), 12.0);
}

TEST(BehemothSample, TrimsDivideTheBaseTimeOnlyWhenAvailable) {
    sIdleSampleRaw raw = idling(3000, 750, 12000);
    raw.shortTrimPercent = 10;
    raw.longTrimPercent = 15;
    const sIdleSample without = makeIdleSample(raw);
    EXPECT_EQ(without.trimSum, 0.0f);
    EXPECT_FLOAT_EQ(without.mapEstimate, 0.36125f);
    raw.trimsAvailable = true;
    const sIdleSample with = makeIdleSample(raw);
    EXPECT_FLOAT_EQ(with.shortTrim, 0.1f);
    EXPECT_FLOAT_EQ(with.longTrim, 0.15f);
    EXPECT_FLOAT_EQ(with.trimSum, 0.25f);
    // Worked out: 3.495 / 1.25 / 12 + 0.07 = 0.303, against 0.36125 without trims.
    EXPECT_NEAR(with.mapEstimate, 1.165 * 3.0 / 1.25 / 12 + 0.07, 1e-6);
    // A sum of -100 % divides by 1, not by 0.
    raw.shortTrimPercent = -60;
    raw.longTrimPercent = -40;
    EXPECT_FLOAT_EQ(makeIdleSample(raw).mapEstimate, 0.36125f);
}

// The factors match the square root of 333.15 / (temperature + 273.15): at 20 that is the root of
// 1.13645, or 1.06604. Colder gas gives a factor above 1, warmer gas one below.
TEST(BehemothSample, TemperatureFactor) {
    const struct {
        int temp;
        float factor;
    } cases[] = {{60, 1.0f}, {20, 1.06604f}, {0, 1.10438f}, {90, 0.95780f}};
    for (const auto& c : cases) {
        sIdleSampleRaw raw = idling(3000, 750, 0);
        raw.reducerTemp = c.temp;
        EXPECT_NEAR(makeIdleSample(raw).tempFactor, c.factor, 2e-5) << c.temp;
    }
}

// For types 0, 6 and 9 a full reading of 255 stands for 5, so 51 gives 1.0 and 102 gives 2.0. Type
// 1 divides that by 5 and type 4 by 4: 51 becomes 0.25.
TEST(BehemothSample, LambdaOnTheScaleOfAOneVoltProbe) {
    const struct {
        unsigned raw, type;
        float lambda;
    } cases[] = {{255, 1, 1.0f}, {51, 4, 0.25f}, {200, 5, 0.0f}, {102, 6, 2.0f}, {102, 9, 2.0f},
                 {51, 0, 1.0f},  {51, 2, 0.0f},  {255, 3, 0.0f}};
    for (const auto& c : cases) {
        sIdleSampleRaw raw = idling(3000, 750, 0);
        raw.lambda = c.raw;
        raw.probeType = c.type;
        EXPECT_NEAR(makeIdleSample(raw).lambda, c.lambda, 1e-6) << c.raw << " type " << c.type;
    }
}

// Two of the three colour bytes fade from 255 to 0 while the fuel's own byte stays full. At 0.5 a
// fading byte is 127.5, cut to 127; at 0.999 it is 0.255, cut to 0. Heights are cut the same way,
// 136.5 to 136.
TEST(BehemothPhaseBars, TurnFromWhiteToTheFuelsColour) {
    EXPECT_EQ(idlePhaseBarColour(0.0f, true), 0xFFFFFF);
    EXPECT_EQ(idlePhaseBarColour(0.0f, false), 0xFFFFFF);
    EXPECT_EQ(idlePhaseBarColour(0.5f, true), 127 * 65536 + 127 * 256 + 255);
    EXPECT_EQ(idlePhaseBarColour(0.5f, false), 127 * 65536 + 65280 + 127);
    EXPECT_EQ(idlePhaseBarColour(0.999f, true), 0x0000FF);
    EXPECT_EQ(idlePhaseBarHeight(0.5f, 273), 136);
    EXPECT_EQ(idlePhaseBarHeight(0.0f, 273), 0);
}

TEST(BehemothPhaseBars, LabelsStandByTheirDeviation) {
    // Equal times: the middle of the background, the petrol label's level.
    EXPECT_FLOAT_EQ(idleGasLabelY(5.0f, 5.0f, 74, 273), 74 + 136.5f);
    // A gas value of 6.0 against 5.0 moves the label up by half the background, 210.5 - 136.5 =
    // 74; 4.0 moves it down as far, to the lower edge.
    EXPECT_NEAR(idleGasLabelY(6.0f, 5.0f, 74, 273), 74.0f, 1e-3);
    EXPECT_NEAR(idleGasLabelY(4.0f, 5.0f, 74, 273), 74.0f + 273, 1e-3);
    // Half the height in whole pixels; the difference truncated.
    EXPECT_EQ(idleCentredTop(210.5f, 27), 197);
    // 28 / 2 = 14 and 210.5 - 14 = 196.5, cut to 196. For 27 the half is 13, not 13.5, which gives
    // 197.
    EXPECT_EQ(idleCentredTop(210.5f, 28), 196);
}

// Each pair contributes its product: 5.5 + 5.565 + 5.616 + 5.61 = 22.291, a mean of 5.57275, and
// divided by 5.0 that is 1.11455.
TEST(BehemothFinalK, MeanOfTheNewestFourPairs) {
    const std::vector<sIdlePair> pairs = {{1.00f, 5.5f}, {1.05f, 5.3f}, {1.08f, 5.2f}, {1.10f, 5.1f}};
    const float k = idleFinalK(pairs.data(), 4, 5.0f);
    EXPECT_NEAR(k, 1.11455f, 1e-6);
    EXPECT_EQ(idleRawK(k), 1114);
    // A fifth, older pair does not count.
    const std::vector<sIdlePair> five = {{1.9f, 9.0f}, {1.00f, 5.5f}, {1.05f, 5.3f}, {1.08f, 5.2f}, {1.10f, 5.1f}};
    EXPECT_EQ(idleRawK(idleFinalK(five.data(), 5, 5.0f)), 1114);
    // Fewer than four: their mean.
    EXPECT_FLOAT_EQ(idleFinalK(pairs.data(), 2, 5.0f), (5.5f + 1.05f * 5.3f) / 10.0f);
}

// The product has to be cut before it is rounded to single precision: 1.999f x 1000 is about
// 1998.99995, which a float would round up to 1999.
TEST(BehemothRawK, TruncatesTheSinglePrecisionProduct) {
    EXPECT_EQ(idleRawK(1.2349f), 1234);
    EXPECT_EQ(idleRawK(1.999f), 1998);
    EXPECT_EQ(idleRawK(1.11455f), 1114);
    EXPECT_EQ(idleRawK(1.05f), 1049);   // 1.05f x 1000 is 1049.99995
    EXPECT_EQ(idleRawK(2.4f), 2400);
}

// pgNom is (pressure - 0.3) x 100, so 1.864 gives 156. The cells shift by the same 100 per bar: 2
// bar more turns 14 into 214. The first two cells may fall to 0, the others are held at 10 or
// more.
TEST(BehemothResults, WrittenBackSettings) {
    const struct {
        const char* name;
        float t, p, r;
        bool turbo;
        std::uint16_t bMax;
        std::array<std::uint8_t, 15> cells;
        std::uint16_t pgNom;
    } cases[] = {
        {"aspirated 2.5 ms", 2.5f, 1.864f, 750, false, 12600,
         {0, 0, 10, 14, 22, 30, 37, 45, 53, 61, 69, 77, 85, 93, 101}, 156},
        // High CNG pressure: the upper cells are held at 255, never wrapped.
        {"CNG 3.864 bar", 2.5f, 3.864f, 750, false, 12600,
         {190, 198, 206, 214, 222, 230, 237, 245, 253, 255, 255, 255, 255, 255, 255}, 356},
        // Below 0.3 bar pgNom is held at 0, not wrapped to 65532.
        {"low pressure", 2.5f, 0.25f, 750, false, 12600, {0, 0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 0},
    };
    for (const auto& c : cases) {
        const sIdleResults out = idleResults(c.t, c.p, c.r, c.turbo);
        EXPECT_EQ(out.bMax, c.bMax) << c.name;
        EXPECT_EQ(out.pressOffTab, c.cells) << c.name;
        EXPECT_EQ(out.pgNom, c.pgNom) << c.name;
    }
}

TEST(BehemothResults, ReferenceTimeFromTheLoadFigure) {
    EXPECT_EQ(idleResults(3.2f, 1.864f, 800, true).bMax, 16472);
    // a = 4: B = 7.008, raised to 8.
    EXPECT_EQ(idleResults(1.0f, 1.864f, 750, false).bMax, 8000);
    // An idle speed of 0 counts as 750 rpm.
    EXPECT_EQ(idleResults(2.5f, 1.864f, 0, false).bMax, 12600);
    // The parabola turns: a large load figure gives a smaller time again.
    EXPECT_EQ(idleResults(9.0f, 1.864f, 750, false).bMax, 10208);
}
