// What the calibration window shows of a tree snapshot.

#include <gtest/gtest.h>

#include "calib/Calib_form_load.h"
#include "calib_form_tree.h"

namespace {

// Converts a tree snapshot into what the calibration window displays: number texts, list indexes,
// map cells, chart factors and the switches that show or enable controls. The tests write raw
// values, choose a firmware and compare the fields of the sCalibFormLoad that calibFormLoad
// returns. The firmware decides which nodes are read and how they are scaled, so many tests load
// the same raw values on both sides of a version boundary. Hardware version and sensor type matter
// for some of the controls.
class FormLoad : public ::testing::Test {
protected:
    FormLoad() { setFirmware(tree, 1220000); }
    sCalibFormLoad load(bool lowColumn = false) { return calibFormLoad(tree, lowColumn, ","); }
    cDevTarvos tree;
};

}  // namespace

TEST_F(FormLoad, KIsScaledByItsNodesOwnScale) {
    // From firmware 10900 the raw value is divided by 1000, below it by 1024: 1000 / 1024 = 0.977
    // shows as 0,98. The load does not apply the entry limit of 3.0, so 65530 appears as 65,53.
    const struct {
        unsigned firmware, raw;
        const char* shown;
    } cases[] = {{10900, 1000, "1,00"}, {10899, 1000, "0,98"}, {1220000, 2500, "2,50"}, {10800, 2560, "2,50"},
                 {1100000, 0, "0,00"},  {10900, 65530, "65,53"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " " << c.raw);
        setFirmware(tree, c.firmware);
        *tree.calib.autoCalib.k.value() = static_cast<unsigned short>(c.raw);
        EXPECT_EQ(load().k, c.shown);
    }
}

TEST_F(FormLoad, ValuesAsTheirListsShowThem) {
    auto& co = tree.calib.changeOver;
    *tree.calib.autoCalib.tau.value() = -500;
    *co.rpmOff.value() = 300;
    *co.rpmOn.value() = 1800;
    *co.rpmCutOff.value() = 5200;
    *co.railTempOff.value() = -3;
    *co.railTempOn.value() = 30;
    *co.reducerTempOff.value() = 15;
    *co.reducerTempOn.value() = 70;
    *co.pressOff.value() = 5;
    *co.pressOn.value() = 29;
    *co.petToGasDelay.value() = 1500;
    *co.overlappingPhaseTime.value() = 300;
    *co.maxGasInjTime.value() = 12500;
    // Each list has its own scale and number of decimals: pressures are divided by 100 (29 shows
    // 0,29), delays by 1000 with one decimal (1500 shows 1,5), and rpm and temperatures appear
    // unscaled.
    const sCalibFormLoad v = load();
    EXPECT_EQ(v.tau, "-0,50");
    EXPECT_EQ(v.rpmOff, "300");
    EXPECT_EQ(v.rpmOn, "1800");
    EXPECT_FALSE(v.rpmCutOffInactive);
    EXPECT_EQ(v.rpmCutOff, "5200");
    EXPECT_EQ(v.railTempOff, "-3");
    EXPECT_EQ(v.railTempOn, "30");
    EXPECT_EQ(v.reducerTempOff, "15");
    EXPECT_EQ(v.reducerTempOn, "70");
    EXPECT_EQ(v.pressOff, "0,05");
    EXPECT_EQ(v.pressOn, "0,29");
    EXPECT_EQ(v.petToGasDelay, "1,5");
    EXPECT_EQ(v.overlappingPhaseTime, "0,3");
    EXPECT_EQ(v.maxGasInjTime, "13");   // whole ms, rounded

    *co.rpmCutOff.value() = 65535;
    *co.petToGasDelay.value() = 500;
    // A raw 65535 marks the rpm cut-off as inactive; it is not a speed to display.
    EXPECT_TRUE(load().rpmCutOffInactive);
    EXPECT_EQ(load().petToGasDelay, "0,5");
    // The decimal separator comes from the caller, not from the tree.
    EXPECT_EQ(calibFormLoad(tree, false, ".").pressOn, "0.29");
}

