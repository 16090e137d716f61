// The calibration window's live strip computed from a tree snapshot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calib/Calib_form_live.h"
#include "calib_form_tree.h"

namespace {

class LiveStrip : public ::testing::Test {
protected:
    LiveStrip() { setFirmware(tree, 1220000); }

    sCalibLiveStrip tick(double factor = 1.0) {
        sCalibLiveStrip strip = calibLiveStrip(tree, factor, gasLed, history, ".");
        if (strip.fuelStateKnown && strip.gasLed) gasLed = *strip.gasLed;
        return strip;
    }

    cDevTarvos tree;
    sCalibLiveHistory history;
    eLamp gasLed = eLamp::DarkRed;
};

}  // namespace

TEST_F(LiveStrip, RpmIsTheMeanOfTheLastThreeSamples) {
    struct Run {
        unsigned rpm;
        std::vector<std::string> shown;
    };
    const Run runs[] = {{900, {"300", "600", "900", "900"}}, {60, {"020", "040", "060"}}, {0, {"000"}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.rpm);
        history = {};
        *tree.display.rpm.value() = static_cast<unsigned short>(run.rpm);
        for (const std::string& shown : run.shown) EXPECT_EQ(tick().rpm, shown);
    }
}

TEST_F(LiveStrip, TheHistoryCarriesOverWhateverHappensBetweenTicks) {
    // A disconnection in between changes nothing: the next mean still
    // includes the samples from before it.
    *tree.display.rpm.value() = 3000;
    tick();
    tick();
    *tree.display.rpm.value() = 0;
    EXPECT_EQ(tick().rpm, "2000");
    EXPECT_EQ(tick().rpm, "1000");
}

TEST_F(LiveStrip, TimesLambdaAndTheGasFactor) {
    *tree.display.petInjTime.value() = 4500;
    *tree.display.gasInjTime.value() = 5000;
    *tree.display.lambda.value() = 51;
    sCalibLiveStrip s = tick();
    EXPECT_EQ(s.petInj, "4.50");
    EXPECT_EQ(s.gasInj, "5.00");
    EXPECT_EQ(s.lambda, "1.00");
    EXPECT_EQ(tick(1.2).gasInj, "6.00");
    *tree.display.lambda.value() = 255;
    EXPECT_EQ(tick().lambda, "5.00");
    EXPECT_EQ(calibLiveStrip(tree, 1.0, gasLed, history, ",").petInj, "4,50");
}

TEST_F(LiveStrip, GasPressureByFirmwareAndSensorType) {
    struct Case {
        unsigned firmware, sensorType;
        const char* shown;
    };
    const Case cases[] = {
        {1100000, 1, "1.55"}, {1100000, 2, "2.20"}, {1100000, 3, "2.40"}, {1100000, 0, "0.00"},
        {1220000, 4, "0.00"}, {10900, 3, "2.40"},   {10900, 1, "1.20"},   {10900, 0, "1.20"},
        {1099999, 2, "1.20"},
    };
    *tree.display.gasPress.value() = 120;
    *tree.display.map.value() = 35;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " type " << c.sensorType);
        setFirmware(tree, c.firmware);
        *tree.config.pressSensor.sensorType.value() = static_cast<unsigned char>(c.sensorType);
        EXPECT_EQ(tick().press, c.shown);
    }
}

TEST_F(LiveStrip, TheOperatingPointPicksACellAndTheChartPoint) {
    struct Case {
        unsigned rpm, petInj;
        int col, row;
    };
    const Case cases[] = {
        {2500, 4500, 2, 4}, {0, 0, 0, 0},       {999, 999, 0, 0},     {2500, 1000, 2, 1},
        {7200, 4500, 5, 4}, {5000, 14000, 5, 14}, {2500, 20000, 2, 14}, {65535, 65535, 5, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rpm << " rpm, " << c.petInj << " us");
        const sMapCell cell = operatingPointCell(c.rpm, c.petInj);
        EXPECT_EQ(cell.col, c.col);
        EXPECT_EQ(cell.row, c.row);
    }
}

TEST_F(LiveStrip, TheHighlightMovesOnlyWhenTheRowChanges) {
    struct Step {
        unsigned petInj;
        int unhighlight, highlight;
    };
    const Step steps[] = {
        {4500, -1, 4},     // the first highlight: nothing to turn back
        {4900, -1, -1},    // the same row: no redraw
        {20000, 4, 14},
        {1000, 14, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.petInj);
        *tree.display.petInjTime.value() = static_cast<unsigned short>(s.petInj);
        const sCalibLiveStrip strip = tick();
        EXPECT_EQ(strip.unhighlight, s.unhighlight);
        EXPECT_EQ(strip.highlight, s.highlight);
    }
    EXPECT_EQ(history.highlightedPoint, 1);
}

