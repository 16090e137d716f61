// The visualisation window's meter set-up from the configuration.

#include <gtest/gtest.h>

#include <string>

#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "gui/display/core/App_display_meters.h"

namespace {

// Holds the two inputs of the meter set-up, the device tree and the capability flags. A test
// writes into either and calls setup(), which computes the whole result anew, so nothing carries
// over from an earlier call except what is still in the inputs.
class DisplayMeters : public ::testing::Test {
protected:
    sDisplayMeterSetup setup() const { return displayMeterSetup(tree, capabilities); }

    cDevTarvos tree;
    // A copy of the default state, in which the flags these meters depend on are set. Tests clear
    // flags in the copy only.
    cVelmora::sState capabilities = cVelmora().snapshot();
};

}  // namespace

// The expected values fit a scale that ends at 8000 with fractions dropped: 1700 is 21.25 and
// gives 21, 3000 is 37.5 and gives 37. The second zone runs on to the cut-off, so 1700 to 6500 is
// 60, and to the end of the scale when the cut-off lies beyond it.
TEST_F(DisplayMeters, RpmZonesSitAtTheSwitchOnSpeedAndTheCutOff) {
    struct Case {
        unsigned short rpmOn;
        unsigned short rpmCutOff;
        int percent1;
        int percent2;
    };
    // The limits matter most here: a cut-off below the switch-on speed gives 0 and not a negative
    // width, and speeds above 8000 stop at 100.
    const Case cases[] = {
        {1700, 65535, 21, 79},   // no cut-off: no red zone
        {1700, 6500, 21, 60},
        {2500, 65535, 31, 69},
        {3000, 2000, 37, 0},     // cut-off below the switch-on speed
        {0, 0, 0, 0},
        {8000, 65535, 100, 0},
        {9000, 9500, 100, 0},
        {4000, 8000, 50, 50},
        {65534, 65535, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rpmOn) + "/" + std::to_string(c.rpmCutOff));
        *tree.calib.changeOver.rpmOn.value() = c.rpmOn;
        *tree.calib.changeOver.rpmCutOff.value() = c.rpmCutOff;
        const sDisplayMeterSetup m = setup();
        EXPECT_EQ(m.rpmPercent1, c.percent1);
        EXPECT_EQ(m.rpmPercent2, c.percent2);
    }
}

// The arc ends at 120 degrees, and unlike the speed zones halves go up: 3 is 2.5 and gives 3, 9 is
// 7.5 and gives 8. Values below zero give 0, and 127, which would be 106, gives 100.
TEST_F(DisplayMeters, ReducerTemperatureZonesRoundHalvesUpAndStayInTheArc) {
    struct Case {
        signed char on;
        int percent1;
    };
    const Case cases[] = {{35, 29}, {30, 25}, {3, 3}, {-5, 0}, {-128, 0}, {0, 0}, {120, 100}, {127, 100}, {9, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.on));
        *tree.calib.changeOver.reducerTempOn.value() = c.on;
        const sDisplayMeterSetup m = setup();
        EXPECT_EQ(m.reducerTempPercent1, c.percent1);
        // The two zones share the arc completely, so the second is whatever the first leaves.
        EXPECT_EQ(m.reducerTempPercent2, 100 - c.percent1);
        EXPECT_EQ(m.reducerTempOn, c.on);
    }
}

