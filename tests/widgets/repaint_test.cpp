// The live widgets repaint only what changed: a setter given the value
// already shown schedules no repaint, a moving needle or bar end repaints
// only the part that moves, a rolling chart only its plot area, and what is
// on the screen after such partial repaints is what a whole repaint shows.

#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "named_colors.h"
#include "widget_test_app.h"
#include "widgets/Wg_angular_meter.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_gauge.h"
#include "widgets/Wg_led_raster.h"
#include "widgets/Wg_line_meter.h"
#include "widgets/Wg_progress_bar.h"
#include "widgets/Wg_shape.h"

namespace {

// Records the paint events a widget gets.
class PaintProbe : public QObject {
public:
    // Keeps a reference to the widget and detaches from it on destruction, so a probe must go
    // before its widget does. Declaring it after the widget ensures that.
    explicit PaintProbe(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~PaintProbe() override { widget_.removeEventFilter(this); }

    int paints = 0;
    QRegion painted;

    void reset() {
        paints = 0;
        painted = QRegion();
    }

protected:
    // Adds up the regions of all paint events since the last reset, in the widget's own
    // coordinates. Returning false passes the event on, so the widget still paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget& widget_;
};

// Lets the event loop deliver what is scheduled, repaints included.
void deliverPending() {
    // Handling one event may post another, for instance an update request that leads to a paint,
    // so several rounds are run instead of one.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A widget shown as a window of its own at a size, painted once.
template <typename Widget>
std::unique_ptr<Widget> shownWidget(int width, int height) {
    widgetTestApp();
    auto w = std::make_unique<Widget>();
    w->resize(width, height);
    w->show();
    // The first paint covers the whole widget. Delivering it here keeps it out of what a probe
    // attached later records.
    deliverPending();
    return w;
}

// What the screen shows of a window: on the offscreen platform, its
// backing store, which keeps what partial repaints left.
QImage onScreen(QWidget& w) {
    // Images in different formats never compare equal, so this and wholeRepaint() convert to the
    // same one. It has no alpha, which leaves just the visible colours to compare.
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// grab() renders the widget afresh into a pixmap instead of reading the screen, which makes it the
// reference for what partial repaints left behind.
QImage wholeRepaint(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Changes the dial in place and returns the same pointer. The position of 0.8 is where the needle
// test starts from.
cAngularMeter* setUpDial(cAngularMeter& m) {
    m.setMaxValue(8);
    m.setTicks(8);
    m.setText(QStringLiteral("RPM"));
    m.setColorZone1(kAqua);
    m.setZones(20, 60);
    m.setPosition(0.8);
    return &m;
}

}  // namespace

TEST(Repaint, ASetterGivenTheValueShownSchedulesNoRepaint) {
    // make builds a widget in a known state and set repeats that state through the setters. make
    // hands over a bare pointer, which the loop below takes into a unique_ptr.
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> set;
    };
    auto dial = [] {
        auto* m = new cAngularMeter;
        setUpDial(*m);
        // The scale ends at 8, so 12 and 30 both pin the needle to the same place. That is why the
        // case that sets 30 also expects no repaint.
        m->setPosition(12);   // beyond the scale: pinned to its end
        return static_cast<QWidget*>(m);
    };
    auto bar = [] {
        auto* m = new cLineMeter;
        m->setScaleMax(3);
        m->setRegion(1, 0, 1);
        m->setRegionColor(1, kLime);
        // On a widget 200 pixels wide with a scale of 3, going from 1.5 to 1.5001 moves the end by
        // less than a hundredth of a pixel. It stays on its column, so there is nothing to redraw.
        m->setValue(1.5);
        return static_cast<QWidget*>(m);
    };
    auto leds = [] {
        auto* r = new cLedRaster;
        r->setGrid(8, 1);
        r->setActive(2, true);
        r->setLowColor(kGray);
        return static_cast<QWidget*>(r);
    };
    auto shape = [] {
        auto* s = new cShape;
        s->setKind(cShape::Circle);
        s->setBrushColor(kRed);
        s->setPenWidth(3);
        return static_cast<QWidget*>(s);
    };
    auto gauge = [] {
        auto* g = new cGauge;
        g->setMaxValue(7);
        g->setProgress(3);
        return static_cast<QWidget*>(g);
    };
    auto progress = [] {
        auto* p = new cProgressBar;
        p->setPosition(40);
        p->setStartColor(kBlue);
        return static_cast<QWidget*>(p);
    };
    const Case cases[] = {
        {"dial: the same position", dial, [](QWidget* w) { static_cast<cAngularMeter*>(w)->setPosition(12); }},
        {"dial: another position beyond the scale",
         dial, [](QWidget* w) { static_cast<cAngularMeter*>(w)->setPosition(30); }},
        {"dial: the same zones", dial, [](QWidget* w) { static_cast<cAngularMeter*>(w)->setZones(20, 60); }},
        {"dial: the same zone 2", dial, [](QWidget* w) { static_cast<cAngularMeter*>(w)->setPercent2(60); }},
        {"dial: the same zone 1", dial, [](QWidget* w) { static_cast<cAngularMeter*>(w)->setPercent1(20); }},
        {"dial: the same caption", dial,
         [](QWidget* w) { static_cast<cAngularMeter*>(w)->setText(QStringLiteral("RPM")); }},
        {"dial: the same scale", dial,
         [](QWidget* w) {
             auto* m = static_cast<cAngularMeter*>(w);
             m->setMaxValue(8);
             m->setTicks(8);
             // The builder never sets the decimals, so this holds only while 0 is the default.
             // Several cases below repeat defaults in the same way, and changing such a default
             // means changing the case with it.
             m->setScaleDecimals(0);
         }},
        {"dial: the same colours", dial,
         [](QWidget* w) {
             auto* m = static_cast<cAngularMeter*>(w);
             m->setColorZone1(kAqua);
             m->setNeedleColor(kYellow);
             m->setBackgroundColor(kBlack);
         }},
        {"bar: the same value", bar, [](QWidget* w) { static_cast<cLineMeter*>(w)->setValue(1.5); }},
        {"bar: a value on the same column", bar,
         [](QWidget* w) { static_cast<cLineMeter*>(w)->setValue(1.5001); }},
        {"bar: the same regions", bar,
         [](QWidget* w) {
             auto* m = static_cast<cLineMeter*>(w);
             m->setRegion(1, 0, 1);
             m->setRegionFrom(1, 0);
             m->setRegionTo(1, 1);
             m->setRegionColor(1, kLime);
         }},
        {"bar: the same scale", bar,
         [](QWidget* w) {
             auto* m = static_cast<cLineMeter*>(w);
             m->setScaleMin(0);
             m->setScaleMax(3);
             m->setBackgroundColor(kBlack);
         }},
        {"LEDs: the same cells", leds,
         [](QWidget* w) {
             auto* r = static_cast<cLedRaster*>(w);
             r->setActive(2, true);
             // Cell 3 was never switched on, so switching it off is no change.
             r->setActive(3, false);
         }},
        {"LEDs: the same colours", leds,
         [](QWidget* w) {
             auto* r = static_cast<cLedRaster*>(w);
             r->setLowColor(kGray);
             r->setHighColor(kLime);
             r->setSpacing(2);
             r->setBackgroundColor(kBlack);
         }},
        {"shape: the same look", shape,
         [](QWidget* w) {
             auto* s = static_cast<cShape*>(w);
             s->setKind(cShape::Circle);
             s->setBrushColor(kRed);
             s->setBrushStyle(Qt::SolidPattern);
             s->setPenColor(kBlack);
             s->setPenWidth(3);
             s->setPenStyle(Qt::SolidLine);
         }},
        {"gauge: the same progress and range", gauge,
         [](QWidget* w) {
             auto* g = static_cast<cGauge*>(w);
             g->setProgress(3);
             g->setMinValue(0);
             g->setMaxValue(7);
             g->setShowText(true);
             g->setForeColor(kBlack);
         }},
        {"progress bar: the same position and look", progress,
         [](QWidget* w) {
             auto* p = static_cast<cProgressBar*>(w);
             p->setPosition(40);
             p->setMinValue(0);
             p->setMaxValue(100);
             p->setStartColor(kBlue);
             p->setSmooth(false);
         }},
    };
    widgetTestApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> w(c.make());
        w->resize(200, 160);
        w->show();
        deliverPending();
        // Attached only after the first paint has been delivered, otherwise that paint would be
        // counted against the setter.
        PaintProbe probe(*w);
        c.set(w.get());
        deliverPending();
        EXPECT_EQ(probe.paints, 0);
    }
}

TEST(Repaint, AMovingNeedleRepaintsOnlyWhereItWasAndIs) {
    auto dial = shownWidget<cAngularMeter>(220, 220);
    setUpDial(*dial);
    deliverPending();
    PaintProbe probe(*dial);
    dial->setPosition(2.5);
    deliverPending();
    ASSERT_GE(probe.paints, 1);
    // The old needle has to be erased and the new one drawn, so the areas of both are allowed.
    // Subtracting them from what was painted must leave nothing.
    const QRegion needles = dial->needleRegion(dial->fractionOf(0.8)) | dial->needleRegion(dial->fractionOf(2.5));
    EXPECT_TRUE((probe.painted - needles).isEmpty()) << "nothing beyond the needles";
    EXPECT_FALSE(probe.painted.contains(dial->zonePoint(0.95).toPoint())) << "the far end of the arc stays";

    // After a few moves, each a partial repaint, the screen shows what a
    // whole repaint shows.
    for (double rpm : {3.1, 7.9, 0.0, 5.5, 5.52}) {
        dial->setPosition(rpm);
        deliverPending();
    }
    EXPECT_EQ(onScreen(*dial), wholeRepaint(*dial));
}

TEST(Repaint, AMovingBarEndRepaintsOnlyTheColumnsBetween) {
    auto bar = shownWidget<cLineMeter>(304, 20);
    bar->setScaleMax(3);
    bar->setRegion(1, 0, 1);
    bar->setRegion(2, 1, 2);
    bar->setRegion(3, 2, 3);
    bar->setRegionColor(1, kLime);
    bar->setRegionColor(2, kRed);
    bar->setRegionColor(3, kYellow);
    bar->setValue(1.0);
    deliverPending();
    PaintProbe probe(*bar);
    bar->setValue(1.5);
    deliverPending();
    ASSERT_GE(probe.paints, 1);
    // The lit part ends just before the value's column. Going from 1.0 to 1.5 therefore lights the
    // columns from the old end up to, but not including, the new one.
    const int from = bar->pixelOf(1.0), to = bar->pixelOf(1.5);
    EXPECT_EQ(probe.painted.boundingRect().left(), from);
    EXPECT_EQ(probe.painted.boundingRect().right(), to - 1);

    // Moves the end both ways and across region borders: 0.2 to 2.9 lights parts of all three
    // regions, 2.85 takes a little back and 0.0 empties the bar.
    for (double v : {0.2, 2.9, 2.85, 0.0, 1.7}) {
        bar->setValue(v);
        deliverPending();
    }
    EXPECT_EQ(onScreen(*bar), wholeRepaint(*bar));
}

TEST(Repaint, ARollingChartRepaintsItsPlotAreaOnly) {
    auto chart = shownWidget<cChart>(600, 300);
    // The fixed range keeps the left labels unchanged when points arrive. The bottom axis follows
    // the points but has its labels hidden, so rolling changes nothing outside the plot area.
    chart->leftAxis().setMinMax(0, 1);
    chart->leftAxis().setLabelFormat(QStringLiteral("#,##0.### V"));
    chart->setLeftAxisTitle(QStringLiteral("Lambda"));
    chart->bottomAxis().setAutomatic(true);
    chart->bottomAxis().setLabelsVisible(false);
    cChartSeries* trace = chart->addSeries(cChartSeries::FastLine);
    // Integer division makes a square wave: points 0 to 6 are at 0.1, 7 to 13 at 0.8, and so on.
    // Its steep edges would make a trace left at its old place easy to see.
    for (int i = 0; i < 150; ++i) trace->addXY(i, (i / 7) % 2 ? 0.8 : 0.1);
    deliverPending();
    PaintProbe probe(*chart);
    // Dropping the oldest point and adding one at the end keeps 150 points and shifts the x range
    // from 0..149 to 1..150, so the whole trace moves sideways.
    trace->deletePoint(0);
    trace->addXY(trace->lastXValue() + 1, 0.45);
    deliverPending();
    ASSERT_GE(probe.paints, 1);
    const QRect plot = chart->plotRect();
    EXPECT_TRUE(probe.painted.contains(plot));
    EXPECT_GE(probe.painted.boundingRect().left(), plot.left()) << "the left axis's labels and title stay";
    EXPECT_LE(probe.painted.boundingRect().right(), plot.right());

    // Rolls on in single steps, each with its own repaint, so that an error too small to see after
    // one step can build up before the images are compared.
    for (int i = 0; i < 20; ++i) {
        trace->deletePoint(0);
        trace->addXY(trace->lastXValue() + 1, i % 3 ? 0.7 : 0.2);
        deliverPending();
    }
    EXPECT_EQ(onScreen(*chart), wholeRepaint(*chart));
}

TEST(Repaint, AChartWhosePointsMoveAnAutomaticVerticalAxisRepaintsWhole) {
    auto chart = shownWidget<cChart>(600, 300);
    chart->leftAxis().setAutomatic(true);
    cChartSeries* trace = chart->addSeries(cChartSeries::FastLine);
    // These points reach 19 at most, so the 400 added later lies far outside the range that the
    // automatic axis has taken from them.
    for (int i = 0; i < 20; ++i) trace->addXY(i, i);
    deliverPending();
    PaintProbe probe(*chart);
    trace->addXY(20, 400);   // the left axis's labels change
    deliverPending();
    EXPECT_TRUE(probe.painted.contains(chart->rect()));
    // Labels and plot must agree with a fresh drawing, which would fail if the old axis labels
    // stayed beside the rescaled trace.
    EXPECT_EQ(onScreen(*chart), wholeRepaint(*chart));
}
