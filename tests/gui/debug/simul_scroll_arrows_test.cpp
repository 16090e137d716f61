// The simulation window's scroll bars show their step arrows: each arrow
// stands out from its button's face at 3:1 at least, as a part of the window
// that the user must find.

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <memory>

#include "debug_window_fixture.h"
#include "readability_check.h"

using namespace debug_window_test;

namespace {

// The style's picture of a bar's control, as the bar sets it up.
QStyleOptionSlider scrollBarOption(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return option;
}

class SimulScrollArrows : public WindowOnLiveTree {
protected:
    void SetUp() override {
        WindowOnLiveTree::SetUp();
        form = std::make_unique<TestSimulForm>();
    }
    void TearDown() override {
        form.reset();
        WindowOnLiveTree::TearDown();
    }
    std::unique_ptr<TestSimulForm> form;
};

}  // namespace

TEST_F(SimulScrollArrows, EveryStepArrowStandsOutFromItsFace) {
    form->Show();
    pumpEventsUntil([&] { return form->isVisible(); });
    const QList<QScrollBar*> bars = form->findChildren<QScrollBar*>();
    ASSERT_FALSE(bars.isEmpty());
    for (QScrollBar* bar : bars) {
        if (!bar->isVisible()) continue;
        const QImage picture = bar->grab().toImage();
        const QStyleOptionSlider option = scrollBarOption(*bar);
        for (const auto& [name, control] : {std::pair{"back", QStyle::SC_ScrollBarSubLine},
                                            std::pair{"forward", QStyle::SC_ScrollBarAddLine}}) {
            SCOPED_TRACE(bar->objectName().toStdString() + ", " + name);
            // Inside the button's border: the arrow on its face.
            const QRect button = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
            ASSERT_FALSE(button.isEmpty());
            const QRect face = button.adjusted(2, 2, -2, -2);
            const readability::sDrawnColours drawn = readability::drawnColours(picture, face);
            EXPECT_GE(drawn.contrast, 3.0) << "arrow " << drawn.text.name().toStdString() << " on "
                                           << drawn.background.name().toStdString();
        }
    }
}