TEST_F(FormLoad, ChangeOverFlagsEachFromItsOwnBit) {
    // Bit 0 is the gas level flag, bit 1 selects the event and bit 2 the delay. 0xF8 sets just the
    // five bits above them and must change nothing.
    const struct {
        unsigned char type;
        bool gasLevelLow;
        int onEvent, offDelay;
    } cases[] = {{0x00, false, 0, 0}, {0x01, true, 0, 0}, {0x02, false, 1, 0}, {0x04, false, 0, 1}, {0xF8, false, 0, 0},
                 {0xFF, true, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        *tree.calib.changeOver.typeOfChangeOver.value() = c.type;
        const sCalibFormLoad v = load();
        EXPECT_EQ(v.offWhenGasLevelLow, c.gasLevelLow);
        EXPECT_EQ(v.onEventIndex, c.onEvent);
        EXPECT_EQ(v.offDelayIndex, c.offDelay);
    }
}

TEST_F(FormLoad, OverlapListsByFirmware) {
    auto& co = tree.calib.changeOver;
    *co.overlappingTime.value() = 0x57;
    *co.gasToPetOverlapTime.value() = -128;
    *co.petToGasOverlapTime.value() = 127;

    // Both storage forms are filled beforehand, so the version alone decides which one is read.
    // The packed 0x57 splits into 5 - 7 = -2 for off and 7 - 7 = 0 for on, and the list runs from
    // -5 to 5.
    setFirmware(tree, 1099999);
    sCalibFormLoad v = load();
    EXPECT_EQ(v.overlapLowest, -5);
    EXPECT_EQ(v.overlapHighest, 5);
    EXPECT_EQ(v.overlapOff, "-2");
    EXPECT_EQ(v.overlapOn, "0");

    // One version later the two signed bytes are read instead, and the list limits widen to the
    // whole signed byte range.
    setFirmware(tree, 1100000);
    v = load();
    EXPECT_EQ(v.overlapLowest, -128);
    EXPECT_EQ(v.overlapHighest, 127);
    EXPECT_EQ(v.overlapOff, "-128");
    EXPECT_EQ(v.overlapOn, "127");
}

TEST_F(FormLoad, TheGridShowsTheFirmwaresMapAndTheChartAUserMapColumn) {
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) {
            // The user map stays below 256 and the coefficients start at 1000, so a displayed cell
            // reveals which map it came from. Row 14, column 5 holds 100 + 14 + 5 = 119.
            tree.calib.userMap.value()[r][c] = static_cast<unsigned char>(100 + r + c);
            tree.calib.coeffs.value()[r][c] = static_cast<unsigned short>(1000 + 10 * r + c);
        }
    }
    // Columns 0 and 1 of row 3 get clearly different values, so the chart test can tell which
    // column was read.
    tree.calib.userMap.value()[3][1] = 255;
    tree.calib.userMap.value()[3][0] = 100;

    setFirmware(tree, 1100000);
    sCalibFormLoad v = load();
    // Cells are laid out row by row, six to a row, so row 3, column 1 is index 19.
    EXPECT_EQ(v.mapCells[3 * 6 + 1], 255u);
    EXPECT_EQ(v.mapCells[14 * 6 + 5], 119u);
    EXPECT_DOUBLE_EQ(v.chart[3], 2.55);
    EXPECT_DOUBLE_EQ(v.chart[0], 1.01);
    // The low column flag switches the chart from column 1 to column 0, where row 3 holds 100 and
    // gives 1.00.
    EXPECT_DOUBLE_EQ(load(true).chart[3], 1.00);

    setFirmware(tree, 1099999);   // the chart reads the user map still
    v = load();
    // Below 1100000 the grid shows the coefficients: 1000 + 10 * 3 + 1 = 1031.
    EXPECT_EQ(v.mapCells[3 * 6 + 1], 1031u);
    EXPECT_DOUBLE_EQ(v.chart[3], 2.55);
}

TEST_F(FormLoad, ChartFactorsOnTheHundredthsGrid) {
    const std::pair<unsigned, double> cases[] = {{0, 0.0}, {10, 0.1}, {29, 0.29}, {100, 1.0}, {123, 1.23}, {255, 2.55}};
    // Compared with a tolerance because a factor such as 0.29 has no exact binary form.
    for (const auto& [percent, factor] : cases) EXPECT_NEAR(chartFactor(percent), factor, 1e-9) << percent;
}

