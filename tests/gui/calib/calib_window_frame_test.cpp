// The calibration window's frame: creation and layout, the live strip, the
// daemons' messages, keys and navigation.

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "calib_window_fixture.h"
#include "framework/Ipc_daemon_messages.h"
#include "main_window_fixture.h"
#include "widgets/Wg_chart.h"

using namespace calib_window_test;

namespace {

// Lit and unlit lamp colours. The chart checks use red for the highlighted point and blue for the
// rest.
const QColor red(255, 0, 0), lime(0, 255, 0), darkRed(64, 0, 0), darkGreen(0, 64, 0), blue(0, 0, 255);

// Returns the six brush colours in lamp order, so that one comparison covers the whole bar and a
// failure prints every lamp.
std::vector<QColor> gasLevelColours(const TCalibForm& f) {
    return {f.ConsGasLev1SH->brushColor(), f.ConsGasLev2SH->brushColor(), f.ConsGasLev3SH->brushColor(),
            f.ConsGasLev4SH->brushColor(), f.ConsGasLev5SH->brushColor(), f.ConsGasLev6SH->brushColor()};
}

// The placeholders of a window without live data.
void expectPlaceholders(const TCalibForm& f) {
    // Rpm is a whole number and has no separator, unlike the four labels below.
    EXPECT_EQ(f.PreviewRpmLL->text(), QStringLiteral("000"));
    // The comma comes from the fixture's German locale, so this helper fits only a window built
    // under that locale. The test with the English locale compares its label directly instead.
    for (QLabel* l : {f.PreviewPetInjLL, f.PreviewGasInjLL, f.PreviewPressLL, f.PreviewLambdaLL}) {
        EXPECT_EQ(l->text(), QStringLiteral("0,00")) << l->objectName().toStdString();
    }
    EXPECT_TRUE(f.shPetrol->isHidden());
    EXPECT_TRUE(f.shGas->isHidden());
    // The same picture as gas level 0 on firmware 1100000: the first lamp rests in dark green, the
    // other five in dark red.
    EXPECT_EQ(gasLevelColours(f), (std::vector<QColor>{darkGreen, darkRed, darkRed, darkRed, darkRed, darkRed}));
    // The fuel lamps rest in crossed colours: the gas lamp lights lime but rests dark red, the
    // petrol lamp lights red but rests dark green.
    EXPECT_EQ(f.ConsGasLedSH->brushColor(), darkRed);
    EXPECT_EQ(f.ConsPetLedSH->brushColor(), darkGreen);
}

// A drive calibration that does nothing but report a fixed factor. Starting, stopping and sampling
// are empty, so the factor stays 1.2 however many samples arrive and the expected gas time can be
// worked out by hand.
class DriveFactor : public cDriveCalib {
public:
    // The base gets no view; none of the overrides here needs one.
    DriveFactor() : cDriveCalib(nullptr) {}
    void start() override {}
    void stop() override {}
    void onSample() override {}
    float multiplierFactor() override { return 1.2f; }
};

}  // namespace

