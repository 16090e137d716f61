/*
 * Checks the range arithmetic of the gauge and the progress bar through their getters, and their
 * painting through single pixels of a rendered image. Each test calls widgetTestApp() before it
 * builds a widget, since Qt widgets need an application object first. The painting tests tie both
 * halves together: the fill end the widget reports must be where the colours change in the image.
 */
#include <gtest/gtest.h>

#include "widget_test_app.h"
#include "widgets/Wg_gauge.h"
#include "widgets/Wg_progress_bar.h"
#include "named_colors.h"

namespace {

TEST(Gauge, KeepsProgressInRangeAndReportsWholePercent) {
    widgetTestApp();
    cGauge gauge;
    ASSERT_TRUE(gauge.setMaxValue(200));
    // The percentage is cut, not rounded: 199 of 200 is 99.5 and reads 99, so 100 appears only at
    // the maximum.
    struct {
        int set, kept, percent;
    } cases[] = {{50, 50, 25}, {150, 150, 75}, {199, 199, 99}, {250, 200, 100}, {-3, 0, 0}};
    for (const auto& c : cases) {
        gauge.setProgress(c.set);
        EXPECT_EQ(gauge.progress(), c.kept) << c.set;
        EXPECT_EQ(gauge.percentDone(), c.percent) << c.set;
    }
    // A range turned upside down is refused; a smaller range pulls progress in.
    EXPECT_FALSE(gauge.setMaxValue(-1));
    gauge.setProgress(150);
    EXPECT_TRUE(gauge.setMaxValue(50));
    EXPECT_EQ(gauge.progress(), 50);
    gauge.addProgress(1);
    EXPECT_EQ(gauge.progress(), 50);
}

TEST(Gauge, FillsItsShareOfTheWidth) {
    widgetTestApp();
    cGauge gauge;
    gauge.resize(400, 36);
    gauge.setMaxValue(200);
    gauge.setForeColor(kYellow);
    gauge.setBackColor(kBlack);
    gauge.setTextColor(QColor(0, 255, 0));
    gauge.setProgress(50);
    const QImage image = renderWidget(gauge);
    // 50 of 200 over 400 pixels fills 100 columns, 0 to 99, so fillEnd() is the first column not
    // filled.
    EXPECT_EQ(gauge.fillEnd(), 100);
    EXPECT_EQ(pixelAt(image, QPoint(10, 2)), kYellow);
    EXPECT_EQ(pixelAt(image, QPoint(99, 2)), kYellow);
    EXPECT_EQ(pixelAt(image, QPoint(100, 2)), kBlack);
    EXPECT_EQ(pixelAt(image, QPoint(390, 2)), kBlack);
}

TEST(ProgressBar, SplashStepsStopAtTheMaximum) {
    widgetTestApp();
    cProgressBar bar;
    bar.setMaxValue(16);
    for (int i = 0; i < 26; ++i) bar.setPosition(bar.position() + 1);
    EXPECT_EQ(bar.position(), 16);
    EXPECT_TRUE(bar.setMaxValue(300));
    EXPECT_EQ(bar.position(), 16);
    EXPECT_FALSE(bar.setMinValue(301));
}

TEST(ProgressBar, FilledPartShowsTheColourRamp) {
    widgetTestApp();
    cProgressBar bar;
    bar.resize(481, 17);
    bar.setSmooth(true);
    bar.setStartColor(kRed);
    bar.setEndColor(kYellow);
    bar.setPosition(50);
    QImage image = renderWidget(bar);
    // Half of 481 is 240.5, cut to 240; column 239 is the last one filled.
    EXPECT_EQ(bar.fillEnd(), 240);
    EXPECT_EQ(pixelAt(image, QPoint(0, 8)), kRed);
    // Half way along the bar the ramp is half way from red to yellow.
    EXPECT_EQ(pixelAt(image, QPoint(239, 8)), bar.rampColorAt(239));
    // The ramp spans the whole bar, not just its filled part: column 240 is midway between 0 and
    // 480.
    EXPECT_NEAR(bar.rampColorAt(240).green(), 128, 1);
    EXPECT_EQ(pixelAt(image, QPoint(300, 8)), bar.backgroundColor());

    // One colour, in blocks: gaps between blocks show the background.
    bar.setStartColor(QColor(0, 255, 0));
    bar.setEndColor(QColor(0, 255, 0));
    bar.setSmooth(false);
    bar.setPosition(100);
    image = renderWidget(bar);
    int lit = 0;
    int gaps = 0;
    for (int x = 0; x < bar.width(); ++x) {
        const QColor c = pixelAt(image, QPoint(x, 8));
        if (c == QColor(0, 255, 0)) ++lit;
        else if (c == bar.backgroundColor()) ++gaps;
    }
    // Row 8 holds no third colour, so neither a border nor blended block edges may appear in it.
    EXPECT_EQ(lit + gaps, bar.width());
    EXPECT_GT(gaps, 10);
    EXPECT_GT(lit, bar.width() * 3 / 4);
}

}  // namespace
