// The visualisation window's live pass as numbers and texts.

#include <gtest/gtest.h>

#include <string>

#include "device/Dev_tarvos.h"
#include "gui/display/core/App_display_scaling.h"

namespace {

// Texts are checked with both decimal separators: the table's "." stands for
// the separator.
const std::string separators[] = {".", ","};

// Swaps the separator in for each "." of an expected text: "2.50" with "," gives "2,50". The
// search resumes behind the inserted text, because with "." as the separator it would otherwise
// find its own insertion again and loop forever.
std::string withSeparator(std::string text, const std::string& separator) {
    for (std::size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + separator.size())) {
        text.replace(i, 1, separator);
    }
    return text;
}

// Google Test builds a new fixture for each test, so the rings start afresh in each one. Within a
// test they are kept between calls of shown(), which makes the order and number of calls part of
// what is checked.
class DisplayScaling : public ::testing::Test {
protected:
    // Each call also puts one speed sample into the rings, so a second call with an unchanged tree
    // can give another rpm text. The factor scales the gas injection time.
    sShownSample shown(double factor = 1.0, const std::string& separator = ".") {
        return shownSample(tree, rings, factor, separator);
    }
    cDevTarvos tree;
    sRpmRings rings;
};

}  // namespace

// The probe byte is divided by 51, so 51 gives 1 V, 102 gives 2 V and 255 gives 5 V. Type 6
// ignores the byte: a probe of 100 changes nothing there, and without an OBD value the lambda is
// absent. Type 5 with a probe of 0 still gives 0 V and not the OBD value of 0.3.
TEST_F(DisplayScaling, TheProbeCountsForEveryTypeButNoProbeWhereTheObdLambdaCounts) {
    struct Case {
        unsigned char type;
        unsigned char probe;
        bool obdHas;
        float obd;
        float volts;
        bool present;
    };
    const Case cases[] = {
        {6, 100, false, 0.7f, 0.0f, false},   // no probe and no OBD value: no lambda
        {6, 100, true, 0.7f, 0.7f, true},
        {0, 51, true, 0.7f, 1.0f, true},       // the probe wins
        {0, 51, false, 0.0f, 1.0f, true},
        {3, 255, false, 0.0f, 5.0f, true},
        {7, 102, false, 0.0f, 2.0f, true},
        {5, 0, true, 0.3f, 0.0f, true},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number, since an unsigned char would be printed as a
        // character.
        SCOPED_TRACE(int(c.type));
        *tree.config.lambdaSensor.type.value() = c.type;
        *tree.display.lambda.value() = c.probe;
        const sSampleLambda l = sampleLambda(tree, c.obdHas, c.obd);
        EXPECT_FLOAT_EQ(l.volts, c.volts);
        EXPECT_EQ(l.present, c.present);
    }
}

TEST(DisplayLambda, ALambdaIsHeldInsideTheAxisRange) {
    EXPECT_EQ(clampToAxis(5.0f, 0.0, 1.0), 1.0f);
    EXPECT_EQ(clampToAxis(0.5f, 0.8, 1.6), 0.8f);
    EXPECT_EQ(clampToAxis(1.2f, 0.8, 1.6), 1.2f);
    EXPECT_EQ(clampToAxis(-1.0f, 0.0, 5.0), 0.0f);
}

TEST(DisplayStatus, CellIShowsBitSevenMinusI) {
    EXPECT_EQ(statusCells(0x00), (std::array<bool, 8>{}));
    EXPECT_EQ(statusCells(0x80), (std::array<bool, 8>{true, false, false, false, false, false, false, false}));
    EXPECT_EQ(statusCells(0x01), (std::array<bool, 8>{false, false, false, false, false, false, false, true}));
    // 0x5A is 0101 1010 in binary, so reading from bit 7 downwards cells 1, 3, 4 and 6 are lit. An
    // uneven pattern like this would show a reversed order.
    EXPECT_EQ(statusCells(0x5A), (std::array<bool, 8>{false, true, false, true, true, false, true, false}));
}

TEST_F(DisplayScaling, RpmShowsTheMeanOfTheLastThreeSamplesFromZeroRings) {
    *tree.display.rpm.value() = 900;
    *tree.raw.rpm.value() = 1200;
    // With 900 in the tree the three slots sum to 900, 1800 and 2700, which gives 300, 600 and
    // 900. The raw speed of 1200 has its own ring and gives 400, 800 and 1200. The fourth call
    // shows that the oldest sample drops out, as the mean no longer grows.
    const char* means[] = {"300", "600", "900", "900"};
    const char* rawMeans[] = {"400", "800", "1200", "1200"};
    for (int i = 0; i < 4; ++i) {
        const sShownSample v = shown();
        EXPECT_EQ(v.rpmText, means[i]) << i;
        EXPECT_EQ(v.rawRpmText, rawMeans[i]) << i;
        // The position is 0.9 from the first call on, while the text still says 300: it follows
        // the present reading of 900, in thousands, and not the mean.
        EXPECT_DOUBLE_EQ(v.rpmPosition, 0.9);
    }
    // Truncating integer mean, three digits at least.
    *tree.display.rpm.value() = 0;
    // Two samples of 900 are still in the ring beside the new 0, so the mean is 1800 / 3 = 600,
    // then 300, then 0 written as "000".
    EXPECT_EQ(shown().rpmText, "600");
    EXPECT_EQ(shown().rpmText, "300");
    EXPECT_EQ(shown().rpmText, "000");
    *tree.display.rpm.value() = 1;
    // The ring now holds zeros, so the sums are 1, 2 and 3. Divided by 3 they give 0, 0 and 1,
    // where rounding would already show 1 at the second call.
    EXPECT_EQ(shown().rpmText, "000");
    EXPECT_EQ(shown().rpmText, "000");
    EXPECT_EQ(shown().rpmText, "001");
}