TEST_F(CalibWindow, CreationLaysOutTheToolBarTheGridAndTheChart) {
    TCalibForm& f = *form;
    // Tool bar buttons edge to edge, the exit button 4 pixels before the end.
    QWidget* bar[] = {f.VrHyperButton1, f.ConfigBtn, f.CalibBtn, f.DisplayBtn, f.DiagnBtn, f.ToolButton1, f.ExitBtn};
    EXPECT_EQ(bar[0]->x(), 0);
    // Each button must start exactly where the one before it ends, so a changed width has to move
    // all the buttons to its right.
    for (int i = 1; i < 7; ++i) EXPECT_EQ(bar[i]->x(), bar[i - 1]->x() + bar[i - 1]->width()) << i;
    EXPECT_EQ(f.ExitBtn->x() + f.ExitBtn->width(), f.ToolBar1->width() - 4);
    EXPECT_TRUE(f.CalibBtn->font().bold());

    // The grid's headers; its columns and rows share its size.
    EXPECT_EQ(f.MapSG->columnCount(), 7);
    EXPECT_EQ(f.MapSG->rowCount(), 16);
    EXPECT_EQ(f.MapSG->item(0, 0)->text(), QStringLiteral("RPM/inj"));
    EXPECT_EQ(f.MapSG->item(0, 1)->text(), QStringLiteral(" 1000"));
    EXPECT_EQ(f.MapSG->item(0, 6)->text(), QStringLiteral(" 6000"));
    EXPECT_EQ(f.MapSG->item(1, 0)->text(), QStringLiteral(" 1 ms"));
    EXPECT_EQ(f.MapSG->item(15, 0)->text(), QStringLiteral(" 15 ms"));
    // Header cells must not be selectable, while cells inside the map must be.
    EXPECT_FALSE(f.MapSG->item(0, 3)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(f.MapSG->item(4, 3)->flags() & Qt::ItemIsSelectable);
    for (int c = 1; c < 7; ++c) EXPECT_EQ(f.MapSG->columnWidth(c), f.MapSG->columnWidth(0));

    // Fifteen points at 1..15 ms, factor 1, blue; the axis fixed at 0..2.5.
    for (cChartSeries* s : {f.chserMult, f.chserMult2}) {
        // Stops the test on a wrong count, because the loop below indexes all fifteen points.
        ASSERT_EQ(s->count(), 15);
        for (int i = 0; i < 15; ++i) {
            // Points count from 0 and milliseconds from 1: point 0 stands at 1 ms, point 14 at 15
            // ms.
            EXPECT_EQ(s->xValue(i), i + 1);
            EXPECT_EQ(s->yValue(i), 1.0);
        }
    }
    for (int i = 0; i < 15; ++i) EXPECT_EQ(f.chserMult->pointColor(i), blue);
    EXPECT_EQ(f.chartMult->leftAxis().minimum(), 0.0);
    EXPECT_EQ(f.chartMult->leftAxis().maximum(), 2.5);
    EXPECT_EQ(f.chserMult->cursor(), Qt::PointingHandCursor);

    EXPECT_EQ(f.decimalSeparator, QLatin1Char(','));
    EXPECT_FALSE(f.formShown);
    EXPECT_TRUE(f.panMap->isHidden());
    EXPECT_TRUE(f.AdvBtn->isHidden());
    EXPECT_TRUE(f.Panel2->isHidden());
    expectPlaceholders(f);
}

TEST_F(CalibWindow, DecimalListsFollowTheUsersSeparator) {
    EXPECT_EQ(items(form->OnPressCB).first(), QStringLiteral("0,50"));
    form.reset();
    {
        // The locale has to be in force before the window is built, since the lists are expected
        // in the separator valid at creation. Declared first, it also outlives the window.
        ScopedLocale dot{QLocale(QLocale::English, QLocale::UnitedStates)};
        TCalibForm english;
        EXPECT_EQ(english.decimalSeparator, QLatin1Char('.'));
        EXPECT_EQ(items(english.OnDelayCB).mid(0, 3), (QStringList{"0.0", "0.5", "1.0"}));
        EXPECT_EQ(items(english.PhasePeriodCB).last(), QStringLiteral("5.0"));
        EXPECT_EQ(items(english.OffPressCB).first(), QStringLiteral("0.05"));
        EXPECT_EQ(items(english.OnPressCB).last(), QStringLiteral("1.10"));
        // A list of whole numbers, which must come out the same under either separator.
        EXPECT_EQ(items(english.OffMinRpmCB).last(), QStringLiteral("600"));
        EXPECT_EQ(english.PreviewPressLL->text(), QStringLiteral("0.00"));
    }
}

// Rpm is shown as a mean over three samples, with samples not yet taken counting as 0. That makes
// the label a counter of accepted samples: at a steady 900 it reads 300, 600 and then 900.
TEST_F(CalibWindow, TheLiveStripMovesOnlyWhileShownAndLive) {
    *live.display.rpm.value() = 900;
    *live.display.petInjTime.value() = 4500;
    form->tick();   // hidden: no sample
    expectPlaceholders(*form);

    form->Show();
    vis.live = false;
    form->tick();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("000"));
    // No daemon at all must be treated like one that is not live.
    gVisDaemon = nullptr;
    form->tick();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("000"));

    gVisDaemon = &vis;
    vis.live = true;
    form->tick();
    // (900 + 0 + 0) / 3 = 300. Had any of the three earlier ticks been sampled, the label would
    // already read 600 or more.
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("300"));   // the first sample of three
    // The injection time is not averaged: 4500 us appears at once as 4,50 ms.
    EXPECT_EQ(form->PreviewPetInjLL->text(), QStringLiteral("4,50"));

    form->Close();
    EXPECT_FALSE(form->formShown);
    form->tick();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("300"));   // stands still, takes no sample
    form->Show();
    form->tick();
    // (900 + 900 + 0) / 3 = 600. The tick while closed added nothing, or this would be 900, and
    // closing did not discard the earlier sample, or it would be 300 again.
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("600"));
}