TEST_F(LiveStrip, TheMarkerSitsInTheCornerOfItsCell) {
    const sGridGeometry grid{8, 24, 59, 20, 1};
    const struct {
        sMapCell cell;
        int left, top;
    } cases[] = {{{0, 0}, 8 + 60 + 59 - 10, 24 + 21 + 20 - 22}, {{2, 4}, 3 * 60 + 8 + 59 - 10, 5 * 21 + 24 + 20 - 22},
                 {{5, 14}, 6 * 60 + 8 + 59 - 10, 15 * 21 + 24 + 20 - 22}};
    for (const auto& c : cases) {
        const sMarkerPlace p = mapMarkerPlace(c.cell, grid, 10, 22);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
    }
}

TEST_F(LiveStrip, GasLevelLampsByFirmware) {
    using L = eLamp;
    struct Case {
        unsigned firmware, level;
        L lamps[6];
    };
    const Case cases[] = {
        {1100000, 0, {L::DarkGreen, L::DarkRed, L::DarkRed, L::DarkRed, L::DarkRed, L::DarkRed}},
        {1100000, 1, {L::Red, L::DarkRed, L::DarkRed, L::DarkRed, L::DarkRed, L::DarkRed}},
        {1100000, 4, {L::DarkGreen, L::Lime, L::Lime, L::Lime, L::DarkRed, L::DarkRed}},
        {10900, 0, {L::Red, L::DarkRed, L::DarkRed, L::DarkRed, L::DarkRed, L::DarkRed}},
        {10900, 5, {L::DarkGreen, L::Lime, L::Lime, L::Lime, L::Lime, L::Lime}},
        {10900, 255, {L::DarkGreen, L::Lime, L::Lime, L::Lime, L::Lime, L::Lime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " level " << c.level);
        setFirmware(tree, c.firmware);
        *tree.display.gasLevel.value() = static_cast<unsigned char>(c.level);
        const sCalibLiveStrip strip = tick();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(strip.gasLevel[i], c.lamps[i]) << "lamp " << i + 1;
    }
}

TEST_F(LiveStrip, FuelStatesSetLampsAndFrames) {
    struct Case {
        unsigned char fuel;
        std::optional<eLamp> gasLed;
        eLamp petrolLed;
        bool petrolFrame, gasFrame;
    };
    const Case cases[] = {
        {2, eLamp::Lime, eLamp::DarkGreen, false, true},
        {3, eLamp::DarkRed, eLamp::Red, true, false},
        {1, std::nullopt, eLamp::DarkGreen, true, false},   // blinking, no change on this tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fuel));
        *tree.display.currFuel.value() = c.fuel;
        const sCalibLiveStrip strip = tick();
        EXPECT_TRUE(strip.fuelStateKnown);
        EXPECT_EQ(strip.gasLed, c.gasLed);
        EXPECT_EQ(strip.petrolLed, c.petrolLed);
        EXPECT_EQ(strip.petrolFrame, c.petrolFrame);
        EXPECT_EQ(strip.gasFrame, c.gasFrame);
    }
    for (unsigned char unknown : {0, 4, 255}) {
        *tree.display.currFuel.value() = unknown;
        EXPECT_FALSE(tick().fuelStateKnown);
    }
}

TEST_F(LiveStrip, WaitingToChangeOverBlinksTheGasLampEveryFifthTick) {
    *tree.display.currFuel.value() = 1;
    std::vector<int> changes;
    for (int t = 1; t <= 12; ++t) {
        const sCalibLiveStrip strip = tick();
        if (strip.gasLed) changes.push_back(t);
    }
    EXPECT_EQ(changes, (std::vector<int>{5, 10}));
    EXPECT_EQ(gasLed, eLamp::DarkRed);   // on at 5, off again at 10

    // Other states keep the count: after a pause on gas, three more ticks of
    // state 1 finish the period begun before it.
    *tree.display.currFuel.value() = 2;
    tick();
    tick();
    EXPECT_EQ(history.gasLedBlinkCount, 2);
    *tree.display.currFuel.value() = 1;
    tick();
    EXPECT_FALSE(tick().gasLed.has_value());
    const sCalibLiveStrip fifth = tick();
    ASSERT_TRUE(fifth.gasLed.has_value());
    EXPECT_EQ(*fifth.gasLed, eLamp::DarkRed);   // it was lime from the gas state
}

TEST_F(LiveStrip, ThePhaseNumberIsShownAsIs) {
    *tree.display.ezPhase.value() = 7;
    EXPECT_EQ(tick().phase, "7");
    *tree.display.ezPhase.value() = 255;
    EXPECT_EQ(tick().phase, "255");
}
