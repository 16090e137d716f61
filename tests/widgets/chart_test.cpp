#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>

#include "widget_test_app.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_marker.h"
#include "named_colors.h"

namespace {

TEST(ChartAxis, RefusesAMaximumBelowTheMinimumAndTheReverse) {
    widgetTestApp();
    cChart chart;
    cChartAxis& axis = chart.leftAxis();
    ASSERT_TRUE(axis.setMinMax(0, 1));
    EXPECT_FALSE(axis.setMinimum(1.5));
    EXPECT_DOUBLE_EQ(axis.minimum(), 0);
    // Maximum first, then minimum: from any lambda row to any other without a refusal.
    struct {
        double max, min;
    } rows[] = {{5.0, 1.0}, {1.6, 0.8}, {1.0, 0.0}, {5.0, 0.0}, {1.6, 0.8}, {5.0, 1.0}};
    for (const auto& r : rows) {
        EXPECT_TRUE(axis.setMaximum(r.max));
        EXPECT_TRUE(axis.setMinimum(r.min));
        EXPECT_DOUBLE_EQ(axis.maximum(), r.max);
        EXPECT_DOUBLE_EQ(axis.minimum(), r.min);
    }
    // Minimum first from 1..5 to 0.8..1.6 works too, but 0..1 after 1.6..5 by minimum first would not.
    ASSERT_TRUE(axis.setMinMax(1.6, 5));
    EXPECT_FALSE(axis.setMaximum(1.0));
    EXPECT_FALSE(axis.setMinMax(2, 1));
}

class MultiplierChart : public ::testing::Test {
protected:
    // First, so that the widgets below find the application.
    QApplication& app_ = widgetTestApp();
    void SetUp() override {
        widgetTestApp();
        chart.resize(520, 300);
        chart.leftAxis().setMinMax(0, 2.5);
        chart.leftAxis().setIncrement(0.5);
        chart.leftAxis().setLabelFormat(QStringLiteral("#,##0.### "));
        chart.bottomAxis().setMinMax(1, 15);
        points = chart.addSeries(cChartSeries::Points);
        points->setPointerStyle(cChartSeries::Circle);
        points->setPointerSize(6);
        points->setMarksVisible(true);
        points->setCursor(Qt::PointingHandCursor);
        line = chart.addSeries(cChartSeries::Line);
        line->setColor(kBlue);
        line->setPenWidth(2);
        // 16 points of 1.0, then the first deleted: x = 1 to 15.
        for (int i = 0; i < 16; ++i) {
            points->addXY(points->count() == 0 ? 0 : points->lastXValue() + 1, 1.0, QString(), kBlue);
            line->addXY(line->count() == 0 ? 0 : line->lastXValue() + 1, 1.0, QString(), kBlue);
        }
        points->deletePoint(0);
        line->deletePoint(0);
    }
    cChart chart;
    cChartSeries* points = nullptr;
    cChartSeries* line = nullptr;
};

TEST_F(MultiplierChart, PointsStandWhereTheAxesPutThem) {
    ASSERT_EQ(points->count(), 15);
    EXPECT_DOUBLE_EQ(points->xValue(0), 1);
    EXPECT_DOUBLE_EQ(points->xValue(14), 15);
    const QRect plot = chart.plotRect();
    // The axis ends lie on the plot area's edges.
    EXPECT_EQ(points->calcXPos(0), plot.left());
    EXPECT_EQ(points->calcXPos(14), plot.right());
    EXPECT_EQ(chart.leftAxis().calcPosValue(0), plot.bottom());
    EXPECT_EQ(chart.leftAxis().calcPosValue(2.5), plot.top());
    EXPECT_EQ(chart.leftAxis().calcPosValue(1.25), (plot.top() + plot.bottom() + 1) / 2);

    points->setYValue(4, 2.0);
    points->setPointColor(4, kRed);
    const QImage image = renderWidget(chart);
    EXPECT_EQ(pixelAt(image, QPoint(points->calcXPos(4), points->calcYPos(4))), kRed);
    EXPECT_EQ(pixelAt(image, QPoint(points->calcXPos(7), points->calcYPos(7))), kBlue);
    EXPECT_EQ(points->calcYPos(4), chart.leftAxis().calcPosValue(2.0));
    // The line runs through the unchanged points, half way between two of them too.
    const int midX = (line->calcXPos(9) + line->calcXPos(10)) / 2;
    EXPECT_EQ(pixelAt(image, QPoint(midX, line->calcYPos(9))), kBlue);
    EXPECT_EQ(points->markText(4), QLocale().toString(2));
}

TEST_F(MultiplierChart, HitTestAndPixelToValueRoundTrip) {
    for (int i = 0; i < points->count(); ++i) {
        const QPoint at(points->calcXPos(i), points->calcYPos(i));
        EXPECT_EQ(points->clicked(at), i);
        EXPECT_EQ(points->clicked(at + QPoint(5, -5)), i);
    }
    EXPECT_EQ(points->clicked(QPoint(points->calcXPos(3), points->calcYPos(3) + 30)), -1);
    EXPECT_EQ(points->clicked(QPoint(0, 0)), -1);

    // Every row of the plot maps to a value and back to the same row.
    const QRect plot = chart.plotRect();
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        EXPECT_EQ(chart.leftAxis().calcPosValue(points->yValueAt(y)), y) << y;
    for (int x = plot.left(); x <= plot.right(); ++x)
        EXPECT_EQ(chart.bottomAxis().calcPosValue(chart.bottomAxis().calcPosPoint(x)), x) << x;
    // And values come back within half a pixel's worth.
    const double perPixel = 2.5 / (plot.bottom() - plot.top());
    for (double v : {0.1, 0.77, 1.234, 2.55})
        EXPECT_NEAR(points->yValueAt(chart.leftAxis().calcPosValue(v)), v, perPixel / 2 + 1e-12) << v;
    // Outside the plot the mapping goes on linearly.
    EXPECT_GT(points->yValueAt(plot.top() - 20), 2.5);
    EXPECT_LT(points->yValueAt(plot.bottom() + 20), 0.0);
}

TEST_F(MultiplierChart, DragPointThroughTheMouseSignals) {
    // A window's handlers as the calibration window uses them.
    int dragIndex = -1;
    std::vector<double> stored;
    QObject::connect(&chart, &cChart::mousePressed, [&](const QPoint& pos, Qt::MouseButton) {
        dragIndex = points->clicked(pos);
    });
    QObject::connect(&chart, &cChart::mouseMoved, [&](const QPoint& pos) {
        if (dragIndex < 0) return;
        const double v = points->yValueAt(pos.y());
        const double y = std::clamp(static_cast<int>((v + 0.005) * 100) * 0.01, 0.10, 2.55);
        points->setYValue(dragIndex, y);
        line->setYValue(dragIndex, y);
    });
    QObject::connect(&chart, &cChart::mouseReleased, [&](const QPoint&, Qt::MouseButton) {
        if (dragIndex >= 0) stored.push_back(points->yValue(dragIndex));
        dragIndex = -1;
    });

    const QPoint start(points->calcXPos(4), points->calcYPos(4));
    const QPoint end(start.x(), chart.leftAxis().calcPosValue(1.234));
    sendMouse(chart, QEvent::MouseButtonPress, start);
    sendMouse(chart, QEvent::MouseMove, end);
    sendMouse(chart, QEvent::MouseButtonRelease, end);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0], 1.23, 0.015);
    EXPECT_DOUBLE_EQ(line->yValue(4), points->yValue(4));
    EXPECT_DOUBLE_EQ(points->yValue(3), 1.0);

    // Above the scale the value runs on and the handler clamps it.
    sendMouse(chart, QEvent::MouseButtonPress, QPoint(points->calcXPos(6), points->calcYPos(6)));
    sendMouse(chart, QEvent::MouseMove, QPoint(points->calcXPos(6), 0));
    sendMouse(chart, QEvent::MouseButtonRelease, QPoint(points->calcXPos(6), 0));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_DOUBLE_EQ(stored[1], 2.55);

    // A press beside every point starts nothing.
    sendMouse(chart, QEvent::MouseButtonPress, QPoint(2, 2));
    sendMouse(chart, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_EQ(stored.size(), 2u);
}

