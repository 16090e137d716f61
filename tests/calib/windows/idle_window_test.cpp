// The idle calibration window: the generation by firmware, the temperature
// gate, keys, Start, OK, closing, reset, the fuel timer and the live view,
// on a live tree of the test's own below a calibration window.

#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_shell_hooks.h"
#include "app/common/App_calibration_runs.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_tick.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "test_application.h"
#include "tree_firmware.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_series.h"
#include "widgets/Wg_shape.h"

namespace {

// Passes signals straight to the window's handlers, so their effect can be checked as soon as the
// call returns, with no daemon and no event loop between.
class TestIdleForm : public TAutoIdleForm {
public:
    void tree(int code, std::intptr_t value = 0) { OnTreeSignal(code, value); }
    // The element's address travels as the signal's integer value; read(nullptr) therefore sends
    // 0, a read that names no element.
    void read(cElement* element) { tree(dcElementRead, reinterpret_cast<std::intptr_t>(element)); }
    void live() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
    void runFormShow() { FormShow(); }
};

class StubVisDaemon : public cVisDaemon {
public:
    // finish() runs here because a virtual call made later, from the base destructor, would no
    // longer reach the overrides below.
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

// Returns the paths of the leaves whose write request is still set. Comparing the whole vector, as
// the F12 test does with {"controller.control"}, also proves that nothing else was asked for.
std::vector<std::string> requested(cDevTarvos& tree) {
    cElementList leaves;
    tree.getLeaves(leaves);
    std::vector<std::string> out;
    for (cElement* e : leaves) {
        if (e->getWriteRequest() != 0) out.push_back(e->getPath());
    }
    return out;
}

// Swaps the program's global device, vis daemon and calibration window for the test's own and puts
// them back afterwards. The defaults describe a warm engine (60) on fuel 3 with current firmware,
// so most tests can press Start without preparing anything.
class IdleCalibWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        savedVis_ = gVisDaemon;
        savedCalibForm_ = CalibForm;
        // The globals are switched before the windows are built, so whatever a constructor reads
        // through them comes from this tree.
        gDevice = &live;
        gVisDaemon = &vis;
        setFirmware(live, 1220000);
        *live.controller.hardwareVer.value() = 3;
        *live.config.engine.cylCount.value() = 4;
        *live.calib.autoCalib.k.value() = 1000;
        *live.display.currFuel.value() = 3;
        *live.display.rpm.value() = 800;
        *live.display.reducerTemp.value() = 60;
        calibForm = std::make_unique<TCalibForm>();
        CalibForm = calibForm.get();
        form = std::make_unique<TestIdleForm>();
        AutoIdleForm = form.get();
        // The window's ways out to the program are replaced: the connection is a flag a test can
        // clear, a fuel switch is counted and still carried out on this tree, and a rail refresh
        // is only counted.
        form->connectionLive = [this] { return connected; };
        form->fuelSwitch = [this] {
            ++fuelSwitches;
            switchFuel(live);
        };
        form->railRefresh = [this] { ++railRefreshes; };
        // calibrationRuns() asks the calibration windows, as in the program.
        registerShellHooks();
        // Comes last, so that requests left by building the windows are not taken for those of the
        // step under test.
        settle();
    }
    // Takes things down in reverse: the global pointer goes before the window it names, the idle
    // window before the calibration window it writes into on closing, and the device and daemon
    // are restored only when both windows are gone.
    void TearDown() override {
        AutoIdleForm = nullptr;
        form.reset();
        CalibForm = savedCalibForm_;
        calibForm.reset();
        gDevice = savedDevice_;
        gVisDaemon = savedVis_;
    }
    // Clears the requests pending on the whole tree. Call it between preparing a state and the
    // step to be checked, otherwise requested() mixes the two.
    void settle() {
        live.setWriteRequest(0);
        live.setReadRequest(0);
        live.changeEvent()->isSet();
    }
    // Sends a temperature the way the window learns of it, as a read of the display node. The
    // value is stored as a signed char, so it must lie between -128 and 127.
    void gate(int temperature) {
        *live.display.reducerTemp.value() = static_cast<signed char>(temperature);
        form->read(&live.display);
    }
    QString info() const { return form->InfoLL->text(); }