TEST_F(FormLoad, SmoothChangeOverFromFirmware1101341) {
    auto& adv = tree.calib.advanced;
    *adv.mode.value() = 2;
    *adv.temperature.value() = 35;
    *adv.phaseOneCycles.value() = 4000;
    *adv.phaseTwoCycles.value() = 20;
    *adv.period.value() = 21;
    *adv.intensity.value() = 3500;

    setFirmware(tree, 1101340);
    // One version too early the parameters are not displayed and the temperature text stays empty,
    // although the tree holds 35.
    EXPECT_FALSE(load().smoothChangeOver);
    EXPECT_EQ(load().temperature, "");

    setFirmware(tree, 1101341);
    const sCalibFormLoad v = load();
    EXPECT_TRUE(v.smoothChangeOver);
    EXPECT_EQ(v.modeIndex, 2);
    EXPECT_EQ(v.temperature, "35");
    EXPECT_EQ(v.phaseOneCycles, "4000");
    EXPECT_EQ(v.phaseTwoCycles, "20");
    EXPECT_EQ(v.period, "21");
    EXPECT_EQ(v.intensity, "3500");

    *adv.mode.value() = 4;
    // Modes 0 to 3 are the ones that can be stored; 4 has no list entry, so the index becomes -1.
    EXPECT_EQ(load().modeIndex, -1);
}

TEST_F(FormLoad, ThePressureOffTableFromFirmware1100043) {
    for (int i = 0; i < 15; ++i) tree.calib.changeOver.pressOffTab.value()[i] = static_cast<unsigned char>(20 + i);
    // Replaces the 34 from the loop so that the top of the byte range is displayed as well.
    tree.calib.changeOver.pressOffTab.value()[14] = 255;
    setFirmware(tree, 1100042);
    EXPECT_FALSE(load().pressOffTable);
    setFirmware(tree, 1100043);
    const sCalibFormLoad v = load();
    ASSERT_TRUE(v.pressOffTable);
    EXPECT_EQ(v.pressOffTab[0], "20");
    EXPECT_EQ(v.pressOffTab[13], "33");
    EXPECT_EQ(v.pressOffTab[14], "255");
}

TEST_F(FormLoad, ControlsByFirmwareHardwareAndSensor) {
    struct Case {
        unsigned firmware, hardware, sensor;
        bool overlap, pressure, phasePeriod, memo, offDelay, heating, phaseNumber;
    };
    // The rows sit on both sides of each boundary. Overlap starts at 10601, the memo at 10607, the
    // off delay at 10804, the heating level at 1101341 and the phase number at 1101352. From
    // 1100000 sensor type 2 disables pressure, and the phase period also needs hardware 3 or 4:
    // 1100000 with hardware 2 still hides it.
    const Case cases[] = {
        {10600, 3, 1, false, true, false, false, false, false, false},
        {10601, 3, 1, true, true, false, false, false, false, false},
        {10606, 3, 2, true, true, false, false, false, false, false},
        {10607, 3, 2, true, true, false, true, false, false, false},
        {10803, 3, 1, true, true, false, true, false, false, false},
        {10804, 3, 1, true, true, false, true, true, false, false},
        {1099999, 3, 2, true, true, false, true, true, false, false},
        {1100000, 3, 2, true, false, true, true, true, false, false},
        {1100000, 2, 1, true, true, false, true, true, false, false},
        {1101340, 3, 3, true, true, true, true, true, false, false},
        {1101341, 3, 1, true, true, true, true, true, true, false},
        {1101351, 4, 1, true, true, true, true, true, true, false},
        {1101352, 4, 1, true, true, true, true, true, true, true},
        {1220000, 2, 2, true, false, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " hw " << c.hardware << " sensor " << c.sensor);
        setFirmware(tree, c.firmware);
        *tree.controller.hardwareVer.value() = static_cast<unsigned char>(c.hardware);
        *tree.config.pressSensor.sensorType.value() = static_cast<unsigned char>(c.sensor);
        const sCalibFormLoad v = load();
        EXPECT_EQ(v.overlapAndEventShown, c.overlap);
        EXPECT_EQ(v.pressureEnabled, c.pressure);
        EXPECT_EQ(v.phasePeriodShown, c.phasePeriod);
        EXPECT_EQ(v.memoShown, c.memo);
        EXPECT_EQ(v.offDelayShown, c.offDelay);
        EXPECT_EQ(v.heatingLevelShown, c.heating);
        EXPECT_EQ(v.phaseNumberShown, c.phaseNumber);
    }
}