TEST_F(CalibWindow, TheMarkerAndTheHighlightFollowTheOperatingPoint) {
    form->Show();
    struct Case {
        unsigned rpm, petInj;
        int row, col;   // grid cell
    };
    // Row and column are the value divided by 1000, plus 1, held within 15 rows and 6 columns:
    // 4500 us gives row 5, 2500 rpm column 3, while 20000 us stops at row 15 and 7200 rpm at
    // column 6. An exact 1000 us already belongs to row 2, 999 still to row 1. The raw rpm
    // decides, not the displayed mean, which after the first tick would be 833 and point to column
    // 1.
    const Case cases[] = {{2500, 4500, 5, 3}, {7200, 1000, 2, 6}, {0, 20000, 15, 1}, {999, 999, 1, 1}};
    int previousPoint = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rpm << " rpm " << c.petInj << " us");
        *live.display.rpm.value() = static_cast<unsigned short>(c.rpm);
        *live.display.petInjTime.value() = static_cast<unsigned short>(c.petInj);
        form->tick();

        // The marker's right and bottom edges on those of the cell.
        QRect cell = form->MapSG->visualRect(form->MapSG->model()->index(c.row, c.col));
        // visualRect answers in the coordinates of the grid's viewport; mapping to the panel makes
        // the rectangle comparable with the marker's geometry.
        cell.moveTopLeft(form->MapSG->viewport()->mapTo(form->panMap, cell.topLeft()));
        const QRect marker = form->MapPointSH->geometry();
        EXPECT_EQ(marker.x() + marker.width(), cell.x() + cell.width());
        EXPECT_EQ(marker.y() + marker.height(), cell.y() + cell.height());

        // Grid row 0 holds the headers, so chart point 0 belongs to row 1.
        const int point = c.row - 1;
        // Exactly one point may be red, so the highlight of the case before must have gone back to
        // blue.
        for (int i = 0; i < 15; ++i) EXPECT_EQ(form->chserMult->pointColor(i), i == point ? red : blue) << i;
        previousPoint = point;
    }
    // The last case is row 1, hence point 0; the starting value of -1 would show that the loop
    // never ran.
    EXPECT_EQ(previousPoint, 0);
}

TEST_F(CalibWindow, LampsFramesAndThePlaceholdersOnDisconnection) {
    form->Show();
    // On this older firmware gas level 5 already lights all five lime lamps.
    setFirmware(live, 10900);
    *live.display.gasLevel.value() = 5;
    *live.display.currFuel.value() = 2;
    *live.display.rpm.value() = 1500;
    *live.display.ezPhase.value() = 3;
    form->tick();
    // Fuel state 2 shows gas: lime gas lamp, dark petrol lamp, and only the gas frame visible.
    // State 3 below is the mirror image for petrol.
    EXPECT_EQ(gasLevelColours(*form), (std::vector<QColor>{darkGreen, lime, lime, lime, lime, lime}));
    EXPECT_EQ(form->ConsGasLedSH->brushColor(), lime);
    EXPECT_EQ(form->ConsPetLedSH->brushColor(), darkGreen);
    EXPECT_FALSE(form->shGas->isHidden());
    EXPECT_TRUE(form->shPetrol->isHidden());
    EXPECT_EQ(form->PhaseNumberLL->text(), QStringLiteral("3"));

    *live.display.currFuel.value() = 3;
    form->tick();
    EXPECT_EQ(form->ConsGasLedSH->brushColor(), darkRed);
    EXPECT_EQ(form->ConsPetLedSH->brushColor(), red);
    EXPECT_TRUE(form->shGas->isHidden());
    EXPECT_FALSE(form->shPetrol->isHidden());

    *live.display.currFuel.value() = 7;   // unknown: lamps and frames stay
    form->tick();
    EXPECT_EQ(form->ConsPetLedSH->brushColor(), red);
    EXPECT_FALSE(form->shPetrol->isHidden());

    for (int code : {int(dcFinished), int(dcIdentifying)}) {
        SCOPED_TRACE(code);
        // Brings live values back at the start of each round, so that the second message also has
        // something to clear.
        form->tick();
        const QColor highlighted = form->chserMult->pointColor(0);
        form->tree(code);
        expectPlaceholders(*form);
        // The phase number and the chart's highlight are not part of the reset and keep their last
        // state.
        EXPECT_EQ(form->PhaseNumberLL->text(), QStringLiteral("3"));
        EXPECT_EQ(form->chserMult->pointColor(0), highlighted);
    }
    // The rpm mean goes on from the samples before the disconnection.
    form->tick();
    // All earlier ticks sampled 1500, so the mean is still full. If the messages had emptied it,
    // one new sample would give 500.
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("1500"));
}