    // The expected texts use a decimal comma. As the first member, the locale is set before the
    // windows exist and outlives them.
    ScopedLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    cDevTarvos live;
    StubVisDaemon vis;
    std::unique_ptr<TCalibForm> calibForm;
    std::unique_ptr<TestIdleForm> form;
    bool connected = true;
    int fuelSwitches = 0;
    int railRefreshes = 0;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVisDaemon* savedVis_ = nullptr;
    TCalibForm* savedCalibForm_ = nullptr;
};

}  // namespace

TEST_F(IdleCalibWindow, HasItsControlsAndNoTabs) {
    // Checking the first and last entries of both arrays catches a list that is shifted or too
    // short: 11 phase bars, 4 time labels.
    EXPECT_EQ(form->phaseShapes[0], form->PhasePetSH);
    EXPECT_EQ(form->phaseShapes[10], form->PhaseGas10SH);
    EXPECT_EQ(form->phaseTimeLabels[0], form->PetTimeLL);
    EXPECT_EQ(form->phaseTimeLabels[3], form->GasTime3LL);
    // An empty bar has no height and sits on the lower edge of the background, so its y is the
    // background's top plus its height.
    for (cShape* bar : form->phaseShapes) {
        EXPECT_EQ(bar->height(), 0);
        EXPECT_EQ(bar->y(), form->PhaseBgndSH->y() + form->PhaseBgndSH->height());
    }
    EXPECT_TRUE(form->PetKLL->isHidden());
    EXPECT_TRUE(form->PetKBgndSH->isHidden());
    EXPECT_TRUE(form->DbgOutMM->isHidden());
    EXPECT_FALSE(form->SwitchFuelTM->isActive());
    EXPECT_EQ(form->SwitchFuelTM->interval(), 1000);
    EXPECT_EQ(form->LambdaSR->count(), 150);
    EXPECT_EQ(form->width(), 800);   // the offscreen screen's width
    EXPECT_EQ(form->x(), 0);
    EXPECT_EQ(form->y(), CalibForm->ToolBar1->height() + CalibForm->Panel1->height() + 5);
}

TEST_F(IdleCalibWindow, StartChoosesTheGenerationByFirmware) {
    // The two values lie on either side of the boundary: 1099999 still gets the first generation,
    // 1100000 is the first to get the other. Both casts are checked for each, so an object of the
    // wrong type cannot pass.
    for (const unsigned firmware : {1099999u, 1100000u}) {
        setFirmware(live, firmware);
        form->runFormShow();
        EXPECT_EQ(form->ViewPC->currentWidget(), firmware >= 1100000 ? form->BehemothTS : form->ObsTS);
        form->StartBtnClick();
        ASSERT_TRUE(form->IsCalibrating());
        EXPECT_EQ(dynamic_cast<cBehemothIdleCalib*>(form->calib) != nullptr, firmware >= 1100000) << firmware;
        EXPECT_EQ(dynamic_cast<cObsoleteIdleCalib*>(form->calib) != nullptr, firmware < 1100000) << firmware;
        EXPECT_TRUE(calibrationRuns());
        // The same button stops a running calibration, so this second click is the user's stop.
        form->StartBtnClick();
        if (firmware < 1100000) {
            // Without trims the first generation's stop first asks the
            // controller for its arrays: the object stays until then, or
            // until the connection ends.
            EXPECT_TRUE(form->IsCalibrating());
            form->tree(dcFinished);
        }
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_FALSE(calibrationRuns());
    }
}