TEST_F(MultiplierChart, HandCursorOverThePoints) {
    sendMouse(chart, QEvent::MouseMove, QPoint(points->calcXPos(2), points->calcYPos(2)));
    EXPECT_EQ(chart.cursor().shape(), Qt::PointingHandCursor);
    sendMouse(chart, QEvent::MouseMove, QPoint(3, 3));
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
}

TEST(Chart, LambdaTraceRollsOnePointPerSample) {
    widgetTestApp();
    cChart chart;
    chart.resize(850, 354);
    chart.leftAxis().setMinMax(0, 1);
    chart.leftAxis().setIncrement(0.2);
    chart.leftAxis().setTitle(QStringLiteral("Lambda"));
    chart.rightAxis().setVisible(true);
    chart.rightAxis().setMinMax(-50, 50);
    chart.rightAxis().setTitle(QStringLiteral("Trim"));
    chart.bottomAxis().setAutomatic(true);
    chart.bottomAxis().setLabelsVisible(false);
    cChartSeries* trace = chart.addSeries(cChartSeries::FastLine);
    trace->setColor(kBlue);
    trace->setPenWidth(2);

    trace->fillSampleValues(150);
    for (int i = 0; i < 150; ++i) {
        trace->deletePoint(0);
        trace->addXY(trace->lastXValue() + 1, 0);
    }
    ASSERT_EQ(trace->count(), 150);
    EXPECT_DOUBLE_EQ(trace->xValue(0), 150);
    EXPECT_DOUBLE_EQ(trace->lastXValue(), 299);
    // The automatic bottom axis follows the points.
    EXPECT_DOUBLE_EQ(chart.bottomAxis().minimum(), 150);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().maximum(), 299);

    trace->deletePoint(0);
    trace->addXY(trace->lastXValue() + 1, 0.6);
    const QImage image = renderWidget(chart);
    // The flat line at the axis minimum is drawn over the plot's frame.
    EXPECT_EQ(pixelAt(image, QPoint(trace->calcXPos(10), trace->calcYPos(10))), kBlue);
    EXPECT_EQ(trace->calcYPos(10), chart.plotRect().bottom());
    EXPECT_EQ(pixelAt(image, QPoint(trace->calcXPos(149), trace->calcYPos(149))), kBlue);
    EXPECT_EQ(trace->calcXPos(149), chart.plotRect().right());
    EXPECT_EQ(chart.bottomAxisTitle(), QString());
    EXPECT_EQ(chart.property("leftAxisTitle").toString(), QStringLiteral("Lambda"));
}

