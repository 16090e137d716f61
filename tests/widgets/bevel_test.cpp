/*
 * Renders bevels, a bevel panel and a gradient into images and compares single pixels with the
 * expected colours. Each test first calls widgetTestApp, since Qt needs its application object
 * before a widget is made.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "widget_test_app.h"
#include "widgets/Wg_bevel.h"
#include "widgets/Wg_bevel_panel.h"
#include "widgets/Wg_gradient.h"

namespace {

TEST(BevelPanel, OuterRaisedAndInnerLoweredBevelsAroundTheColour) {
    widgetTestApp();
    cBevelPanel panel;
    panel.resize(778, 162);
    panel.setColor(QColor(255, 0, 0));
    panel.setOuterBevel(cBevelPanel::Raised, QColor(0, 0, 255));
    panel.setInnerBevel(cBevelPanel::Lowered, QColor(0, 255, 255));
    panel.setBevelWidth(1);
    // The panel is the label's parent and deletes it.
    auto* label = new QLabel(QStringLiteral("Service Alert:"), &panel);
    label->move(23, 10);
    const QImage image = renderWidget(panel);
    const QColor blue(0, 0, 255);
    const QColor aqua(0, 255, 255);
    // Raised: light on the upper left, dark on the lower right; lowered the other way round.
    EXPECT_EQ(pixelAt(image, QPoint(0, 80)), blue);
    EXPECT_EQ(pixelAt(image, QPoint(777, 80)), cBevelPanel::shadowOf(blue));
    // With a bevel width of 1 the outer line is at x = 0 and 777 and the inner one at x = 1 and
    // 776.
    EXPECT_EQ(pixelAt(image, QPoint(1, 80)), cBevelPanel::shadowOf(aqua));
    EXPECT_EQ(pixelAt(image, QPoint(776, 80)), aqua);
    EXPECT_EQ(pixelAt(image, QPoint(400, 150)), QColor(255, 0, 0));
    // Two lines on each side leave 778 - 4 = 774 by 162 - 4 = 158.
    EXPECT_EQ(panel.innerRect(), QRect(2, 2, 774, 158));
}

TEST(Bevel, LeftLineIsTwoPixelsAtTheLeftEdge) {
    widgetTestApp();
    cBevel bevel;
    bevel.resize(9, 33);
    bevel.setShape(cBevel::LeftLine);
    const QColor dark = bevel.palette().color(QPalette::Dark);
    const QColor light = bevel.palette().color(QPalette::Light);
    // With equal colours the swap checked below would pass unnoticed.
    ASSERT_NE(dark.rgb(), light.rgb());
    QImage image = renderWidget(bevel);
    EXPECT_EQ(pixelAt(image, QPoint(0, 16)).rgb(), dark.rgb());
    EXPECT_EQ(pixelAt(image, QPoint(1, 16)).rgb(), light.rgb());
    bevel.setStyle(cBevel::Raised);
    image = renderWidget(bevel);
    EXPECT_EQ(pixelAt(image, QPoint(0, 16)).rgb(), light.rgb());
    EXPECT_EQ(pixelAt(image, QPoint(1, 16)).rgb(), dark.rgb());
    // Off the two lines nothing may be painted, even in the raised style.
    EXPECT_EQ(pixelAt(image, QPoint(5, 16)), QColor(1, 2, 3));
}

TEST(Gradient, StartsFromTheStartColour) {
    widgetTestApp();
    cGradient gradient;
    gradient.resize(367, 183);
    gradient.setStartColor(QColor(0, 0, 0));
    gradient.setEndColor(QColor(0, 0, 255));
    const QImage image = renderWidget(gradient);
    // The end rows may miss the pure colours by a few steps.
    EXPECT_LE(pixelAt(image, QPoint(100, 0)).blue(), 2);
    EXPECT_GE(pixelAt(image, QPoint(100, 182)).blue(), 250);
    // The first and last columns agree in the middle row: the colour runs from top to bottom only.
    EXPECT_EQ(pixelAt(image, QPoint(0, 91)), pixelAt(image, QPoint(366, 91)));
}

}  // namespace