// Settings read while no run goes on are laid out at once, as when the
// window is shown: the lambda axis and the firmware's page; a run keeps its
// own until it ends, and the window follows the read then.
TEST_F(IdleCalibWindow, ASettingsReadIsLaidOutAtOnceOrOnceTheRunEnds) {
    *live.config.lambdaSensor.type.value() = 4;
    form->runFormShow();
    ASSERT_EQ(form->ViewPC->currentWidget(), form->BehemothTS);
    setFirmware(live, 1099999);
    *live.config.lambdaSensor.type.value() = 0;
    // No FormShow here: the read alone must change the page and take the axis from type 4's 0.8 to
    // 1.6 to type 0's 0 to 1.
    form->followSettingsRead();
    EXPECT_EQ(form->ViewPC->currentWidget(), form->ObsTS);
    EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), 1.0);

    setFirmware(live, 1220000);
    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    *live.config.lambdaSensor.type.value() = 4;
    // Type 4 is in the tree again, but the axis must keep 0 to 1 while the run lasts.
    form->followSettingsRead();
    EXPECT_EQ(form->LambdaCH->leftAxis().minimum(), 0.0);
    EXPECT_EQ(form->LambdaCH->leftAxis().maximum(), 1.0);

    // The connection ends the run: the window follows what was read.
    form->tree(dcFinished);
    ASSERT_FALSE(form->IsCalibrating());
    EXPECT_EQ(form->ViewPC->currentWidget(), form->BehemothTS);
    EXPECT_FLOAT_EQ(form->LambdaCH->leftAxis().minimum(), 0.8f);
    EXPECT_FLOAT_EQ(form->LambdaCH->leftAxis().maximum(), 1.6f);
}

// The three checks together show that Start gave up before it made a calibration, asked for a
// write or refreshed the rail.
TEST_F(IdleCalibWindow, StartDoesNothingWithoutALiveConnection) {
    connected = false;
    form->StartBtnClick();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_TRUE(requested(live).empty());
    EXPECT_EQ(railRefreshes, 0);
}

// The gate has a memory: 50 opens it, 47 leaves it as it was, 44 closes it. That is why 47 appears
// twice with opposite results, and why the rows only hold in this order.
TEST_F(IdleCalibWindow, TemperatureGate) {
    const struct {
        int temperature;
        bool enabled;
        const char* text;
    } steps[] = {
        {50, true, "Press Start to begin."},
        {47, true, "Press Start to begin."},
        {44, false, "Engine's temperature (44°C) is too low (min. 50°C)"},
        {47, false, "Engine's temperature (47°C) is too low (min. 50°C)"},
        {-5, false, "Engine's temperature (-5°C) is too low (min. 50°C)"},
    };
    for (const auto& s : steps) {
        gate(s.temperature);
        EXPECT_EQ(form->StartBtn->isEnabled(), s.enabled) << s.temperature;
        EXPECT_EQ(info().toStdString(), s.text) << s.temperature;
    }
    // Opens the gate again so that the reset has something to forget. Without the reset the
    // following 47 would still be let through; after it, 50 has to be reached anew.
    gate(50);
    int code = dcFinished;
    std::intptr_t value = 0;
    form->tree(code, value);
    gate(47);   // a first 47 after Reset
    EXPECT_FALSE(form->StartBtn->isEnabled());
}

TEST_F(IdleCalibWindow, TheGateRestsWhileACalibrationRuns) {
    gate(60);
    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    // During a run the button is the way to stop, so even a cold reading must not disable it.
    gate(20);
    EXPECT_TRUE(form->StartBtn->isEnabled());
    form->StartBtnClick();
    // The gate judges a reading when it arrives, so the cold value is sent once more after the
    // stop and now takes effect.
    gate(20);
    EXPECT_FALSE(form->StartBtn->isEnabled());
}

