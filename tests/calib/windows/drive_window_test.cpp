// The drive calibration window offscreen with stub calibrations: creation
// and placement, the modes of Open, the point map's grid, the lambda axis
// and choice, the start buttons and keys, the stop question with its
// re-entered ticks, a calibration's own question, a new identification and
// the exit button.

#include <QCoreApplication>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/common/Gui_rescale.h"
#include "calib/Calib_drive_layout.h"
#include "drive_window_fixture.h"
#include "framework/Ipc_window_handle.h"
#include "platform/Msw_colors.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_shape.h"

using namespace drive_window_test;

namespace {

// The colour of both start buttons while a calibration runs; idle ones are black.
const QColor yellow(255, 255, 0);
// The colour of the point map's grid, both its frame and its dotted lines.
const QColor grey(128, 128, 128);

// Posts the live data report to the window's handle, so the tick is only handled once the message
// loop runs, unlike a direct call of tick(). The tests use it to let ticks arrive while a message
// box is open. A failed post ends this helper only, not the test that called it.
void postLiveTick(const TForm& form) {
    ASSERT_TRUE(postWindowMessage(form.Handle(), {WM_USER + visDaemonMessageId, dcLiveData, 0, 0}));
}

// Both start buttons are compared, whichever page is shown: the two pages share one run, so their
// buttons must change together. The leading blanks of the F7 text are part of the comparison.
bool idleButtons(const TAutoDriveForm& f) {
    return f.StartCDBtn->text() == QStringLiteral("  F7  Start") && f.TBmaxCalibStartBtn->text() == QStringLiteral("Start") &&
           f.StartCDBtn->brushColor() == QColor(Qt::black) && f.TBmaxCalibStartBtn->brushColor() == QColor(Qt::black);
}

bool runningButtons(const TAutoDriveForm& f) {
    return f.StartCDBtn->text() == QStringLiteral("  F7  Finish") &&
           f.TBmaxCalibStartBtn->text() == QStringLiteral("Finish") && f.StartCDBtn->brushColor() == yellow &&
           f.TBmaxCalibStartBtn->brushColor() == yellow;
}

}  // namespace

TEST_F(DriveWindow, ItLiesBelowTheCalibrationWindowsToolBarAndStripAcrossTheScreen) {
    // The 5 pixels are a gap between the strip and this window.
    const int top = calibForm->ToolBar1->height() + calibForm->Panel1->height() + 5;
    EXPECT_EQ(form->y(), top);
    EXPECT_EQ(form->x(), 0);
    EXPECT_EQ(form->width(), screenMetrics().width);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
}