// The text is the reading in hundredths: 80 gives "0.80", and for type 3 the doubled 160 gives
// "1.60". Other types, 9 among them, are not doubled. 1099999 is the last firmware number before
// the manifold branch.
TEST_F(DisplayScaling, PressureBelow1100000IsTheReadingDoubledForSensorTypeThree) {
    struct Case {
        unsigned firmware;
        unsigned char type;
        unsigned char gasPress;
        const char* text;
        double value;
    };
    const Case cases[] = {
        {1099999, 3, 80, "1.60", 1.6},
        {1099999, 1, 80, "0.80", 0.8},
        {10800, 2, 255, "2.55", 2.55},
        {10800, 3, 255, "5.10", 5.1},
        {10800, 9, 5, "0.05", 0.05},
    };
    for (const std::string& sep : separators) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.firmware) + " type " + std::to_string(c.type) + " " + sep);
            *tree.controller.softwareVer.value() = c.firmware;
            *tree.config.pressSensor.sensorType.value() = c.type;
            *tree.display.gasPress.value() = c.gasPress;
            *tree.display.map.value() = 40;
            const sShownSample v = shown(1.0, sep);
            // The tree holds a manifold pressure of 40 here, but below 1100000 it must not be
            // used.
            EXPECT_FALSE(v.manifold);
            EXPECT_EQ(v.pressText, withSeparator(c.text, sep));
            EXPECT_DOUBLE_EQ(v.pressValue, c.value);
        }
    }
}

// The rows follow one rule per type, with g and m the two readings in hundredths. Type 1 takes g +
// m as absolute, type 2 takes g + 1, type 3 takes 2g, and the reducer pressure is the absolute
// minus m. For 100 and 40 that is 1.4, 2.0 and 2.0 absolute. Types 0 and 4 give zeros but still
// show the MAP text.
TEST_F(DisplayScaling, From1100000TheManifoldPressureGivesAbsoluteAndReducerPressure) {
    struct Case {
        unsigned char type;
        unsigned char gasPress;
        unsigned char map;
        float absolute;
        float reducer;
        int percent1;
        int percent2;
        const char* pressText;
        const char* mapText;
        const char* redText;
    };
    // The percentages are truncated shares of 3 bar, and the second zone is what the total has
    // left over the first. For 2.0 absolute and 1.6 reducer the total is 66, the first zone 53 and
    // the second 13. For 4.0 and 2.0 the total stops at 100, so 66 leaves 34.
    const Case cases[] = {
        {2, 100, 40, 2.0f, 1.6f, 53, 13, "2.00", "MAP= 0.4", "red= 1.6"},
        {1, 100, 40, 1.4f, 1.0f, 33, 13, "1.40", "MAP= 0.4", "red= 1.0"},
        {3, 100, 40, 2.0f, 1.6f, 53, 13, "2.00", "MAP= 0.4", "red= 1.6"},
        {0, 100, 40, 0.0f, 0.0f, 0, 0, "0.00", "MAP= 0.4", "red= 0.0"},
        {4, 100, 40, 0.0f, 0.0f, 0, 0, "0.00", "MAP= 0.4", "red= 0.0"},
        // A negative reducer pressure gives a first zone of 0.
        {2, 0, 200, 1.0f, -1.0f, 0, 33, "1.00", "MAP= 2.0", "red= -1.0"},
        {3, 50, 150, 1.0f, -0.5f, 0, 33, "1.00", "MAP= 1.5", "red= -0.5"},
        // Above 3 bar the zones end at 100.
        {3, 255, 0, 5.1f, 5.1f, 100, 0, "5.10", "MAP= 0.0", "red= 5.1"},
        {1, 200, 200, 4.0f, 2.0f, 66, 34, "4.00", "MAP= 2.0", "red= 2.0"},
        // In double from the float values: float arithmetic would give 1.
        {1, 3, 0, 0.03f, 0.03f, 0, 0, "0.03", "MAP= 0.0", "red= 0.0"},
    };
    for (const std::string& sep : separators) {
        for (const Case& c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " gas " + std::to_string(c.gasPress) + " map " +
                         std::to_string(c.map) + " " + sep);
            *tree.controller.softwareVer.value() = 1100000;
            *tree.config.pressSensor.sensorType.value() = c.type;
            *tree.display.gasPress.value() = c.gasPress;
            *tree.display.map.value() = c.map;
            const sShownSample v = shown(1.0, sep);
            // The remaining checks read manifoldPressure, which means something just in this
            // branch, so the test stops here if the branch was not taken.
            ASSERT_TRUE(v.manifold);
            const sManifoldPressure& p = v.manifoldPressure;
            EXPECT_FLOAT_EQ(p.absolute, c.absolute);
            EXPECT_FLOAT_EQ(p.reducer, c.reducer);
            EXPECT_EQ(p.percent1, c.percent1);
            EXPECT_EQ(p.percent2, c.percent2);
            EXPECT_EQ(v.pressText, withSeparator(c.pressText, sep));
            // Widening a float to double is exact, so plain equality holds here.
            EXPECT_EQ(v.pressValue, static_cast<double>(p.absolute));
            EXPECT_EQ(p.mapText, withSeparator(c.mapText, sep));
            EXPECT_EQ(p.redPressText, withSeparator(c.redText, sep));
        }
    }
}