// Two limits lie side by side. The scale changes from 2.5 to 3 and the zones are no longer set at
// 1100000, while the labels appear only from 1100001.
TEST_F(DisplayMeters, PressureScaleAndZonesByFirmware) {
    struct Case {
        unsigned firmware;
        bool zonesSet;
        double scaleMax;
        bool labels;
    };
    const Case cases[] = {
        {10800, true, 2.5, false},
        {1099999, true, 2.5, false},
        {1100000, false, 3.0, false},   // 1100000 itself hides the labels
        {1100001, false, 3.0, true},
        {1220000, false, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        *tree.controller.softwareVer.value() = c.firmware;
        *tree.calib.changeOver.pressOn.value() = 100;
        const sDisplayMeterSetup m = setup();
        EXPECT_EQ(m.pressZonesSet, c.zonesSet);
        EXPECT_EQ(m.pressScaleMax, c.scaleMax);
        EXPECT_EQ(m.pressureLabelsVisible, c.labels);
        // The zone fields are checked only where they are set; the flag tells a user of the set-up
        // whether they may be read.
        if (c.zonesSet) {
            EXPECT_DOUBLE_EQ(m.pressOn, 1.0);
            EXPECT_EQ(m.pressPercent1, 33);
            EXPECT_EQ(m.pressPercent2, 0);
        }
    }
}

// The whole per cent of 3 bar, exactly: floating point would give one less
// for some thresholds (21 would show 6).
TEST_F(DisplayMeters, ThePressureZoneBelow1100000IsTheThresholdDividedByThreeInWholeNumbers) {
    *tree.controller.softwareVer.value() = 10800;
    // Covers each value an unsigned char can hold. The counter is an int because an unsigned char
    // would wrap from 255 to 0 and the loop would not end.
    for (int pressOn = 0; pressOn <= 255; ++pressOn) {
        *tree.calib.changeOver.pressOn.value() = static_cast<unsigned char>(pressOn);
        const sDisplayMeterSetup m = setup();
        // 21 / 3 is exactly 7 in whole numbers, and 255 gives 85, so the zone stays inside the arc
        // without a limit. ASSERT stops at the first wrong value instead of reporting up to 256.
        ASSERT_EQ(m.pressPercent1, pressOn / 3) << pressOn;
        ASSERT_DOUBLE_EQ(m.pressOn, pressOn * 0.01) << pressOn;
    }
}

// Types 0 to 4 have rows of their own or share one; the larger types tried here, up to 255, give 0
// to 5, so an unknown number still yields a usable axis.
TEST_F(DisplayMeters, LambdaAxisRangeByProbeType) {
    struct Case {
        unsigned char type;
        float maximum;
        float minimum;
    };
    const Case cases[] = {
        {0, 1.0f, 0.0f}, {1, 5.0f, 0.0f}, {2, 1.0f, 0.0f}, {3, 5.0f, 1.0f}, {4, 1.6f, 0.8f},
        {5, 5.0f, 0.0f}, {6, 5.0f, 0.0f}, {7, 5.0f, 0.0f}, {9, 5.0f, 0.0f}, {255, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        *tree.config.lambdaSensor.type.value() = c.type;
        const sDisplayMeterSetup m = setup();
        EXPECT_EQ(m.lambdaMax, c.maximum);
        EXPECT_EQ(m.lambdaMin, c.minimum);
        EXPECT_EQ(lambdaAxisRange(c.type).maximum, c.maximum);
    }
    // Setting the maximum first never meets an inverted range, whatever the
    // row before.
    for (unsigned from = 0; from < 7; ++from) {
        for (unsigned to = 0; to < 7; ++to) {
            // Tries each change between types 0 to 6. Equal is allowed: going from type 3, whose
            // minimum is 1, to type 0, whose maximum is 1, leaves an empty range for a moment but
            // not an inverted one.
            EXPECT_GE(lambdaAxisRange(to).maximum, lambdaAxisRange(from).minimum) << from << "->" << to;
            EXPECT_LE(lambdaAxisRange(to).minimum, lambdaAxisRange(to).maximum) << to;
        }
    }
}

// The sensor limits are scaled by 51 to one unit, so 51 gives 1.0 and 204 gives 4.0. The switch-on
// temperatures go through unscaled and keep their sign, as -12 shows.
TEST_F(DisplayMeters, ThrottleAndTemperatureRegionsComeFromTheConfiguration) {
    *tree.config.tpsSensor.min.value() = 51;
    *tree.config.tpsSensor.max.value() = 204;
    *tree.calib.changeOver.railTempOn.value() = -12;
    *tree.calib.changeOver.reducerTempOn.value() = 40;
    const sDisplayMeterSetup m = setup();
    EXPECT_DOUBLE_EQ(m.tpsMin, 1.0);
    EXPECT_DOUBLE_EQ(m.tpsMax, 4.0);
    EXPECT_EQ(m.railTempOn, -12);
    EXPECT_EQ(m.reducerTempOn, 40);
}

// Clears one flag at a time and expects just its own meter group to go. The pressure flag and flag
// 5 hide none of the four groups.
TEST_F(DisplayMeters, CapabilityFlagsZeroOneThreeAndFourShowTheirMeterGroups) {
    struct Case {
        int cleared;   // the flag cleared, -1 none
        bool tps, rpm, railTemp, lambda;
    };
    const Case cases[] = {
        {-1, true, true, true, true},
        {VELMORA_FEATURE_TPS, false, true, true, true},
        {VELMORA_FEATURE_RPM, true, false, true, true},
        {VELMORA_FEATURE_GAS_PRESSURE_SENSOR, true, true, true, true},   // not consulted
        {VELMORA_FEATURE_GAS_TEMP_SENSOR, true, true, false, true},
        {VELMORA_FEATURE_LAMBDA, true, true, true, false},
        {VELMORA_FEATURE_5, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cleared);
        // Taken anew for each case; otherwise the flags cleared before would stay cleared and hide
        // further groups.
        capabilities = cVelmora().snapshot();
        // The guard keeps the -1 of the first case from being used as an index.
        if (c.cleared >= 0) capabilities.features[c.cleared] = false;
        const sDisplayMeterSetup m = setup();
        EXPECT_EQ(m.tpsVisible, c.tps);
        EXPECT_EQ(m.rpmVisible, c.rpm);
        EXPECT_EQ(m.railTempVisible, c.railTemp);
        EXPECT_EQ(m.lambdaVisible, c.lambda);
    }
    // The loop variable is a reference, since a copy would leave the array as it was.
    for (bool& f : capabilities.features) f = false;
    *tree.calib.changeOver.rpmOn.value() = 1700;
    *tree.calib.changeOver.rpmCutOff.value() = 65535;
    const sDisplayMeterSetup m = setup();
    EXPECT_FALSE(m.tpsVisible || m.rpmVisible || m.railTempVisible || m.lambdaVisible);
    // The zones are set all the same.
    EXPECT_EQ(m.rpmPercent1, 21);
    EXPECT_EQ(m.rpmPercent2, 79);
}