TEST_F(DriveWindow, CreationLeavesTheOBDPageTheHiddenControlsAndFlatTraces) {
    TAutoDriveForm& f = *form;
    EXPECT_EQ(f.PhasePC->currentWidget(), f.ObdCalibTS);
    // Without tabs the user cannot change the page; the mode given to Open chooses it.
    EXPECT_TRUE(f.PhasePC->tabBar()->isHidden());
    // The entries are the numbers 0 to 10, so an index and its text agree and index 5 is the entry
    // "5".
    ASSERT_EQ(f.MaxDeltaCB->count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(f.MaxDeltaCB->itemText(i), QString::number(i));
    EXPECT_EQ(f.MaxDeltaCB->currentIndex(), 5);
    // isHidden tells a control's own state even while its window is not shown, when isVisible
    // would be false for each child.
    for (QWidget* hidden : std::initializer_list<QWidget*>{f.MpowStatsPL, f.GroupBox1, f.TrimCH, f.ChartPB, f.TauLL,
                                                           f.DbgOutMM, f.MaxDeltaCB, f.TGMaxLL, f.MidTgLL}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
    EXPECT_FALSE(f.debugView());
    EXPECT_TRUE(f.useLambda);
    // Both traces start with all 150 points at zero and x equal to the point's index, 0 to 149.
    for (cChartSeries* s : {f.LambdaSR, f.ShortTermTrimSR}) {
        ASSERT_EQ(s->count(), 150);
        EXPECT_EQ(s->xValue(0), 0.0);
        EXPECT_EQ(s->xValue(149), 149.0);
        EXPECT_EQ(s->yValue(77), 0.0);
    }
    // A bar's y is its upper edge, so an empty bar has that edge on the bottom of the background
    // shape.
    const int bottom = f.DBgndSH->y() + f.DBgndSH->height();
    for (cShape* bar : f.injBars) {
        EXPECT_EQ(bar->height(), 0);
        EXPECT_EQ(bar->y(), bottom);
    }
    // The fuel switch timer runs from creation on, before any calibration is started, with a
    // period of 2000 ms.
    EXPECT_EQ(f.SwitchFuelTM->interval(), 2000);
    EXPECT_TRUE(f.SwitchFuelTM->isActive());
    // The axis labels at the divisions: "ms" at the top edge, "4" one
    // division above the bottom; "0" at the left edge, "%" at the right.
    EXPECT_EQ(f.TL6LL->y(), driveAxisLabelPlace(f.ChartPB->height(), 0, f.TL6LL->height(), f.ChartPB->y()));
    EXPECT_EQ(f.TL1LL->y(), driveAxisLabelPlace(f.ChartPB->height(), 5, f.TL1LL->height(), f.ChartPB->y()));
    // The label's right edge ends one pixel short of the map.
    EXPECT_EQ(f.TL1LL->x(), f.ChartPB->x() - f.TL1LL->width() - 1);
    EXPECT_EQ(f.TP0LL->x(), driveAxisLabelPlace(f.ChartPB->width(), 0, f.TP0LL->width(), f.ChartPB->x()));
    EXPECT_EQ(f.TP6LL->x(), driveAxisLabelPlace(f.ChartPB->width(), 6, f.TP6LL->width(), f.ChartPB->x()));
    EXPECT_EQ(f.TP6LL->y(), f.ChartPB->y() + f.ChartPB->height());
}

TEST_F(DriveWindow, OpenShowsThePageAndThePointMapOfEachMode) {
    struct Case {
        int mode;
        bool chartPage;
        bool chart;
    };
    // Only mode 1 shows the OBD page. Mode 0 shows the chart page but without the point map and
    // its axis labels; 2, 3 and 4 show both.
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, true, true}, {3, true, true}, {4, true, true}};
    // Something on the map before it was first shown.
    form->fillRect(eDriveBitmap::chart, 10, 10, 20, 20, drive_colour::red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        form->Open(c.mode);
        EXPECT_EQ(form->mode, c.mode);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->PhasePC->currentWidget(), c.chartPage ? form->TBmaxCalibTS : form->ObdCalibTS);
        EXPECT_EQ(form->ChartPB->isHidden(), !c.chart);
        // The axis labels are separate widgets beside the map, not part of its picture, so they
        // have to be hidden and shown along with it.
        for (QLabel* l : form->xAxisLabels) EXPECT_EQ(l->isHidden(), !c.chart);
        for (QLabel* l : form->yAxisLabels) EXPECT_EQ(l->isHidden(), !c.chart);
        if (c.chart) {
            // The grid: its frame, and black inside.
            EXPECT_EQ(form->chartBitmap.pixelColor(0, 0), grey);
            // This pixel lies in the red square from 10 to 20 filled in before the loop. Black
            // here means that the first showing of the map, in mode 2, drew the grid over what was
            // there.
            EXPECT_EQ(form->chartBitmap.pixelColor(15, 15), QColor(Qt::black));
        }
        form->Close();
    }
    // Another value changes neither page nor point map.
    form->Open(4);
    // Opened over mode 4 without a close between, so the page and map seen below are those mode 4
    // left; only the stored mode changes.
    form->Open(7);
    EXPECT_EQ(form->mode, 7);
    EXPECT_EQ(form->PhasePC->currentWidget(), form->TBmaxCalibTS);
    EXPECT_FALSE(form->ChartPB->isHidden());
}