TEST_F(CalibWindow, GasLevelLampsCountFromZeroFrom1100000) {
    form->Show();
    // From 1100000 on, level 0 lights nothing, level 1 the red first lamp, and level 3 two lime
    // lamps. On 10900 every level listed stands one step higher: level 0 gives the red lamp and
    // level 5 five lime ones.
    const struct {
        unsigned firmware, level;
        std::vector<QColor> lamps;
    } cases[] = {
        {1100000, 0, {darkGreen, darkRed, darkRed, darkRed, darkRed, darkRed}},
        {1100000, 1, {red, darkRed, darkRed, darkRed, darkRed, darkRed}},
        {1100000, 3, {darkGreen, lime, lime, darkRed, darkRed, darkRed}},
        {10900, 0, {red, darkRed, darkRed, darkRed, darkRed, darkRed}},
        {10900, 5, {darkGreen, lime, lime, lime, lime, lime}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " level " << c.level);
        // Sets the tree's version and the controller's version element together, so the two cannot
        // disagree.
        setFirmware(live, c.firmware);
        *live.display.gasLevel.value() = static_cast<unsigned char>(c.level);
        // One window serves all cases, so each tick must repaint all six lamps, including those
        // lit by the case before.
        form->tick();
        EXPECT_EQ(gasLevelColours(*form), c.lamps);
    }
}

TEST_F(CalibWindow, WaitingToChangeOverBlinksTheGasLamp) {
    form->Show();
    *live.display.currFuel.value() = 1;
    std::vector<QColor> seen;
    // The blinking is counted in ticks, not in time, so no waiting is needed. The lamp starts dark
    // and changes on every fifth tick: ticks 1 to 4 dark, 5 to 9 lime, 10 dark again.
    for (int t = 0; t < 10; ++t) {
        form->tick();
        seen.push_back(form->ConsGasLedSH->brushColor());
    }
    EXPECT_EQ(seen, (std::vector<QColor>{darkRed, darkRed, darkRed, darkRed, lime, lime, lime, lime, lime, darkRed}));
    // While waiting, the petrol frame is shown, as it is for fuel state 3.
    EXPECT_FALSE(form->shPetrol->isHidden());
}

TEST_F(CalibWindow, TheGasTimeTakesTheRunningCalibrationsFactor) {
    TAutoDriveForm drive;
    // Must be in place before the start button is used, so that the calibration started there is
    // the stub with the fixed factor.
    drive.setCalibFactory([](eDriveCalibKind, iDriveCalibView&) { return std::make_unique<DriveFactor>(); });
    AutoDriveForm = &drive;
    form->Show();
    *live.display.gasInjTime.value() = 5000;
    form->tick();
    // The calibration window exists but nothing is running yet, so 5000 us is shown unscaled.
    EXPECT_EQ(form->PreviewGasInjLL->text(), QStringLiteral("5,00"));
    drive.mode = 4;
    drive.TBmaxCalibStartBtnClick();
    ASSERT_TRUE(drive.IsCalibrating());
    form->tick();
    // 5,00 ms times the stub's 1.2.
    EXPECT_EQ(form->PreviewGasInjLL->text(), QStringLiteral("6,00"));
    // The global points at a local object, which is destroyed at the end of this test while the
    // fixture's form lives on until TearDown.
    AutoDriveForm = nullptr;
}

