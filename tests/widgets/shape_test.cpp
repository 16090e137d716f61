/*
 * Renders cShape offscreen and checks single pixels in the middle, on the outline and in the
 * corners; a pixel that still has the fill of renderWidget shows that nothing was painted there.
 * Each test calls widgetTestApp before it makes a widget, since Qt needs the application object
 * first.
 */
#include <gtest/gtest.h>

#include "widget_test_app.h"
#include "widgets/Wg_shape.h"
#include "named_colors.h"

namespace {

// Must stay equal to the fill colour in renderWidget, or the checks for unpainted pixels compare
// with a colour that is never there.
const QColor kBackground(1, 2, 3);  // what renderWidget puts behind
const QColor kDarkRed(64, 0, 0);

struct ShapeCase {
    cShape::Kind kind;
    bool cornerShowsBehind;
};

class ShapeKinds : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeKinds, BrushInsidePenOnTheEdgeCornersByKind) {
    widgetTestApp();
    cShape shape;
    shape.resize(60, 40);
    shape.setKind(GetParam().kind);
    shape.setBrushColor(kDarkRed);
    shape.setPenColor(kLime);
    shape.setPenWidth(3);
    const QImage image = renderWidget(shape);
    const QRect figure = shape.figureRect();
    EXPECT_EQ(pixelAt(image, figure.center()), kDarkRed);
    // One pixel in from the middle of the left edge lies in the 3-pixel outline.
    EXPECT_EQ(pixelAt(image, QPoint(figure.left() + 1, figure.center().y())), kLime);
    // QRect::bottom() is the last row inside the rectangle, so one less is the middle row of the
    // 3-pixel outline.
    EXPECT_EQ(pixelAt(image, QPoint(figure.center().x(), figure.bottom() - 1)), kLime);
    EXPECT_EQ(pixelAt(image, figure.topLeft()) == kBackground, GetParam().cornerShowsBehind);
}

INSTANTIATE_TEST_SUITE_P(Shape, ShapeKinds,
                         ::testing::Values(ShapeCase{cShape::Rectangle, false}, ShapeCase{cShape::RoundRect, true},
                                           ShapeCase{cShape::Circle, true}));

TEST(Shape, CircleIsTheLargestCentredSquare) {
    widgetTestApp();
    cShape shape;
    shape.resize(60, 20);
    shape.setKind(cShape::Circle);
    // The side is the smaller extent, 20, and the left edge is (60 - 20) / 2 = 20.
    EXPECT_EQ(shape.figureRect(), QRect(20, 0, 20, 20));
    const QImage image = renderWidget(shape);
    EXPECT_EQ(pixelAt(image, QPoint(5, 10)), kBackground);
}

TEST(Shape, FrameWithoutBrushAndShapeWithoutPen) {
    widgetTestApp();
    cShape frame;
    frame.resize(40, 30);
    frame.setKind(cShape::RoundRect);
    frame.setBrushStyle(Qt::NoBrush);
    frame.setPenColor(QColor(255, 0, 0));
    frame.setPenWidth(3);
    QImage image = renderWidget(frame);
    EXPECT_EQ(pixelAt(image, QPoint(20, 15)), kBackground);
    EXPECT_EQ(pixelAt(image, QPoint(1, 15)), QColor(255, 0, 0));

    cShape stripe;
    stripe.resize(16, 16);
    stripe.setBrushColor(QColor(0, 0, 128));
    stripe.setPenStyle(Qt::NoPen);
    image = renderWidget(stripe);
    // Without a pen the brush has to reach the outermost pixels, 0 and 15 of 16.
    EXPECT_EQ(pixelAt(image, QPoint(0, 0)), QColor(0, 0, 128));
    EXPECT_EQ(pixelAt(image, QPoint(15, 15)), QColor(0, 0, 128));
}

TEST(Shape, BrushColourReadsBackExactly) {
    widgetTestApp();
    cShape led;
    // A caller toggles a LED by comparing its colour with the dark one.
    led.setBrushColor(kDarkRed);
    EXPECT_EQ(led.brushColor(), QColor(64, 0, 0));
    led.setBrushColor(led.brushColor() == kDarkRed ? kLime : kDarkRed);
    EXPECT_EQ(led.brushColor(), kLime);
}

}  // namespace
