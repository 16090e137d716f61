/*
 * Checks how the raster maps a cell index to a state, a place and a colour. Indexes run row by
 * row, so an index stands for another cell once the column count changes; the last test follows
 * lit cells through such a change.
 */
#include <gtest/gtest.h>

#include "widget_test_app.h"
#include "widgets/Wg_led_raster.h"
#include "named_colors.h"

namespace {

TEST(LedRaster, EachCellShowsItsPaletteColour) {
    widgetTestApp();
    cLedRaster raster;
    raster.resize(170, 14);
    raster.setGrid(8, 1);
    raster.setLowColor(kGray);
    raster.setHighColor(kLime);
    // Bits 7..0 of 0xA5 onto cells 0..7.
    const int byte = 0xA5;
    // The highest bit goes to cell 0: 0xA5 is 10100101, which lights cells 0, 2, 5 and 7.
    for (int i = 0; i < 8; ++i) raster.setActive(i, (byte >> (7 - i)) & 1);
    const QImage image = renderWidget(raster);
    for (int i = 0; i < 8; ++i) {
        const bool on = (byte >> (7 - i)) & 1;
        EXPECT_EQ(raster.isActive(i), on) << i;
        EXPECT_EQ(pixelAt(image, raster.cellRect(i).center()), on ? kLime : kGray) << i;
    }
    // Between cells the background shows.
    const QPoint gap(raster.cellRect(0).right() + 1, raster.cellRect(0).center().y());
    EXPECT_EQ(pixelAt(image, gap), raster.backgroundColor());
}

TEST(LedRaster, CellsTileTheGridWithoutOverlap) {
    widgetTestApp();
    cLedRaster raster;
    // Neither side divides evenly, 101 by 7 columns or 37 by 3 rows, so the leftover pixels must
    // not cause overlaps or push cells outside.
    raster.resize(101, 37);
    raster.setGrid(7, 3);
    ASSERT_EQ(raster.cellCount(), 21);
    for (int i = 0; i < raster.cellCount(); ++i) {
        const QRect r = raster.cellRect(i);
        EXPECT_FALSE(r.isEmpty()) << i;
        EXPECT_TRUE(raster.rect().contains(r)) << i;
        for (int j = i + 1; j < raster.cellCount(); ++j) EXPECT_FALSE(r.intersects(raster.cellRect(j))) << i << j;
    }
    // Row by row from the top left.
    EXPECT_LT(raster.cellRect(6).left(), raster.width());
    EXPECT_GT(raster.cellRect(7).top(), raster.cellRect(6).bottom());
}

TEST(LedRaster, RegridKeepsRemainingCellsAndIgnoresOutsideIndexes) {
    widgetTestApp();
    cLedRaster raster;
    raster.setGrid(4, 2);
    raster.setActive(1, true);
    raster.setActive(5, true);
    raster.setActive(8, true);   // outside
    raster.setActive(-1, true);  // outside
    EXPECT_FALSE(raster.isActive(8));
    // States keep their row and column, not their index: row 1, column 1 was 1 * 4 + 1 = 5 and
    // becomes 1 * 3 + 1 = 4.
    raster.setGrid(3, 2);
    EXPECT_TRUE(raster.isActive(1));   // row 0, column 1
    EXPECT_TRUE(raster.isActive(4));   // row 1, column 1 (was index 5)
    EXPECT_FALSE(raster.isActive(5));
    EXPECT_TRUE(raster.cellRect(6).isEmpty());
}

}  // namespace
