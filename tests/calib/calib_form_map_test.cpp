// Correction map edits from the calibration window's grid and chart.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "calib/Calib_form_map.h"
#include "calib_form_tree.h"

namespace {

// Edits the correction maps as the window's grid and chart do, and checks which cells change and
// which leaves are marked for writing. Grid edits go through editMapCells, which hands each
// selected cell's old value to a function and stores the limited result. Firmware from 1100000
// works on the user map, older firmware on the coefficients. Chart edits first snap a dragged
// point to a factor and then store it in the user map. The fixture fills both maps with a uniform
// value, so a changed cell stands out.
class MapEdit : public ::testing::Test {
protected:
    MapEdit() {
        setFirmware(tree, 1220000);
        for (int r = 0; r < 15; ++r) std::fill_n(tree.calib.userMap.value()[r], 6, static_cast<unsigned char>(100));
        for (int r = 0; r < 15; ++r) std::fill_n(tree.calib.coeffs.value()[r], 6, static_cast<unsigned short>(1000));
        settle(tree);
    }

    // Returns row * 6 + column for each cell that differs from the 100 set by the fixture. A cell
    // rewritten with 100 therefore does not appear.
    std::vector<int> changedUserMapElements() const {
        std::vector<int> changed;
        for (int i = 0; i < 90; ++i) {
            if (tree.calib.userMap.constValue()[i / 6][i % 6] != 100) changed.push_back(i);
        }
        return changed;
    }

    // Ignores the old value, unlike add, which builds on it.
    static auto setTo(long long v) {
        return [v](long long) { return v; };
    }
    static auto add(long long v) {
        return [v](long long old) { return old + v; };
    }

    cDevTarvos tree;
};

}  // namespace

TEST_F(MapEdit, ASelectionChangesExactlyItsCells) {
    // The selection counts from 1, includes its ends and is given as first row, first column, last
    // row, last column. Rows 2 to 3 and columns 4 to 6 become indexes 9 to 11 and 15 to 17.
    editMapCells(tree, {2, 4, 3, 6}, setTo(120));
    EXPECT_EQ(changedUserMapElements(), (std::vector<int>{9, 10, 11, 15, 16, 17}));
    EXPECT_TRUE(tree.changeEvent()->isSet());
}