TEST_F(CalibWindow, TheMemoLabelShowsTheReadOfTheMemorisedTimeOnly) {
    *live.calib.injOffset.value() = 1234;
    *live.calib.autoCalib.k.value() = 999;
    // The message carries the element's address as an integer. The cast to cElement* comes first
    // because a base pointer may differ from the derived one, and the number has to stand for the
    // base pointer.
    form->tree(dcElementRead, reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live.calib.autoCalib.k)));
    form->tree(dcElementRead, 0);
    // Neither another element's address nor a null one may touch the label, although 1234 is
    // already in the tree.
    EXPECT_EQ(form->PetrolInjMemoLL->text(), QStringLiteral("0,00"));
    // Also while the window is hidden.
    form->tree(dcElementRead, reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live.calib.injOffset)));
    // 1234 us is 1.234 ms, shown with two decimals.
    EXPECT_EQ(form->PetrolInjMemoLL->text(), QStringLiteral("1,23"));
    form->tree(dcIdentified);
    EXPECT_EQ(form->PetrolInjMemoLL->text(), QStringLiteral("1,23"));
}

TEST_F(CalibWindow, ActivationPutsUnitsBehindTheCaptions) {
    // Called directly, as the window is not shown in this test.
    form->FormActivate();
    EXPECT_EQ(form->Label13->text(), QStringLiteral("Gas temperature [°C]"));
    EXPECT_EQ(form->Label14->text(), QStringLiteral("Reducer temperature [°C]"));
    EXPECT_EQ(form->PressDescLL->text(), QStringLiteral("Gas pressure [bar]"));
    EXPECT_EQ(form->Label15->text(), QStringLiteral("Change over time offset [s]"));
    EXPECT_EQ(form->OverlappingTimeDescLL->text(), QStringLiteral("Overlapping time[cycles]"));
    EXPECT_EQ(form->Label28->text(), QStringLiteral("Heating up [s]"));
    EXPECT_EQ(form->ConsoleBtn->text(), QStringLiteral("Gas / Petrol"));
}

TEST_F(CalibWindow, TheAdvancedPanelShowsAndHides) {
    // The handler is called directly because the button itself is hidden from creation on.
    form->AdvBtnClick();
    EXPECT_FALSE(form->panMap->isHidden());
    EXPECT_EQ(form->panMap->x(), 10);
    form->Button1Click();
    EXPECT_TRUE(form->panMap->isHidden());
}

// ---- keys and navigation, with the program's other windows ----

namespace {

// Runs the calibration window among the program's other windows, reached through their globals.
// The main window is created before the workspace windows, and these are destroyed before the base
// fixture cleans up.
class CalibNavigation : public main_window_test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createMainWindow();
        createWorkspaceWindows();
    }
    void TearDown() override {
        destroyWorkspaceWindows();
        MainWindowFixture::TearDown();
    }
};

// Notes each key press on its way to the watched widget. Returning false lets the event continue,
// so recording does not change what the widget or the window does with it.
class KeyRecorder : public QObject {
public:
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

}  // namespace

