// The visualisation window shown: a live pass whose values are those shown
// repaints nothing but the rolling lambda trace, and a changed value repaints
// only what shows it.

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display_fixture.h"

using namespace display_test;

namespace {

// Counts the paint events of a set of widgets.
class RepaintCounter : public QObject {
public:
    // Counting begins with construction, so build the counter after settle(); otherwise paints
    // still pending from show() would be counted too.
    explicit RepaintCounter(const std::vector<QWidget*>& widgets) : widgets_(widgets) {
        for (QWidget* w : widgets_) w->installEventFilter(this);
    }
    ~RepaintCounter() override {
        // The destructor still calls into the widgets, so they have to outlive the counter.
        for (QWidget* w : widgets_) w->removeEventFilter(this);
    }
    // The widgets painted, by object name.
    std::vector<std::string> painted() const {
        // A widget appears once however often it was painted. The map is ordered by pointer, so
        // callers sort the names before comparing.
        std::vector<std::string> names;
        for (const auto& [w, region] : regions_) names.push_back(w->objectName().toStdString());
        return names;
    }
    // An empty region means that the widget was not painted since construction.
    QRegion regionOf(QWidget* w) const {
        const auto it = regions_.find(w);
        return it == regions_.end() ? QRegion() : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Several paints of one widget are united into one region, in the widget's own
            // coordinates. The first cast holds because the filter is installed on widgets alone.
            regions_[static_cast<QWidget*>(watched)] += static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false passes the event on; true would swallow it and the widget would not be
        // drawn.
        return false;
    }

private:
    std::vector<QWidget*> widgets_;
    std::map<QWidget*, QRegion> regions_;
};

// Handling an event can post further ones, so several rounds are run to let follow-up repaints
// arrive as well.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace

class DisplayRepaint : public DisplayWindowTest {
protected:
    // Holds a constant sample, so that repeated passes produce the same readings once the rpm mean
    // has filled up.
    void engineRunning() {
        auto& d = live.display;
        *d.rpm.value() = 900;
        *d.gasPress.value() = 100;
        *d.map.value() = 40;
        *live.config.pressSensor.sensorType.value() = 2;
        *d.status1.value() = 0x01;
        *d.ezPhase.value() = 5;
        *d.ecuTemp.value() = 40;
        *d.accuVoltage.value() = 138;
        *d.currFuel.value() = 2;
        *d.gasLevel.value() = 3;
        *d.railTemp.value() = 30;
        *d.reducerTemp.value() = 70;
        *d.tps.value() = 51;
        *d.petInjTime.value() = 2500;
        *d.gasInjTime.value() = 4000;
        *d.lambda.value() = 51;
    }
    std::vector<QWidget*> liveWidgets() const {
        const TDisplayForm& w = *window;
        return {w.RpmAM,          w.angmPress,     w.angmReducerTemp, w.TpsLM,       w.PressLM,      w.RailTempLM,
                w.ReducerTempLM,  w.status1VrR,    w.Fstatus1VrR,     w.status2VrR,  w.Fstatus2VrR,  w.EZFasePBar,
                w.RpmLL,          w.TpsLL,         w.PetInjLL,        w.GasInjLL,    w.PressLL,      w.EcuTempLL,
                w.AccuLL,         w.RailTempLL,    w.ReducerTempLL,   w.LambdaLL,    w.MapLL,        w.RedPressLL,
                w.ConsGasLev1SH,  w.ConsGasLedSH,  w.ConsPetLedSH,    w.shGas,       w.shPetrol,     w.LambdaCH};
    }
    // The trace, and what lies over it and so is repainted with it.
    std::vector<std::string> traceAndAbove() const {
        // The widgets may have different parents, so their rectangles are mapped to window
        // coordinates before they are compared.
        const QRect trace(window->LambdaCH->mapTo(window.get(), QPoint()), window->LambdaCH->size());
        std::vector<std::string> names;
        for (QWidget* w : liveWidgets()) {
            const QRect at(w->mapTo(window.get(), QPoint()), w->size());
            // The chart itself is expected without conditions; another widget counts if it is
            // visible and its rectangle meets the chart's.
            if (w == window->LambdaCH || (w->isVisible() && at.intersects(trace))) {
                names.push_back(w->objectName().toStdString());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DisplayRepaint, APassWithTheValuesShownRepaintsOnlyTheLambdaTrace) {
    engineRunning();
    show();
    // Three passes fill the three-slot rpm mean: 300, 600, 900. With fewer, the measured pass
    // would change the speed label and repaint it.
    for (int i = 0; i < 3; ++i) liveTick();
    settle();
    RepaintCounter counter(liveWidgets());
    liveTick();
    settle();
    std::vector<std::string> painted = counter.painted();
    std::sort(painted.begin(), painted.end());
    EXPECT_EQ(painted, traceAndAbove());
    // A point one pixel from the left edge at half height lies on the axis. It must be outside the
    // painted region, which shows that the chart is updated in part and not as a whole.
    EXPECT_FALSE(counter.regionOf(window->LambdaCH).contains(QPoint(1, window->LambdaCH->height() / 2)))
        << "the axis beside the trace stays";
}

TEST_F(DisplayRepaint, AChangedSpeedRepaintsItsNeedleAndItsText) {
    engineRunning();
    show();
    for (int i = 0; i < 3; ++i) liveTick();
    settle();
    RepaintCounter counter(liveWidgets());
    *live.display.rpm.value() = 2500;
    // The needle moves from 0.9 to 2.5 and the mean from 900 to (900 + 900 + 2500) / 3, about
    // 1433, so both the dial and its text have to change.
    liveTick();
    settle();
    std::vector<std::string> painted = counter.painted();
    std::vector<std::string> expected = traceAndAbove();
    expected.push_back("RpmAM");
    expected.push_back("RpmLL");
    std::sort(painted.begin(), painted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(painted, expected);
    const QRegion dial = counter.regionOf(window->RpmAM);
    // Compares areas: the bounding box of what was painted must be smaller than the dial, so a
    // full update of the dial fails here.
    EXPECT_LT(dial.boundingRect().width() * dial.boundingRect().height(),
              window->RpmAM->width() * window->RpmAM->height())
        << "the needle, not the whole dial";
}