TEST_F(IdleCalibWindow, StartKeysFollowTheGateButAlwaysStop) {
    form->Show();
    gate(40);
    QTest::keyClick(form.get(), Qt::Key_F7);
    EXPECT_FALSE(form->IsCalibrating());
    gate(55);
    QTest::keyClick(form.get(), Qt::Key_F7);
    ASSERT_TRUE(form->IsCalibrating());
    // F7 was pressed twice but the rail refreshed once: the press refused at 40 did not get that
    // far.
    EXPECT_EQ(railRefreshes, 1);
    // Disabled by hand to show that a key still stops the run when the button itself could not be
    // clicked.
    form->StartBtn->setEnabled(false);
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_FALSE(form->IsCalibrating());
    form->Close();
}

TEST_F(IdleCalibWindow, SpaceOnTheFocusedStartButtonStartsOnce) {
    form->Show();
    gate(55);
    form->StartBtn->setFocus();
    // Both the button and the window could answer this key. If both did, the run would start and
    // stop again at once and IsCalibrating() would be false here.
    QTest::keyClick(form->StartBtn, Qt::Key_Space);
    EXPECT_TRUE(form->IsCalibrating());
    QTest::keyClick(form->StartBtn, Qt::Key_Enter);
    EXPECT_FALSE(form->IsCalibrating());
    form->Close();
}

TEST_F(IdleCalibWindow, F12SwitchesFuelByTheSharedRule) {
    form->Show();
    // 10599 and 10600 are the two sides of the rule in switchFuel(). Below it the displayed fuel
    // is changed in the tree, 3 to 1, with no write request; from 10600 on, bit 0 of
    // controller.control is set and sent.
    setFirmware(live, 10599);
    *live.display.currFuel.value() = 3;
    QTest::keyClick(form.get(), Qt::Key_F12);
    EXPECT_EQ(*live.display.currFuel.value(), 1);
    EXPECT_TRUE(requested(live).empty());
    setFirmware(live, 10600);
    QTest::keyClick(form.get(), Qt::Key_F12);
    EXPECT_EQ(*live.controller.control.value() & 1, 1);
    EXPECT_EQ(requested(live), std::vector<std::string>{"controller.control"});
    settle();
    // With Ctrl held the key must do nothing, so the count stays at the two plain presses.
    QTest::keyClick(form.get(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(requested(live).empty());
    EXPECT_EQ(fuelSwitches, 2);
    form->Close();
}

TEST_F(IdleCalibWindow, OkConfirmsOnlyTheCurrentGeneration) {
    // Without a calibration there is nothing to confirm; the click must return without touching
    // the null object.
    form->OkBtnClick();   // no object
    form->StartBtnClick();
    auto* behemoth = dynamic_cast<cBehemothIdleCalib*>(form->calib);
    ASSERT_NE(behemoth, nullptr);
    // Shown by hand, so that its being hidden afterwards proves that F5 reached the confirmation.
    form->OkBtn->show();
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_TRUE(form->OkBtn->isHidden());
}

TEST_F(IdleCalibWindow, CloseWritesStepAndShowsKInTheCalibrationWindow) {
    // The scale of k changes with the firmware: 1024 stands for 1.00 up to 10899, 1000 from 10900
    // on. Both pairs must therefore read "1,00".
    for (const auto& [firmware, k] : {std::pair{10899u, 1024u}, std::pair{10900u, 1000u}}) {
        setFirmware(live, firmware);
        *live.calib.autoCalib.k.value() = static_cast<unsigned short>(k);
        *live.calib.autoCalib.step.value() = 3;
        // A text no correction value could give, so the check below fails unless closing rewrote
        // the field.
        calibForm->KED->setText(QStringLiteral("x"));
        form->Show();
        form->Close();
        EXPECT_EQ(calibForm->KED->text(), QStringLiteral("1,00")) << firmware;
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 0);
        EXPECT_TRUE(requested(live).empty());
    }
}

TEST_F(IdleCalibWindow, CloseStopsARunAndPutsBackWhatItChanged) {
    form->Show();
    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_TRUE(form->SwitchFuelTM->isActive());
    for (int i = 0; i < 3; ++i) form->read(&live.display);   // on petrol: masks written
    *live.calib.autoCalib.k.value() = 1300;
    // k now stands moved as by a run, and the run's own requests are cleared; what requested()
    // finds later was asked for by Close() alone.
    settle();
    form->Close();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_FALSE(form->SwitchFuelTM->isActive());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    const auto paths = requested(live);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "calib.autoCalib.k"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "config.injector.enableMaskOnPet"), paths.end());
}