TEST_F(DisplayScaling, LabelsOfInjectionThrottleBatteryAndRawValues) {
    *tree.display.petInjTime.value() = 2500;
    *tree.display.gasInjTime.value() = 4000;
    *tree.display.tps.value() = 51;
    *tree.display.ecuTemp.value() = -5;
    *tree.display.accuVoltage.value() = 138;
    *tree.raw.gasPress.value() = 123;
    *tree.raw.railTemp.value() = -3;
    // The raw numbers are scaled per label: 2500 / 1000 is "2.50", 4000 x 1.5 / 1000 is "6.00", a
    // throttle of 51 / 51 is "1.00", a battery of 138 / 10 is "13.8V", and a raw pressure of 123 /
    // 100 is "1.23".
    for (const std::string& sep : separators) {
        SCOPED_TRACE(sep);
        const sShownSample v = shown(1.5, sep);
        EXPECT_EQ(v.petInjText, withSeparator("2.50", sep));
        EXPECT_EQ(v.gasInjText, withSeparator("6.00", sep));   // times the calibration's factor
        EXPECT_EQ(shown(1.0, sep).gasInjText, withSeparator("4.00", sep));
        EXPECT_EQ(v.tpsText, withSeparator("1.00", sep));
        EXPECT_DOUBLE_EQ(v.tpsValue, 1.0);
        EXPECT_EQ(v.ecuTempText, "-5");
        EXPECT_EQ(v.accuText, withSeparator("13.8V", sep));
        EXPECT_EQ(v.rawGasPressText, withSeparator("1.23", sep));
        EXPECT_EQ(v.rawRailTempText, "-3\u00B0C");
    }
    *tree.display.accuVoltage.value() = 5;
    // The battery text has two digits before the separator, so 0.5 V is padded to "00.5V".
    EXPECT_EQ(shown().accuText, "00.5V");
}

// From firmware 1101336 on bit 0 of status1 decides, and below it bit 0 of statusOld. Most rows
// set the other field to the opposite, so reading the wrong one fails: 1101336 with 0xFE and
// 0xFFFF must be invalid, and 1101335 with 0x01 and 0 as well.
TEST_F(DisplayScaling, TemperaturesShowOnlyWithTheirValidFlag) {
    struct Case {
        unsigned firmware;
        unsigned char status1;
        unsigned short statusOld;
        bool valid;
    };
    const Case cases[] = {
        {1101336, 0x01, 0, true},  {1101336, 0xFE, 0xFFFF, false}, {1220000, 0x81, 0, true},
        {1101335, 0x01, 0, false}, {1101335, 0x00, 0x0001, true},   {10800, 0xFF, 0xFFFE, false},
    };
    *tree.display.railTemp.value() = -10;
    *tree.display.reducerTemp.value() = 65;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        *tree.controller.softwareVer.value() = c.firmware;
        *tree.display.status1.value() = c.status1;
        *tree.display.statusOld.value() = c.statusOld;
        const sShownSample v = shown();
        EXPECT_EQ(v.temperaturesValid, c.valid);
        if (c.valid) {
            EXPECT_EQ(v.railTempText, "-10\u00B0C");
            EXPECT_EQ(v.reducerTempText, "65\u00B0C");
            EXPECT_EQ(v.railTemp, -10);
            EXPECT_EQ(v.reducerTemp, 65);
        } else {
            // Without the flag the texts are placeholders and the numbers are 0, although the tree
            // still holds -10 and 65.
            EXPECT_EQ(v.railTempText, "--- \u00B0C");
            EXPECT_EQ(v.reducerTempText, "--- \u00B0C");
            EXPECT_EQ(v.railTemp, 0);
            EXPECT_EQ(v.reducerTemp, 0);
        }
    }
}