TEST_F(DriveWindow, TheGridOfA241PixelMapHasItsLinesAtTheSixths) {
    // 241 pixels are six divisions of 40 and one closing line, so each line falls on a whole
    // pixel: 0, 40, 80 and so on to 240. The chart gets a copy of the same size, as the two
    // pictures are compared whole at the end.
    form->gridBitmap = QImage(241, 241, QImage::Format_RGB32);
    form->chartBitmap = form->gridBitmap.copy();
    form->DrawChartGrid();
    const QImage& g = form->gridBitmap;
    // Rows away from the horizontal lines: a column is grey only on a line.
    auto greyInColumn = [&](int x) {
        int n = 0;
        for (int y = 0; y < 241; ++y) {
            // The seven horizontal lines, rows 0 to 240 in steps of 40, are left out; otherwise
            // each column would count grey pixels where it crosses them. 234 rows remain.
            const bool onRow = y == 0 || y % 40 == 0 || y == 240;
            n += !onRow && g.pixelColor(x, y) == grey;
        }
        return n;
    };
    std::vector<int> lines;
    // Columns 0 and 240 belong to the frame and are checked apart from the inner lines.
    for (int x = 1; x < 240; ++x) {
        if (greyInColumn(x) > 0) lines.push_back(x);
    }
    EXPECT_EQ(lines, (std::vector<int>{40, 80, 120, 160, 200}));
    // Dotted, in a solid frame; the chart shows the same picture.
    EXPECT_LT(greyInColumn(40), greyInColumn(0));
    // Both sides of the frame have the same count, and the dotted line at 40 has fewer grey pixels
    // than they do.
    EXPECT_EQ(greyInColumn(240), greyInColumn(0));
    EXPECT_EQ(form->chartBitmap, g);
}

TEST_F(DriveWindow, TheLambdaAxisAndChoiceFollowTheProbe) {
    *live.config.lambdaSensor.type.value() = 2;
    form->ResetView();
    EXPECT_TRUE(form->UseLambdaCB->isEnabled());
    EXPECT_EQ(form->UseLambdaCB->currentIndex(), 0);
    EXPECT_TRUE(form->useLambda);
    // The user's choice.
    form->UseLambdaCB->setCurrentIndex(1);
    // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so the
    // signal is sent by hand. Index 0 uses the lambda probe, index 1 does not.
    Q_EMIT form->UseLambdaCB->activated(1);
    EXPECT_FALSE(form->useLambda);
    form->UseLambdaCB->setCurrentIndex(0);
    Q_EMIT form->UseLambdaCB->activated(0);
    EXPECT_TRUE(form->useLambda);

    // A wide-band probe: "Don't use" from now on, though the list comes back.
    *live.config.lambdaSensor.type.value() = 5;
    form->ResetView();
    EXPECT_FALSE(form->UseLambdaCB->isEnabled());
    EXPECT_EQ(form->UseLambdaCB->currentIndex(), 1);
    EXPECT_FALSE(form->useLambda);
    *live.config.lambdaSensor.type.value() = 2;
    form->ResetView();
    EXPECT_TRUE(form->UseLambdaCB->isEnabled());
    // ResetView gives back the list but not the choice: index 1 stands until the user picks again,
    // so a probe read wrongly once does not switch lambda back on by itself.
    EXPECT_EQ(form->UseLambdaCB->currentIndex(), 1);
    EXPECT_FALSE(form->useLambda);

    // The OBD page's counters come back without a calibration.
    *live.calib.autoCalib.k.value() = 1234;
    form->PointCountLL->setText(QStringLiteral("17"));
    form->ResetView();
    EXPECT_EQ(form->PointCountLL->text(), QStringLiteral("0"));
    // The comma is the decimal one: raw 1234 is a k of 1.234, shown here with three decimals,
    // where the calibration window's KED shows two.
    EXPECT_EQ(form->CurrentKLL->text(), QStringLiteral("1,234"));

    // The axis by the probe type (7 and above as 6).
    struct Case {
        unsigned type;
        double minimum, maximum;
    };
    // Type 9 stands for those above 6 and has to get the axis from 0 to 5, the same that type 6
    // gets in the next test.
    const Case cases[] = {{0, 0, 1}, {3, 1, 5}, {4, 0.8, 1.6}, {9, 0, 5}};
    for (const Case& c : cases) {
        *live.config.lambdaSensor.type.value() = c.type;
        form->ResetView();
        EXPECT_EQ(form->LambdaCH->leftAxis().minimum(), c.minimum) << c.type;
        EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), c.maximum) << c.type;
    }
}

TEST_F(DriveWindow, WhileACalibrationRunsResetViewChangesOnlyTheLambdaAxis) {
    form->Open(4);
    // The same handler starts a calibration when none is running and asks the stop question when
    // one is.
    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    form->PointCountLL->setText(QStringLiteral("17"));
    *live.config.lambdaSensor.type.value() = 6;
    form->ResetView();
    EXPECT_EQ(form->LambdaCH->leftAxis().minimum(), 0.0);
    EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), 5.0);
    // The 17 would be 0 had ResetView cleared the run's counters, as it does when no calibration
    // runs.
    EXPECT_EQ(form->PointCountLL->text(), QStringLiteral("17"));
    EXPECT_TRUE(form->UseLambdaCB->isEnabled());
    EXPECT_TRUE(form->useLambda);
    EXPECT_TRUE(runningButtons(*form));
}