TEST_F(CalibNavigation, ToolBarButtonsCloseThisWindowAndShowAnother) {
    struct Case {
        const char* name;
        QAbstractButton* button;
        QWidget* shown;
        QWidget* activeControl;
    };
    const Case cases[] = {
        {"options", CalibForm->VrHyperButton1, MainForm, MainForm->VrHyperButton1},
        {"configuration", CalibForm->ConfigBtn, ConfigForm, ConfigForm->ConfigBtn},
        {"visualisation", CalibForm->DisplayBtn, DisplayForm, DisplayForm->DisplayBtn},
        {"diagnostics", CalibForm->DiagnBtn, DiagForm, DiagForm->DiagnBtn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window left visible by the case before would otherwise satisfy the check for the one
        // shown.
        for (QWidget* w : std::initializer_list<QWidget*>{MainForm, ConfigForm, DisplayForm, DiagForm}) w->hide();
        MainForm->CalibBtnClick(nullptr);
        ASSERT_TRUE(CalibForm->isVisible());
        EXPECT_TRUE(CalibForm->formShown);
        EXPECT_EQ(CalibForm->ActiveControl(), CalibForm->CalibBtn);
        c.button->click();
        EXPECT_FALSE(CalibForm->isVisible());
        EXPECT_FALSE(CalibForm->formShown);
        EXPECT_TRUE(c.shown->isVisible());
        // The window that opens must have its own button for that page active. The cast holds
        // because all four targets are TForm windows.
        EXPECT_EQ(static_cast<TForm*>(c.shown)->ActiveControl(), c.activeControl);
    }
}

TEST_F(CalibNavigation, F3InTheMainWindowShowsTheLoadedWindow) {
    *gDevice->calib.changeOver.rpmOn.value() = 2300;
    MainForm->Show();
    // The value was put in the tree before the key press, so finding 2300 in the list shows that
    // this way of opening also loads the settings.
    QTest::keyClick(MainForm, Qt::Key_F3);
    ASSERT_TRUE(CalibForm->isVisible());
    EXPECT_TRUE(CalibForm->formShown);
    EXPECT_EQ(CalibForm->OnRpmCB->currentText(), QStringLiteral("2300"));
    EXPECT_EQ(CalibForm->ActiveControl(), CalibForm->CalibBtn);
    // Full screen on the test's screen.
    EXPECT_EQ(CalibForm->geometry(), CalibForm->screen()->geometry());
}

TEST_F(CalibNavigation, ExitAsksAndYesClosesTheMainWindow) {
    MainForm->Show();
    CalibForm->Show();
    // Queues the reply for the next message box; the click would otherwise have no chosen answer
    // to act on.
    answers = {mrNo};
    CalibForm->ExitBtn->click();
    // Stops here if no box was recorded, since the checks below index the first one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_EQ(boxes[0].owner, CalibForm);
    EXPECT_TRUE(MainForm->isVisible());
    answers = {mrYes};
    CalibForm->ExitBtn->click();
    EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(CalibNavigation, F10AndAutocalibrationOpenTheDriveCalibrationWindow) {
    CalibForm->Show();
    // A child with the focus, so that the key arrives at a control rather than at the window
    // itself. The form owns it as its parent.
    auto* focused = new QLineEdit(CalibForm);
    focused->show();
    focused->setFocus();
    KeyRecorder recorder;
    focused->installEventFilter(&recorder);
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::AltModifier, Qt::ShiftModifier, Qt::ControlModifier};
    for (Qt::KeyboardModifiers m : modifiers) {
        // Each modifier starts with a hidden window and an empty record, so every round proves its
        // own key press.
        AutoDriveForm->hide();
        recorder.keys.clear();
        QTest::keyClick(focused, Qt::Key_F10, m);
        EXPECT_TRUE(AutoDriveForm->isVisible()) << int(m);
        // The window acts on F10, yet the focused control must still receive the press, and only
        // once.
        EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), Qt::Key_F10), 1);   // not consumed
    }
    // Hidden again so that the button click alone accounts for the window being visible.
    AutoDriveForm->hide();
    CalibForm->IdleCalibBtn->click();
    EXPECT_TRUE(AutoDriveForm->isVisible());
    AutoDriveForm->hide();
    // The counter-check: a neighbouring function key must not open the window.
    QTest::keyClick(focused, Qt::Key_F9);
    EXPECT_FALSE(AutoDriveForm->isVisible());
}

TEST_F(CalibNavigation, F12AndGasPetrolWriteNothingWithoutAConnection) {
    CalibForm->Show();
    setTreeDefaults(*gDevice);
    // Called for its side effect: asking clears the event. The check at the end then reports only
    // changes made by the key and the two buttons.
    gDevice->changeEvent()->isSet();
    // Taken after the defaults are set, so it is the value the three actions must leave alone.
    const unsigned char control = *gDevice->controller.control.value();
    QTest::keyClick(CalibForm->KED, Qt::Key_F12);
    CalibForm->ConsoleBtn->click();
    CalibForm->StorePetrolInjBtn->click();
    EXPECT_EQ(*gDevice->controller.control.value(), control);
    EXPECT_EQ(gDevice->controller.control.getWriteRequest(), 0);
    EXPECT_FALSE(gDevice->changeEvent()->isSet());
    // Storing the petrol time must not start this timer either while there is no connection.
    EXPECT_FALSE(CalibForm->GetMemoTM->isActive());
}
