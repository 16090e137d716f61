// The rail section buttons beside a test the controller keeps on a running
// engine: the held test's button is told from the gas buttons at a glance,
// with the same red caption, on the screens the window is laid out for.

#include <QImage>
#include <QToolButton>

#include "controller_emulator_reactions.h"
#include "diag_screen_fixture.h"

using namespace diag_test;

namespace {

const sTestScreen railScreens[] = {
    {"800x600", sScreenMetrics{800, 600, 96}},
    {"1024x768", sScreenMetrics{1024, 768, 96}},
};

using RailLook = DiagOnScreen;

// The colour a button shows on its left edge, halfway down: where a frame
// is drawn.
QColor leftEdgeOf(QToolButton* button) {
    const QImage picture = button->grab().toImage();
    return picture.pixelColor(1, picture.height() / 2);
}

}  // namespace

TEST_P(RailLook, TheHeldTestsButtonIsToldFromTheGasButtonsAtAGlance) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        engineOnGas(e, true);
        e.set("diagn.tests", 12);
        controllerReactions(e).refuseWritesTo("diagn.tests");
    }));
    DiagForm->InjCtrlTM->setInterval(3600 * 1000);
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    // The end asked for is refused: the controller keeps its test.
    ASSERT_TRUE(pumpEventsUntil(
        [] {
            DiagForm->InjectorControlTick();
            return DiagForm->HeldTest == 12 && DiagForm->Lpg2Btn->isChecked();
        },
        10000));
    ASSERT_TRUE(waitIdle());
    readability_guard::settle(DiagForm);

    // Both captions red; the held one's edge plainly another colour.
    ASSERT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);
    ASSERT_EQ(DiagForm->railButtonCaptionColour(2), TDiagForm::gasOnCaptionRed);
    const QColor held = leftEdgeOf(DiagForm->Lpg2Btn), gas = leftEdgeOf(DiagForm->Lpg1Btn);
    EXPECT_GE(contrastRatio(held, gas), 3.0) << held.name().toStdString() << " beside " << gas.name().toStdString();

    // And its caption still reads and fits inside the frame.
    readability_guard::cGuardFindings findings;
    judgeOnTheScreen(findings);
    findings.judge(DiagForm, label("diagnostics workspace with a held test"));
}

INSTANTIATE_TEST_SUITE_P(Screens, RailLook, ::testing::ValuesIn(railScreens), screenTestName);