// Settings read while no run goes on are laid out at once, as when the
// window is shown; a run keeps its axis and lambda choice until it ends, and
// the window follows the read then.
TEST_F(DriveWindow, ASettingsReadIsLaidOutAtOnceOrOnceTheRunEnds) {
    *live.config.lambdaSensor.type.value() = 3;
    form->Open(4);
    ASSERT_EQ(form->LambdaCH->leftAxis().maximum(), 5.0);
    *live.config.lambdaSensor.type.value() = 4;
    *live.calib.autoCalib.k.value() = 1234;
    form->followSettingsRead();
    EXPECT_EQ(form->LambdaCH->leftAxis().minimum(), 0.8);
    EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), 1.6);
    EXPECT_EQ(form->CurrentKLL->text(), QStringLiteral("1,234"));

    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    *live.config.lambdaSensor.type.value() = 5;
    // Unlike a direct ResetView, which moves the axis even during a run, this call holds the
    // layout back until the run has ended. Events are processed next so that a layout merely
    // queued would show up too.
    form->followSettingsRead();
    QCoreApplication::processEvents();
    // Type 5 would give 0 to 5 and disable the list; the axis of type 4 and the enabled list show
    // that nothing was laid out yet.
    EXPECT_EQ(form->LambdaCH->leftAxis().minimum(), 0.8);
    EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), 1.6);
    EXPECT_TRUE(form->UseLambdaCB->isEnabled());
    EXPECT_TRUE(form->useLambda);

    // "No" to the stop question ends the run: the wide-band probe now.
    answers = {mrNo};
    form->TBmaxCalibStartBtnClick();
    ASSERT_FALSE(form->IsCalibrating());
    // The layout held back does not have to be done when the click returns, so the message loop is
    // run for up to 2000 ms until the axis of the new probe appears.
    EXPECT_TRUE(pumpEventsUntil([&] { return form->LambdaCH->leftAxis().minimum() == 0.0; }, 2000));
    EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), 5.0);
    EXPECT_FALSE(form->UseLambdaCB->isEnabled());
    EXPECT_EQ(form->UseLambdaCB->currentIndex(), 1);
    EXPECT_FALSE(form->useLambda);
}

TEST_F(DriveWindow, F7OnTheOBDPageStartsAndStopsWithoutAQuestion) {
    setFirmware(live, 1090000);   // the first generation
    *live.calib.autoCalib.k.value() = 1567;
    form->Open(1);
    // Gives one injector bar a height of 40, so that the zero checked after the start can only
    // come from the start itself.
    form->Inj3SH->setGeometry(form->Inj3SH->x(), 10, form->Inj3SH->width(), 40);
    QTest::keyClick(form.get(), Qt::Key_F7);
    ASSERT_TRUE(form->IsCalibrating());
    // Mode 1 on this firmware makes the obsolete kind; the next test has the same firmware in mode
    // 4 and gets the unified one.
    EXPECT_EQ(stubs.log.kindsMade, (std::vector<eDriveCalibKind>{eDriveCalibKind::obsolete}));
    EXPECT_TRUE(runningButtons(*form));
    EXPECT_EQ(form->Inj3SH->height(), 0);
    QTest::keyClick(form.get(), Qt::Key_F7);
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_TRUE(boxes.empty());
    // The window calls stop before it deletes the calibration. Compare a calibration that ends by
    // itself, which is deleted with no stop.
    EXPECT_EQ(stubs.log.actions(), (std::vector<std::string>{"start", "stop", "deleted"}));
    EXPECT_TRUE(idleButtons(*form));
    EXPECT_EQ(calibForm->KED->text(), QStringLiteral("1,57"));   // k with two decimals
    // A stop on this page puts no settings back, so no node of the tree is left with a write
    // request.
    EXPECT_EQ(live.getWriteRequest(), 0);
}

