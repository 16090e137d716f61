// The calibration window's live strip computed from a tree snapshot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calib/Calib_form_live.h"
#include "calib_form_tree.h"

namespace {

// Computes the texts and the chart highlight of the live strip from raw display values, one tick
// at a time. The tests write raw values into the tree, call tick() and compare the strip it
// returns. The history member is passed to every tick and carries the last rpm samples and the
// highlighted point from one to the next, so the order and number of ticks matter within a test.
// The cell and marker calculations are plain functions that need neither tree nor history.
class LiveStrip : public ::testing::Test {
protected:
    LiveStrip() { setFirmware(tree, 1220000); }

    sCalibLiveStrip tick(double factor = 1.0) { return calibLiveStrip(tree, factor, history, "."); }

    cDevTarvos tree;
    sCalibLiveHistory history;
};

}  // namespace

TEST_F(LiveStrip, RpmIsTheMeanOfTheLastThreeSamples) {
    struct Run {
        unsigned rpm;
        std::vector<std::string> shown;
    };
    // An empty history counts as zeros: 900 shows (0 + 0 + 900) / 3 = 300 first and reaches 900 on
    // the third tick. Means below 100 are padded to three digits.
    const Run runs[] = {{900, {"300", "600", "900", "900"}}, {60, {"020", "040", "060"}}, {0, {"000"}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.rpm);
        // Without this reset the samples of the previous run would enter the first means of the
        // next.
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
    // The window now holds 3000, 3000 and 0, so the mean is 2000; one tick later a second zero
    // brings it to 1000.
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
    // A raw lambda of 51 stands for 1.00, so 255 shows 255 / 51 = 5.00.
    EXPECT_EQ(s.lambda, "1.00");
    EXPECT_EQ(tick(1.2).gasInj, "6.00");
    *tree.display.lambda.value() = 255;
    EXPECT_EQ(tick().lambda, "5.00");
    EXPECT_EQ(calibLiveStrip(tree, 1.0, history, ",").petInj, "4,50");
}

TEST_F(LiveStrip, GasPressureByFirmwareAndSensorType) {
    struct Case {
        unsigned firmware, sensorType;
        const char* shown;
    };
    // With a raw pressure of 120 and a map of 35, firmware from 1100000 shows (120 + 35) / 100 =
    // 1.55 for type 1, 1.00 more than the plain 1.20 for type 2, double for type 3, and 0.00 for
    // types 0 and 4. Below it type 3 is still doubled, while the other types tried show 1.20.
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
    // The expected cells follow whole thousands, so 999 is still 0 and 1000 is 1. Columns stop at
    // 5 and rows at 14: 7200 rpm lands in column 5 and 20000 us in row 14.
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
        // Rows to redraw, with -1 for none. Each step depends on the one before, since the history
        // remembers the highlighted row.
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
        // Cell {0, 0} lies one column and one row into the grid, and the marker's 10 by 22 is
        // taken off the cell's far edges. Cell {2, 4} gives left 3 * 60 + 8 + 59 - 10 = 237 and
        // top 5 * 21 + 24 + 20 - 22 = 127.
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

TEST_F(LiveStrip, ThePhaseNumberIsShownAsIs) {
    *tree.display.ezPhase.value() = 7;
    EXPECT_EQ(tick().phase, "7");
    *tree.display.ezPhase.value() = 255;
    EXPECT_EQ(tick().phase, "255");
}
