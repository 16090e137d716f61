#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygon>

#include "named_colors.h"
#include "widget_test_app.h"
#include "widgets/Wg_chart.h"

namespace {

// A chart laid out as the visualisation's lambda chart: a dotted grid on the
// left axis and along an automatic bottom axis that follows rolling points.
void setUpRollingChart(cChart& chart, const QSize& size) {
    chart.resize(size);
    chart.setPanelColor(kBlack);
    chart.setBackColor(kBlack);
    chart.leftAxis().setMinMax(0, 1);
    chart.leftAxis().setIncrement(0.2);
    chart.leftAxis().setGridColor(kGray);
    chart.rightAxis().setVisible(true);
    chart.rightAxis().setMinMax(-50, 50);
    chart.bottomAxis().setAutomatic(true);
    chart.bottomAxis().setLabelsVisible(false);
    chart.bottomAxis().setGridColor(kGray);
}

double sampleAt(int x) {
    return (x * 7 % 23) / 23.0;
}

// Points firstX .. firstX + count - 1, as a trace that rolled on would hold.
cChartSeries* addTrace(cChart& chart, int firstX, int count) {
    cChartSeries* trace = chart.addSeries(cChartSeries::FastLine);
    trace->setColor(kBlue);
    trace->setPenWidth(2);
    for (int x = firstX; x < firstX + count; ++x) trace->addXY(x, sampleAt(x));
    return trace;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

TEST(ChartLook, ARolledChartLooksAsOneDrawnAfresh) {
    // The plot area's background is kept between repaints and only the
    // moving grid lines are changed in it: after any number of rolls and
    // changes it must show what a new chart shows.
    widgetTestApp();
    cChart rolled;
    setUpRollingChart(rolled, QSize(850, 354));
    cChartSeries* trace = addTrace(rolled, 0, 150);
    for (int x = 150; x < 190; ++x) {
        trace->deletePoint(0);
        trace->addXY(x, sampleAt(x));
        renderWidget(rolled);
    }

    struct sStep {
        const char* what;
        void (*change)(cChart&);
    };
    const sStep steps[] = {
        {"as rolled", [](cChart&) {}},
        {"grid colour", [](cChart& c) { c.bottomAxis().setGridColor(kYellow); }},
        {"plot colour", [](cChart& c) { c.setBackColor(QColor(0, 0, 96)); }},
        {"size", [](cChart& c) { c.resize(700, 300); }},
        {"left axis range", [](cChart& c) { c.leftAxis().setMinMax(0, 5); }},
        {"translucent grid", [](cChart& c) { c.bottomAxis().setGridColor(QColor(255, 255, 255, 128)); }},
        {"no bottom grid", [](cChart& c) { c.bottomAxis().setGridVisible(false); }},
    };
    cChart fresh;
    setUpRollingChart(fresh, QSize(850, 354));
    addTrace(fresh, 40, 150);
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(rolled);
        step.change(fresh);
        EXPECT_EQ(differingPixels(renderWidget(rolled), renderWidget(fresh)), 0);
    }
}

TEST(ChartLook, TheGridIsWhatADottedPenDraws) {
    widgetTestApp();
    cChart chart;
    setUpRollingChart(chart, QSize(600, 260));
    chart.bottomAxis().setAutomatic(false);
    chart.bottomAxis().setMinMax(0, 149);
    chart.bottomAxis().setGridColor(kLime);
    const QImage image = renderWidget(chart);

    const QRect plot = chart.plotRect();
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(kBlack);
    {
        QPainter p(&expected);
        p.setPen(QPen(kGray, 1, Qt::DotLine));
        for (double v = 0; v <= 1.0001; v += 0.2) {
            const int y = chart.leftAxis().calcPosValue(v);
            p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        }
        p.setPen(QPen(kLime, 1, Qt::DotLine));
        int lines = 0;
        for (double v = 0; v <= 149; v += 1) {
            const int x = chart.bottomAxis().calcPosValue(v);
            if (x != chart.bottomAxis().calcPosValue(v - 1) && static_cast<int>(v) % 10 == 0) {
                p.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
                ++lines;
            }
        }
        ASSERT_GT(lines, 3);
    }
    // Inside the plot's frame only; the frame and ticks are drawn over it.
    int differing = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
        for (int x = plot.left() + 1; x < plot.right(); ++x) differing += image.pixel(x, y) != expected.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
}

TEST(ChartLook, ATwoPixelTraceCoversTheStrokedLine) {
    // The trace is drawn as segments and joints rather than as one stroked
    // outline: it may differ only by single pixels along its edges.
    widgetTestApp();
    cChart chart;
    chart.resize(600, 260);
    chart.setPanelColor(kBlack);
    chart.setBackColor(kBlack);
    chart.leftAxis().setGridVisible(false);
    chart.bottomAxis().setGridVisible(false);
    chart.leftAxis().setMinMax(0, 1);
    chart.bottomAxis().setMinMax(0, 60);
    cChartSeries* trace = chart.addSeries(cChartSeries::FastLine);
    trace->setColor(kBlue);
    trace->setPenWidth(2);
    for (int x = 0; x <= 60; ++x) trace->addXY(x, x % 9 < 4 ? sampleAt(x) : (x % 3 == 0 ? 0.8 : 0.2));
    const QImage image = renderWidget(chart);

    QImage stroked(image.size(), QImage::Format_RGB32);
    stroked.fill(kBlack);
    {
        QPolygon line;
        for (int i = 0; i < trace->count(); ++i) line << QPoint(trace->calcXPos(i), trace->calcYPos(i));
        QPainter p(&stroked);
        p.setClipRect(chart.plotRect());
        p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
    }
    const QRect plot = chart.plotRect().adjusted(1, 1, -1, -1);
    auto blue = [](const QImage& im, int x, int y) { return QColor(im.pixel(x, y)) == kBlue; };
    int linePixels = 0;
    int differing = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            linePixels += blue(stroked, x, y);
            if (blue(image, x, y) == blue(stroked, x, y)) continue;
            ++differing;
            bool touchesBoth = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) touchesBoth = touchesBoth || (blue(image, x + dx, y + dy) && blue(stroked, x + dx, y + dy));
            }
            EXPECT_TRUE(touchesBoth) << "a pixel off the line at " << x << "," << y;
        }
    }
    EXPECT_GT(linePixels, 500);
    // About one in a hundred differs; the joints left out or made wider
    // differ in twice as many.
    EXPECT_LT(differing, linePixels / 100) << differing << " of " << linePixels;
}

}  // namespace