TEST_F(DriveWindow, OnTheChartPageF7AsksYesKeepsItAndEscapeLeavesItRunning) {
    setFirmware(live, 1090000);   // mode 4 makes the unified one on any firmware
    form->Open(4);
    QTest::keyClick(form.get(), Qt::Key_F7);
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_EQ(stubs.log.kindsMade, (std::vector<eDriveCalibKind>{eDriveCalibKind::unified}));
    EXPECT_TRUE(runningButtons(*form));

    // Yes means that the calibration goes on, No that it is stopped and its settings are put back.
    answers = {mrYes};
    QTest::keyClick(form.get(), Qt::Key_F7);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, stopQuestion());
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_TRUE(form->IsCalibrating());
    EXPECT_TRUE(runningButtons(*form));

    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->IsCalibrating());
    // Hidden, it still steps on each live tick.
    const int before = stubs.log.count("onSample");
    form->tick();
    EXPECT_EQ(stubs.log.count("onSample"), before + 1);
    // Without live data a tick must not reach the calibration, or it would work on old readings;
    // the count stays at one more than before.
    vis.live = false;
    form->tick();
    EXPECT_EQ(stubs.log.count("onSample"), before + 1);
}

TEST_F(DriveWindow, NoRestoresEveryNodeWithARequestAndPutsTheInstructionBack) {
    *live.calib.autoCalib.k.value() = 1111;
    *live.calib.autoCalib.bMax.value() = 800;
    live.calib.userMap.value()[3][4] = 120;
    form->Open(4);
    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    // The step changes what a real one would: two settings, the statistics panel and the
    // instruction. Each has to be undone by the No further down.
    stubs.last->onSampleDo = [](cDriveCalibStub& s) {
        s.view()->SetK(0.5f);
        s.view()->SetBMax(2.0f);
        s.view()->setStatsPanelVisible(true);
        s.view()->setLabelText(eDriveLabel::CommandLL, "Drive on");
    };
    form->tick();
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
    // Settled between the run's own writes and the question, so that the requests counted below
    // are those of the restore.
    settle();
    // A value the tree does not hold: it only disappears if the calibration window is loaded
    // again.
    calibForm->KED->setText(QStringLiteral("9,99"));

    answers = {mrNo};
    form->TBmaxCalibStartBtnClick();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(stubs.log.actions(), (std::vector<std::string>{"start", "onSample", "stop", "deleted"}));
    // The values from before the start come back: k from 500 to 1111, bMax from what the step set
    // to 800.
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1111);
    EXPECT_EQ(*live.calib.autoCalib.bMax.value(), 800);
    EXPECT_EQ(live.calib.userMap.value()[3][4], 120);
    // Nodes the step never touched, such as tau and the user map, are on the list as well: the
    // restore asks for a write of each node, changed or not.
    for (cElement* node : std::initializer_list<cElement*>{
             &live.calib.autoCalib.k, &live.calib.autoCalib.tau, &live.calib.autoCalib.kB, &live.calib.autoCalib.bMax,
             &live.calib.changeOver.pressOffTab, &live.config.injector.injCharacteristic,
             &live.config.injector.typeOfAlgorithm, &live.calib.userMap}) {
        EXPECT_EQ(node->getWriteRequest(), 1);
    }
    EXPECT_TRUE(idleButtons(*form));
    EXPECT_EQ(form->CommandLL->text(), QStringLiteral("Press 'Start' to begin"));
    EXPECT_TRUE(form->MpowStatsPL->isHidden());
    EXPECT_EQ(calibForm->KED->text(), QStringLiteral("1,11"));   // the calibration window loaded again
}

TEST_F(DriveWindow, NoAfterTheCalibrationEndedWhileTheQuestionWasOpenStillRestores) {
    *live.calib.autoCalib.k.value() = 1111;
    form->Open(4);
    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    // Two samples and three posted ticks: the first two ticks step the calibration, which is then
    // done, and the third deletes it. With only two ticks it would still be alive when No is
    // answered.
    stubs.last->endAfterSamples = 2;
    stubs.last->onSampleDo = [](cDriveCalibStub& s) { s.view()->SetK(0.9f); };
    // The box keeps the message loop running: live ticks arrive until the
    // calibration has ended by itself and been deleted; then "No".
    onBox = [this](const sMessageBoxRequest&) {
        for (int i = 0; i < 3; ++i) postLiveTick(*form);
        EXPECT_TRUE(pumpEventsUntil([&] { return stubs.log.alive == 0; }));
    };
    answers = {mrNo};
    form->TBmaxCalibStartBtnClick();
    EXPECT_EQ(stubs.log.alive, 0);
    EXPECT_EQ(stubs.log.count("stop"), 0);   // nothing left to stop
    // The calibration object is gone by the time the box returns, so the restore has to work from
    // values the window itself kept, and must not reach for the object.
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1111);
    EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 1);
    EXPECT_TRUE(idleButtons(*form));
    EXPECT_EQ(form->CommandLL->text(), QStringLiteral("Press 'Start' to begin"));
}