TEST_F(MapEdit, ResultsStayWithinTheElementsRange) {
    struct Case {
        unsigned firmware;
        long long before;
        long long edited;
        long long stored;
    };
    // Results are limited to what the cell can hold, 0 to 255 in the user map and 0 to 65535 in
    // the coefficients: 9999 is stored as 255, 69999 as 65535 and -1 as 0.
    const Case cases[] = {
        {1220000, 10, -10, 0},     {1220000, 30, 10, 10},      {1220000, 100, 9999, 255}, {1220000, 250, 255, 255},
        {1220000, 100, 155, 155},  {10900, 60000, 65535, 65535}, {10900, 60000, 69999, 65535},
        {11000, 5, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << ": " << c.before << " -> " << c.edited);
        setFirmware(tree, c.firmware);
        const bool userMap = c.firmware >= 1100000;
        if (userMap) tree.calib.userMap.value()[0][0] = static_cast<unsigned char>(c.before);
        else tree.calib.coeffs.value()[0][0] = static_cast<unsigned short>(c.before);
        // No cell can hold -1, so a matching value afterwards proves that the edit function ran
        // and was given the old content.
        long long seen = -1;
        editMapCells(tree, {1, 1, 1, 1}, [&](long long old) {
            seen = old;
            return c.edited;
        });
        EXPECT_EQ(seen, c.before);
        const long long stored = userMap ? tree.calib.userMap.value()[0][0] : tree.calib.coeffs.value()[0][0];
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(MapEdit, OnlyTheUserMapIsMarkedFrom1100000AndTheWholeBranchBelow) {
    editMapCells(tree, {1, 1, 1, 1}, add(5));
    EXPECT_EQ(tree.calib.userMap.value()[0][0], 105);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.userMap"});

    settle(tree);
    setFirmware(tree, 10900);
    editMapCells(tree, {1, 1, 1, 1}, add(5));
    EXPECT_EQ(tree.calib.coeffs.value()[0][0], 1005);
    // Still 105 from the first edit: the older firmware changes the coefficients alone.
    EXPECT_EQ(tree.calib.userMap.value()[0][0], 105);
    cElementList present;
    // Collects the leaves present at 10900, all of which must now be marked. The user map is not
    // among them.
    tree.calib.getLeaves(present);
    std::vector<std::string> all;
    for (cElement* e : present) all.push_back(e->getPath());
    EXPECT_EQ(writeRequested(tree), all);
    EXPECT_EQ(std::count(all.begin(), all.end(), "calib.coeffs"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "calib.userMap"), 0);
}

TEST_F(MapEdit, PsiCorrectionsBackToOne) {
    // Spoils the first and last cells of the 14 by 11 table, so a reset that stops short at either
    // end is noticed.
    tree.calib.psiMap.value()[13][10] = 7;
    tree.calib.psiMap.value()[0][0] = 0;
    resetPsiMap(tree);
    for (int r = 0; r < 14; ++r) {
        for (int c = 0; c < 11; ++c) ASSERT_EQ(tree.calib.psiMap.value()[r][c], 1000) << r << "," << c;
    }
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.psiMap"});
    settle(tree);
    setFirmware(tree, 10900);   // the firmware is not asked
    resetPsiMap(tree);
    // Asked on the node itself, because writeRequested lists present leaves only.
    EXPECT_EQ(tree.calib.psiMap.getWriteRequest(), 1);
}

TEST_F(MapEdit, ADraggedPointSnapsToHundredthsWithinTheFactorRange) {
    // The value is rounded to hundredths and held within 0.10 to 2.55: 1.235 becomes 124 percent,
    // 0.05 becomes 10. The cases of 1e30 matter because converting such a double to int before
    // limiting it would be undefined.
    const struct {
        double axis;
        double factor;
        int percent;
    } cases[] = {{1.234, 1.23, 123}, {1.235, 1.24, 124}, {2.5, 2.5, 250},  {2.56, 2.55, 255}, {9.0, 2.55, 255},
                 {0.1, 0.1, 10},     {0.05, 0.1, 10},    {-0.3, 0.1, 10},  {-1e30, 0.1, 10},  {1e30, 2.55, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        const sChartPoint p = snapChartPoint(c.axis);
        EXPECT_NEAR(p.factor, c.factor, 1e-9);
        EXPECT_EQ(p.percent, c.percent);
    }
}

TEST_F(MapEdit, ADraggedPointIsStoredByRpmRangeWithTheUserMapAloneMarked) {
    setFirmware(tree, 1220000);   // counters and controller-measured values present
    storeChartPoint(tree, 4, 123, false);
    // Without the low flag a point fills columns 1 to 5 of its row: 4 * 6 + 1 = 25 up to 29. With
    // the flag set, as in the next call, column 0 alone changes.
    EXPECT_EQ(changedUserMapElements(), (std::vector<int>{25, 26, 27, 28, 29}));
    EXPECT_EQ(tree.calib.userMap.value()[4][1], 123);
    storeChartPoint(tree, 0, 10, true);
    EXPECT_EQ(tree.calib.userMap.value()[0][0], 10);
    EXPECT_EQ(tree.calib.userMap.value()[0][1], 100);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.userMap"});
    // Neighbouring leaves stay unmarked, so a chart edit does not request them to be written along
    // with the map.
    EXPECT_EQ(tree.calib.advanced.counter1.getWriteRequest(), 0);
    EXPECT_EQ(tree.calib.autoCalib.status.getWriteRequest(), 0);

    settle(tree);
    storeChartPoint(tree, 15, 200, true);   // no such point
    storeChartPoint(tree, -1, 200, true);
    EXPECT_TRUE(writeRequested(tree).empty());
    EXPECT_FALSE(tree.changeEvent()->isSet());
}