TEST(Chart, DotPlacedOnTheChartAndLinesThatVanish) {
    widgetTestApp();
    cChart chart;
    chart.resize(761, 225);
    chart.setPanelColor(QColor(0, 0, 128));
    chart.setBackColor(QColor(0, 0, 160));
    chart.bottomAxis().setMinMax(500, 6500);
    chart.leftAxis().setMinMax(0, 10);
    cChartSeries* series = chart.addSeries(cChartSeries::Points);
    auto* dot = new QLabel(&chart);
    dot->resize(20, 20);
    const int x = chart.bottomAxis().calcPosValue(500);
    const int y = chart.leftAxis().calcPosValue(0);
    dot->move(static_cast<int>(x - dot->width() * 0.5), static_cast<int>(y - dot->height() * 0.5));
    EXPECT_EQ(QPoint(x, y), chart.plotRect().bottomLeft());
    EXPECT_EQ(dot->pos(), QPoint(x - 10, y - 10));

    chart.drawTransientVerticalLine(1234, QColor(0, 255, 0), 2);
    chart.drawTransientVerticalLine(1634, QColor(0, 255, 0), 2);
    EXPECT_EQ(chart.transientLineCount(), 2);
    QImage image = renderWidget(chart);
    const int lineX = chart.bottomAxis().calcPosValue(1234);
    const int lineY = chart.leftAxis().calcPosValue(2.3);  // off the grid
    EXPECT_EQ(pixelAt(image, QPoint(lineX, lineY)), QColor(0, 255, 0));
    // Adding a point changes the chart, which drops the lines; so does a repaint.
    series->addXY(3000, 5, QString(), QColor(0, 255, 0));
    EXPECT_EQ(chart.transientLineCount(), 0);
    chart.drawTransientVerticalLine(1234, QColor(0, 255, 0), 2);
    chart.repaintChart();
    EXPECT_EQ(chart.transientLineCount(), 0);
    image = renderWidget(chart);
    EXPECT_EQ(pixelAt(image, QPoint(lineX, lineY)), QColor(0, 0, 160));
    EXPECT_EQ(pixelAt(image, QPoint(2, 2)), QColor(0, 0, 128));
    series->clear();
    EXPECT_EQ(series->count(), 0);
    EXPECT_DOUBLE_EQ(series->lastXValue(), 0);
}

}  // namespace

namespace {

TEST(Chart, PlotAreaFollowsSizeFontAndLabels) {
    widgetTestApp();
    cChart chart;
    chart.resize(400, 200);
    chart.leftAxis().setMinMax(0, 1);
    const QRect small = chart.plotRect();
    // Hidden windows are rescaled before they are shown.
    chart.resize(800, 400);
    const QRect large = chart.plotRect();
    EXPECT_GT(large.width(), small.width() + 350);
    EXPECT_GT(large.height(), small.height() + 150);
    EXPECT_EQ(chart.bottomAxis().calcPosValue(100), large.right());

    // Wider labels push the plot area to the right.
    chart.leftAxis().setMinMax(0, 100000);
    EXPECT_GT(chart.plotRect().left(), large.left());
    const int withLongLabels = chart.plotRect().left();
    QFont big = chart.font();
    big.setPixelSize(30);
    chart.setFont(big);
    EXPECT_GT(chart.plotRect().left(), withLongLabels);
    // Without labels and title the left axis needs only its ticks.
    chart.leftAxis().setLabelsVisible(false);
    EXPECT_LT(chart.plotRect().left(), 20);
}

}  // namespace