TEST_F(DriveWindow, ACalibrationThatEndsByItselfIsDeletedOnTheNextTickWithoutItsStop) {
    *live.calib.autoCalib.k.value() = 1234;
    form->Open(4);
    form->TBmaxCalibStartBtnClick();
    stubs.last->endAfterSamples = 1;
    stubs.last->onSampleDo = [](cDriveCalibStub& s) { s.view()->setLabelText(eDriveLabel::CommandLL, "Done"); };
    form->tick();
    // Being done is noticed only on the tick after: the first tick takes the last sample, the
    // second deletes the calibration.
    EXPECT_TRUE(form->IsCalibrating());
    form->tick();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(stubs.log.actions(), (std::vector<std::string>{"start", "onSample", "deleted"}));
    EXPECT_TRUE(idleButtons(*form));
    EXPECT_EQ(calibForm->KED->text(), QStringLiteral("1,23"));
    EXPECT_EQ(form->CommandLL->text(), QStringLiteral("Done"));   // left as the calibration set it
    EXPECT_EQ(live.getWriteRequest(), 0);                           // nothing restored
}

TEST_F(DriveWindow, WhileACalibrationsQuestionIsOpenNothingStepsStopsOrDeletesIt) {
    form->Open(4);
    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    // Kept to compare with the window's calibration afterwards: the same pointer shows that it was
    // not replaced by a new one while the question was open.
    cDriveCalibStub* stub = stubs.last;
    bool answered = false;
    stub->onSampleDo = [&](cDriveCalibStub& s) {
        // Only the first sample asks. The tick after the question, which brings the count to 2,
        // must pass without a second box.
        if (s.samples != 1) return;
        answered = s.view()->askHandOver("Idle done. Go on to drive?");
        // The object is still alive here: touch it.
        s.view()->setLabelText(eDriveLabel::CommandLL, "Drive");
    };
    onBox = [&](const sMessageBoxRequest& r) {
        // The stop question at the end of the test comes with the warning icon and passes here
        // untouched, so the actions below run once only, inside the calibration's own question.
        if (r.icon != TMsgIcon::Question) return;
        // Everything the user and the daemons can do meanwhile.
        postLiveTick(*form);
        postLiveTick(*form);
        QTest::keyClick(form.get(), Qt::Key_F7);
        form->TBmaxCalibStartBtn->click();
        // Mode 1 is opened in between because its button stops a run without asking, which would
        // delete the calibration while its own onSample is still on the call stack.
        form->Open(1);
        form->StartCDBtn->click();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        form->Open(4);
        QTest::keyClick(form.get(), Qt::Key_F7);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    answers = {mrYes};
    form->tick();
    EXPECT_TRUE(answered);
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_EQ(form->calib(), stub);
    // The two ticks posted inside the question were handled by the message loop but did not step
    // the calibration a second time.
    EXPECT_EQ(stub->samples, 1);
    EXPECT_EQ(stubs.log.count("stop"), 0);
    EXPECT_EQ(stubs.log.count("start"), 1);
    ASSERT_EQ(boxes.size(), 1u);   // no stop question inside it
    // The calibration's own question is opened without an owner window.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(form->CommandLL->text(), QStringLiteral("Drive"));
    // Afterwards the window steps and stops it as before.
    form->tick();
    EXPECT_EQ(stub->samples, 2);
    answers = {mrNo};
    form->TBmaxCalibStartBtnClick();
    EXPECT_FALSE(form->IsCalibrating());
}

TEST_F(DriveWindow, ANewIdentificationOrTheDaemonsEndEndsTheRunWithoutStopWriteOrRestoreAndSaysSo) {
    for (const int lossCode : {int(dcIdentifying), int(dcFinished)}) {
        SCOPED_TRACE(lossCode);
        *live.calib.autoCalib.k.value() = 1111;
        // The log is shared by both rounds; without clearing it the second would see the actions
        // of the first.
        stubs.log.calls.clear();
        form->Open(4);
        form->TBmaxCalibStartBtnClick();
        stubs.last->onSampleDo = [](cDriveCalibStub& s) { s.view()->SetK(0.8f); };
        form->tick();
        settle();
        // Shown by hand, so that finding it hidden after the loss is the work of the loss.
        form->MpowStatsPL->show();
        form->tree(dcIdentified);   // any other code leaves it
        EXPECT_TRUE(form->IsCalibrating());
        form->tree(lossCode);
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_TRUE(form->MpowStatsPL->isHidden());   // the run's figures are gone
        // Kept unstepped for the controller it began on; no daemon has read one.
        EXPECT_EQ(stubs.log.actions(), (std::vector<std::string>{"start", "onSample"}));
        // Neither a live tick nor a finished first read may step or delete the run that was cut
        // off: the log stays as it was.
        form->tick();
        form->tree(dcInitialReadDone);
        EXPECT_EQ(stubs.log.actions(), (std::vector<std::string>{"start", "onSample"}));
        EXPECT_TRUE(idleButtons(*form));
        // 800 is the run's own 0.8. The 1111 from before is not put back in the tree and no write
        // is asked for, as there is no controller to take it.
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 800);
        EXPECT_EQ(live.getWriteRequest(), 0);
        const QString lost = QStringLiteral(
            "The calibration stopped because the connection to the controller was lost.\n"
            "The controller keeps the calibration's settings until it is connected again.");
        EXPECT_EQ(form->CommandLL->text(), lost);
        EXPECT_EQ(form->ObdCommandLL->text(), lost);
        // The program ends: nothing waits for the line.
        form->endAtExit();
        form->Close();
    }
}