TEST_F(IdleCalibWindow, ResetAbandonsARunWithoutWrites) {
    form->StartBtnClick();
    for (int i = 0; i < 3; ++i) form->read(&live.display);
    // Clears the requests for the masks, so a write made by the reset would show up below.
    settle();
    // Hidden to show that the reset itself brings the button back.
    form->StartBtn->hide();
    int code = dcIdentifying;
    std::intptr_t value = 0;
    form->tree(code, value);
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_TRUE(requested(live).empty());
    EXPECT_FALSE(form->SwitchFuelTM->isActive());
    EXPECT_FALSE(form->StartBtn->isHidden());
    EXPECT_EQ(form->StartBtn->text(), QStringLiteral("Start"));
}

TEST_F(IdleCalibWindow, TheFuelTimerSwitchesOnlyWhileTheFuelIsNotReached) {
    form->StartBtnClick();
    *live.display.currFuel.value() = 2;   // petrol wanted
    // The handler is called directly, so the test need not wait for the one-second interval. With
    // 2 shown the wanted petrol is not reached and it switches; with 3 it is, and the count stays
    // at 1.
    form->SwitchFuelTMTimer();
    EXPECT_EQ(fuelSwitches, 1);
    *live.display.currFuel.value() = 3;
    form->SwitchFuelTMTimer();
    EXPECT_EQ(fuelSwitches, 1);
}

TEST_F(IdleCalibWindow, ExitAtShutdownStopsTheRun) {
    form->StartBtnClick();
    *live.calib.autoCalib.k.value() = 1300;
    settle();
    // The window was not shown here, so the put-back of k from 1300 to the 1000 found at Start
    // does not depend on a visible window.
    form->endAtExit();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
}

TEST_F(IdleCalibWindow, LiveViewClampsLambdaToTheAxis) {
    // Each probe type brings its own axis: 0 to 1 for type 0, 1 to 5 for type 3, 0.8 to 1.6 for
    // type 4. Raw 255 thus ends at 5.0 on type 3 but at 1.0 on type 0. The -1 row must stay first,
    // as a later one would find the axis already set by FormShow.
    const struct {
        int probeType;  // -1: before the window was shown
        unsigned raw;
        double expected;
    } cases[] = {{-1, 255, 1.0}, {3, 255, 5.0}, {3, 0, 1.0}, {0, 255, 1.0}, {4, 0, 0.8}, {4, 102, 1.6},
                 {3, 0, 1.0},    {0, 0, 0.0}};
    for (const auto& c : cases) {
        if (c.probeType >= 0) {
            *live.config.lambdaSensor.type.value() = static_cast<unsigned char>(c.probeType);
            form->runFormShow();
        }
        *live.display.lambda.value() = static_cast<unsigned char>(c.raw);
        form->live();
        // The newest value is the last of the 150 points, index 149.
        EXPECT_NEAR(form->LambdaSR->yValue(149), c.expected, 1e-6) << c.probeType << "/" << c.raw;
    }
    EXPECT_EQ(form->LambdaSR->count(), 150);
    // After eight reports the points are still one step apart, so adding a value leaves no gap or
    // repeat on the x axis.
    for (int i = 1; i < 150; ++i) EXPECT_EQ(form->LambdaSR->xValue(i), form->LambdaSR->xValue(i - 1) + 1);
}