namespace {

// Every label of the bottom axis lies within the chart, centred on its tick.
void expectBottomLabelsWithin(const cChart& chart, const char* what) {
    const std::vector<double> values = chart.bottomAxis().labelValues();
    ASSERT_FALSE(values.empty()) << what;
    for (double v : values) {
        const QRect r = chart.labelPlace(chart.bottomAxis(), v).rect;
        EXPECT_TRUE(chart.rect().contains(r)) << what << ": " << chart.bottomAxis().labelText(v).toStdString();
        EXPECT_LE(std::abs(r.center().x() - chart.bottomAxis().calcPosValue(v)), 1) << what << ": " << v;
    }
}

TEST(Chart, TheBottomAxisLabelsAtItsEndsStandWithinTheChart) {
    widgetTestApp();
    // The idle window's injection chart: engine speed up to 6,500 rpm, no
    // right axis.
    cChart chart;
    chart.resize(761, 225);
    chart.leftAxis().setMinMax(0, 10);
    chart.bottomAxis().setMinMax(500, 6500);
    expectBottomLabelsWithin(chart, "fixed range");
    QFont big = chart.font();
    big.setPixelSize(24);
    chart.setFont(big);
    expectBottomLabelsWithin(chart, "large font");

    // An axis that follows rolling points: its labels grow longer.
    cChart rolling;
    rolling.resize(400, 150);
    rolling.bottomAxis().setAutomatic(true);
    cChartSeries* trace = rolling.addSeries(cChartSeries::Line);
    for (int x = 0; x < 100; ++x) trace->addXY(x, 0.0);
    expectBottomLabelsWithin(rolling, "two digits");
    for (int x = 100; x < 100000; x += 997) {
        trace->deletePoint(0);
        trace->addXY(x, 0.0);
    }
    expectBottomLabelsWithin(rolling, "five digits");
}

}  // namespace

namespace {

TEST(ChartMarker, ShowsOnlyWithinThePlotAreaAsTheChartsOwnPoints) {
    widgetTestApp();
    cChart chart;
    chart.resize(300, 200);
    chart.setPanelColor(Qt::white);
    chart.leftAxis().setMinMax(0, 10);
    chart.bottomAxis().setMinMax(500, 6500);
    auto* dot = new cChartMarker(&chart);
    dot->setKind(cShape::Circle);
    dot->setBrushColor(Qt::red);
    dot->setPenStyle(Qt::NoPen);
    dot->resize(20, 20);
    const QRect plot = chart.plotRect();
    const auto redAt = [&](const QImage& image, const QPoint& at) { return image.pixelColor(at) == QColor(Qt::red); };
    const auto anyRed = [&](const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (redAt(image, QPoint(x, y))) return true;
            }
        }
        return false;
    };

    // Within the plot: all of it.
    dot->move(plot.center() - QPoint(10, 10));
    QImage image = chart.grab().toImage();
    EXPECT_TRUE(redAt(image, plot.center()));
    EXPECT_TRUE(redAt(image, plot.center() + QPoint(-6, 0)));

    // On the plot's corner at the lowest speed and time: the quarter within
    // the plot, nothing over the axes' labels.
    dot->move(plot.bottomLeft() - QPoint(10, 10));
    image = chart.grab().toImage();
    EXPECT_TRUE(redAt(image, plot.bottomLeft() + QPoint(4, -4)));
    EXPECT_FALSE(redAt(image, plot.bottomLeft() + QPoint(-4, -4)));
    EXPECT_FALSE(redAt(image, plot.bottomLeft() + QPoint(4, 4)));

    // Beyond the axis (an engine at rest): not shown.
    dot->move(plot.left() - 40, plot.bottom() - 10);
    EXPECT_FALSE(anyRed(chart.grab().toImage()));

    // A larger chart moves its plot area: the marker follows it.
    dot->move(plot.center() - QPoint(10, 10));
    chart.resize(600, 400);
    image = chart.grab().toImage();
    EXPECT_TRUE(redAt(image, plot.center()));
}

}  // namespace