// Esc, then F10 in the calibration window, as the user hides and shows the
// window again: a running calibration keeps its stage in the subtitle and its
// points on the map; once "No" has stopped it, the subtitle is the window's
// own again, and the points stay until the next Start draws the grid afresh.
TEST_F(DriveWindow, ShownAgainItKeepsTheRunsPointsAndAfterNoItsOwnSubtitle) {
    // F10 in the calibration window opens the window this global points to. It is set to the
    // fixture's window and put back at the end of the test.
    TAutoDriveForm* const savedWindow = AutoDriveForm;
    AutoDriveForm = form.get();   // the window F10 opens
    const auto hiddenAndShownAgain = [this] {
        QTest::keyClick(form.get(), Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
        QTest::keyClick(calibForm.get(), Qt::Key_F10);
        EXPECT_TRUE(form->isVisible());
    };
    const QString title = QStringLiteral("CALIBRATION DRIVE");
    calibForm->Show();
    QTest::keyClick(calibForm.get(), Qt::Key_F10);
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->LabelStatus->text(), title);
    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    // A point and the stage, drawn and said as the unified calibration does.
    stubs.last->onSampleDo = [](cDriveCalibStub& s) {
        // The ellipse fills the box from 40 to 48, so its centre is the pixel 44, 44 looked at
        // below. It is drawn on the grid picture and reaches the chart only by the copy after it.
        s.view()->fillEllipse(eDriveBitmap::grid, 40, 40, 48, 48, drive_colour::red);
        s.view()->copyGridToChart();
        s.view()->PaintChart();
        s.view()->setLabelText(eDriveLabel::LabelStatus, "Drive");
    };
    form->tick();
    // From here a step draws nothing: a point still on the map later was kept, not drawn again.
    stubs.last->onSampleDo = {};
    const QColor red = colorFromWindowColor(drive_colour::red);
    ASSERT_EQ(form->chartBitmap.pixelColor(44, 44), red);

    hiddenAndShownAgain();
    EXPECT_TRUE(form->IsCalibrating());
    EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Drive"));
    EXPECT_EQ(form->chartBitmap.pixelColor(44, 44), red);

    answers = {mrNo};
    form->TBmaxCalibStartBtnClick();
    ASSERT_FALSE(form->IsCalibrating());
    EXPECT_EQ(form->LabelStatus->text(), title);
    EXPECT_EQ(form->CommandLL->text(), QStringLiteral("Press 'Start' to begin"));
    hiddenAndShownAgain();
    EXPECT_EQ(form->LabelStatus->text(), title);
    EXPECT_EQ(form->CommandLL->text(), QStringLiteral("Press 'Start' to begin"));
    // Neither the stop nor the showing again draws the grid; compare the black pixel after the
    // next Start.
    EXPECT_EQ(form->chartBitmap.pixelColor(44, 44), red);

    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_EQ(form->chartBitmap.pixelColor(44, 44), QColor(Qt::black));
    form->endAtExit();
    AutoDriveForm = savedWindow;
}

