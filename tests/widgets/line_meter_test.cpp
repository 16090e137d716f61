/*
 * Exercises cLineMeter through its setters and, where drawing matters, by rendering it to an image
 * and reading single pixels. Tests start from a freshly built meter with the same size and region
 * colours, then change its scale, regions or value. pixelOf turns a scale value into a column, and
 * barRect gives the row to read. Columns below the value are expected in their region's full
 * colour, those above it in the dimmed one.
 */
#include <memory>

#include <gtest/gtest.h>

#include "widget_test_app.h"
#include "widgets/Wg_line_meter.h"
#include "named_colors.h"

namespace {

// The caller owns the returned meter. widgetTestApp runs first because Qt allows no widget before
// its application object exists. Region bounds are left to the tests that need them.
cLineMeter* pressureMeter() {
    widgetTestApp();
    auto* m = new cLineMeter;
    m->resize(304, 20);
    m->setScaleMin(0);
    m->setScaleMax(3.0);
    m->setRegionColor(1, kLime);
    m->setRegionColor(2, kRed);
    m->setRegionColor(3, kYellow);
    return m;
}

TEST(LineMeter, RegionBoundsAreStoredAsGiven) {
    std::unique_ptr<cLineMeter> m(pressureMeter());
    m->setRegion(1, 0, -0.4);  // a negative reducer pressure
    m->setRegion(2, -0.4, 2.0);
    m->setRegion(3, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(m->region(1).toValue, -0.4);
    EXPECT_DOUBLE_EQ(m->region(2).fromValue, -0.4);
    // 140 lies far beyond the scale's end of 3.0 and must still be stored unclamped.
    m->setRegionTo(3, 140);
    EXPECT_DOUBLE_EQ(m->region(3).toValue, 140);
    // Numbers outside 1..3 do nothing.
    m->setRegion(4, 1, 2);
    m->setRegionFrom(0, 9);
    EXPECT_FALSE(m->region(4).color.isValid());
    EXPECT_DOUBLE_EQ(m->region(1).fromValue, 0);
}

TEST(LineMeter, LitUpToTheValueInRegionColours) {
    std::unique_ptr<cLineMeter> m(pressureMeter());
    // Below 1100000: lime 0..1.0, red empty at 1.0, yellow 1.0..3.0 on a 0..2.5 scale.
    m->setScaleMax(2.5);
    m->setRegion(1, 0, 1.0);
    m->setRegion(2, 1.0, 1.0);
    m->setRegion(3, 1.0, 3.0);
    // The value splits region 3: 1.3 lies below 1.6 and is lit, 2.0 lies above it and is dimmed.
    m->setValue(1.6);
    const QImage image = renderWidget(*m);
    const int y = m->barRect().center().y();
    EXPECT_EQ(pixelAt(image, QPoint(m->pixelOf(0.5), y)), kLime);
    EXPECT_EQ(pixelAt(image, QPoint(m->pixelOf(1.3), y)), kYellow);
    EXPECT_EQ(pixelAt(image, QPoint(m->pixelOf(2.0), y)), cLineMeter::dimmed(kYellow));
    // The empty region shows nowhere.
    for (int x = m->barRect().left(); x <= m->barRect().right(); ++x)
        EXPECT_NE(pixelAt(image, QPoint(x, y)), kRed) << x;
}

TEST(LineMeter, ValueOutsideTheScaleFillsToTheEnd) {
    std::unique_ptr<cLineMeter> m(pressureMeter());
    m->setRegion(1, 0, 3);
    m->setValue(7);
    QImage image = renderWidget(*m);
    const int y = m->barRect().center().y();
    EXPECT_EQ(pixelAt(image, QPoint(m->barRect().right(), y)), kLime);
    m->setValue(-1);
    image = renderWidget(*m);
    EXPECT_EQ(pixelAt(image, QPoint(m->barRect().left(), y)), cLineMeter::dimmed(kLime));
}

TEST(LineMeter, EmptyScaleDrawsNoBar) {
    std::unique_ptr<cLineMeter> m(pressureMeter());
    // Equal ends leave a span of zero, against which no value can be scaled.
    m->setScaleMin(3);
    m->setScaleMax(3);
    m->setValue(3);
    const QImage image = renderWidget(*m);
    EXPECT_EQ(pixelAt(image, m->barRect().center()), m->backgroundColor());
}

}  // namespace