TEST_F(IdleCalibWindow, LiveViewCentresTheDotOnTheOperatingPoint) {
    *live.display.rpm.value() = 2000;
    *live.display.petInjTime.value() = 4000;
    form->live();
    // Half the (scaled) size, the difference truncated.
    const int w = form->DotSH->width(), h = form->DotSH->height();
    // The order of the arithmetic matters. With an axis position of 100.6 and a width of 9 it
    // gives 100.6 - 4.5 = 96.1, so 96; rounding the position first would give another pixel. The
    // injection time is plotted in thousandths of the stored value, 4000 at 4.0.
    EXPECT_EQ(form->DotSH->x(), static_cast<int>(form->InjCH->bottomAxis().calcPosValue(2000.0) - w * 0.5));
    EXPECT_EQ(form->DotSH->y(), static_cast<int>(form->InjCH->leftAxis().calcPosValue(4.0) - h * 0.5));
    *live.display.rpm.value() = 0;
    form->live();
    // At 0 rpm the dot's centre falls left of the plot area; it is not held at the edge as lambda
    // is.
    EXPECT_LT(form->DotSH->x() + w / 2, form->InjCH->plotRect().left());
}

TEST_F(IdleCalibWindow, ADoneCalibrationIsDeletedAfterItsRead) {
    form->StartBtnClick();
    auto* behemoth = dynamic_cast<cBehemothIdleCalib*>(form->calib);
    ASSERT_NE(behemoth, nullptr);
    form->StartBtn->hide();
    form->KED->hide();
    behemoth->abandon();   // done, as after its own end
    // The window notices a finished calibration on its next read, whichever element that names,
    // and deletes it then. The behemoth pointer must not be used after this line.
    form->read(nullptr);
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_FALSE(form->StartBtn->isHidden());
    EXPECT_FALSE(form->KED->isHidden());
    EXPECT_FALSE(form->SwitchFuelTM->isActive());
}

// The reason a run ended without a result, as the window keeps it: the gate
// of a warm engine leaves it, a cold engine's warning shows over it while
// the engine is cold, and a start or the window's closing ends it.
TEST_F(IdleCalibWindow, AHeldReasonOutlastsTheGateUntilAStartOrTheClose) {
    const QString reason = QStringLiteral("The correction value is out of range");
    // Sets the label and the kept copy together, the state a run that failed with a reason leaves
    // behind.
    const auto holdReason = [&] {
        form->InfoLL->setText(reason);
        form->heldInfo = reason;
    };
    form->Show();
    holdReason();
    gate(60);
    EXPECT_EQ(info(), reason);
    EXPECT_TRUE(form->StartBtn->isEnabled());
    gate(40);
    EXPECT_EQ(info().toStdString(), "Engine's temperature (40°C) is too low (min. 50°C)");
    EXPECT_FALSE(form->StartBtn->isEnabled());
    gate(55);
    EXPECT_EQ(info(), reason);

    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_EQ(info().toStdString(), "Do not move the throttle pedal");
    form->StartBtnClick();   // the user's stop: a run with no reason of its own
    ASSERT_FALSE(form->IsCalibrating());
    // The reading makes the window choose its text again; had the start not dropped the kept
    // reason, it would return here.
    gate(60);
    EXPECT_EQ(info().toStdString(), "Press Start to begin.");

    holdReason();
    form->Close();
    EXPECT_EQ(info().toStdString(), "Press Start to begin.");
    // Closing has already reset the label; this reading shows that the kept copy is gone too.
    gate(60);
    EXPECT_EQ(info().toStdString(), "Press Start to begin.");
}

// A running calibration steps on the reads, shown or not: they wake the
// window thread at once. Without one, a hidden window's reads may wait.
TEST_F(IdleCalibWindow, ReadsWaitForTheWindowThreadOnlyWithoutACalibration) {
    EXPECT_EQ(form->readReports(), eReadReports::whileShown);
    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_EQ(form->readReports(), eReadReports::prompt);
    form->tree(dcFinished);
    ASSERT_FALSE(form->IsCalibrating());
    EXPECT_EQ(form->readReports(), eReadReports::whileShown);
}