// Every way a run ends gives the subtitle back to the window.
TEST_F(DriveWindow, TheSubtitleIsTheWindowsOwnAgainHoweverTheRunEnds) {
    const struct {
        const char* name;
        std::function<void()> end;
    } ways[] = {
        {"ended by itself",
         [this] {
             // Marked as done without a sample, so this one tick finds it finished and deletes it.
             stubs.last->setDone();
             form->tick();
         }},
        {"stopped on the OBD page", [this] { form->StartCDBtnClick(); }},
        {"answered No", [this] {
             answers = {mrNo};
             form->TBmaxCalibStartBtnClick();
         }},
        {"a replay began", [this] { form->abandonCalibration(); }},
        // Last: its write-back waits, and Start with it.
        {"the line was lost", [this] { form->tree(dcFinished); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        form->Open(4);
        form->TBmaxCalibStartBtnClick();
        ASSERT_TRUE(form->IsCalibrating());
        // Stands for the stage a calibration writes there. Without it the subtitle could be right
        // simply because nothing had changed it.
        form->LabelStatus->setText(QStringLiteral("Drive"));
        way.end();
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("CALIBRATION DRIVE"));
        // Clears what a run cut off by a lost line leaves waiting, which would hold back Start.
        form->endAtExit();
        form->Close();
    }
}

TEST_F(DriveWindow, TheExitButtonClosesAndReloadsTheCalibrationWindow) {
    *live.calib.autoCalib.k.value() = 1450;
    form->Open(4);
    form->MpowStatsPL->show();
    form->ExitBtn->click();
    EXPECT_FALSE(form->isVisible());
    // With no calibration running the exit button hides the statistics; the second half of the
    // test has them stay for a run that goes on behind the closed window.
    EXPECT_TRUE(form->MpowStatsPL->isHidden());
    EXPECT_EQ(calibForm->KED->text(), QStringLiteral("1,45"));

    form->Open(4);
    form->TBmaxCalibStartBtnClick();
    form->MpowStatsPL->show();
    form->ExitBtn->click();
    EXPECT_FALSE(form->MpowStatsPL->isHidden());   // kept for the running calibration
    EXPECT_TRUE(form->IsCalibrating());
}

TEST_F(DriveWindow, TheValueOperationsGoThroughTheNodesScale) {
    struct Case {
        unsigned firmware;
        float k;
        unsigned raw;
    };
    // The raw value is cut off, not rounded. 0.7f lies just below 0.7, so in thousandths it gives
    // 699 and not 700; below firmware 10900 the unit is 1/1024, and 716.8 gives 716.
    const Case cases[] = {{1090000, 0.7f, 699}, {1090000, 1.0f, 1000}, {10899, 0.7f, 716}, {10899, 1.0f, 1024}};
    for (const Case& c : cases) {
        setFirmware(live, c.firmware);
        form->SetK(c.k);
        EXPECT_EQ(*live.calib.autoCalib.k.value(), c.raw) << c.firmware << " " << c.k;
        // Computed in double and narrowed to float last, as GetK has to do for the exact
        // comparison to hold; a product in float could differ in the last bit.
        const float expected = c.firmware < 10900 ? static_cast<float>(c.raw / 1024.0) : static_cast<float>(c.raw * 0.001);
        EXPECT_EQ(form->GetK(), expected);
    }
    setFirmware(live, 1220000);
    // Each node has its own scale: 0.5 in kB is raw 5000, in steps of 0.0001, while tau counts in
    // thousandths and is signed, so -0.25 is raw -250.
    form->SetKB(0.5f);
    form->SetTau(-0.25f);
    *live.calib.autoCalib.bMax.value() = 321;
    // A bMax of zero is not written: the node keeps its 321, which GetBMax then reads as 0.321.
    form->SetBMax(0.0f);
    EXPECT_EQ(*live.calib.autoCalib.kB.value(), 5000);
    EXPECT_EQ(*live.calib.autoCalib.tau.value(), -250);
    EXPECT_EQ(*live.calib.autoCalib.bMax.value(), 321);
    EXPECT_FLOAT_EQ(form->GetKB(), 0.5f);
    EXPECT_FLOAT_EQ(form->GetBMax(), 0.321f);
}
