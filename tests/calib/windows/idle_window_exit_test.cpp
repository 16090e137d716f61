// The idle calibration window at the program's end: what the quit question
// is told of a running calibration, and how the end ends it: as the user's
// stop does, what it writes (its masks too) asked in the write ledger, but only on
// the controller it began on while the daemon serves it. On a live tree of
// the test's own.

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/App_quit.h"
#include "calib/Calib_run_at_quit.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "idle_window_fixture.h"
#include "scoped_write_ledger.h"
#include "settings_left_print.h"

using namespace idle_window_test;

namespace {

// The line as the end finds it, its reports not handled by the window yet.
enum class eIdleExitLine {
    itsController,   // the daemon serves the controller the run began on
    notServed,       // no ready daemon: a controller is being read
    anotherRead,     // another serial number read and served
};

struct sIdleExitCase {
    const char* name;
    unsigned firmware;   // the behemoth's, or the first generation's
    eIdleExitLine line;
    eRunAtQuit said;     // what the quit question is told
    unsigned kAfter;     // raw, in the tree
    // The settings the end asked for, as the windows name them.
    std::vector<std::string> asked;
    // Cut off: why the run's controller keeps what the run left on it.
    std::optional<sSettingsLeftAtExit::eWhy> left = std::nullopt;
};

class IdleRunAtExit : public IdleWindowInterrupted {
protected:
    // What the close says of ended once the quit was answered Yes and the
    // device daemon stopped.
    static QString saidAfterYes(const sRunsAtExit& ended) {
        cQuitRecord record;
        record.questionOpens({}, {});
        record.answered(true);
        record.deviceDaemonStops();
        return record.notTakenText(ended);
    }

    cScopedWriteLedger ledger;
};

}  // namespace

TEST_F(IdleRunAtExit, TheRunEndsAsTheUserStopsItOnlyOnItsOwnControllerAndAsksForWhatGoesBack) {
    const sIdleExitCase cases[] = {
        // Its masks are asked with the settings from before: the close judges
        // them all by what the daemon reports.
        {"current generation: the settings from before back", behemothFw, eIdleExitLine::itsController,
         eRunAtQuit::settingsBefore, 1000,
         {"Correction value", "Gas injectors enabled on gas", "Gas injectors enabled on petrol",
          "Injection type (Injection system)", "Injector characteristic", "Nozzle", "offset [ms]"}},
        // The window has not heard of the new pass yet: the run is cut off
        // as by a lost line, and at the end nothing waits for the line.
        {"a controller being read", behemothFw, eIdleExitLine::notServed, eRunAtQuit::settingsBefore, 1300, {},
         sSettingsLeftAtExit::eWhy::lineLost},
        {"another controller read", behemothFw, eIdleExitLine::anotherRead, eRunAtQuit::settingsBefore, 1300, {},
         sSettingsLeftAtExit::eWhy::otherController},
        // Its stop tells the controller to stop; the end reads nothing back.
        {"first generation in the controller", 1099999, eIdleExitLine::itsController, eRunAtQuit::controllerStops,
         1300, {"Calibration in the controller"}},
    };
    for (const sIdleExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        connected = true;
        controllerAsBefore(c.firmware);
        settleTree();
        EXPECT_EQ(form->runAtQuit(), eRunAtQuit::none);
        form->StartBtnClick();
        ASSERT_TRUE(form->IsCalibrating());
        for (int i = 0; i < 3; ++i) form->display(&live.display);
        *live.calib.autoCalib.k.value() = 1300;
        settleTree();
        EXPECT_EQ(form->runAtQuit(), c.said);
        switch (c.line) {
        case eIdleExitLine::itsController: break;
        case eIdleExitLine::notServed: connected = false; break;
        case eIdleExitLine::anotherRead: *live.controller.serialNo.value() = runSerial + 1; break;
        }

        const sRunsAtExit ended = form->endAtExit();
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_FALSE(form->hasInterruptedRun());
        EXPECT_EQ(form->runAtQuit(), eRunAtQuit::none);
        EXPECT_EQ(*live.calib.autoCalib.k.value(), c.kAfter);
        if (c.line != eIdleExitLine::itsController) {
            EXPECT_TRUE(writeRequestsOf(live).empty());
        }
        EXPECT_EQ(ledger.settingsNotTaken(), c.asked);
        std::vector<sSettingsLeftAtExit> expectedLeft;
        if (c.left) expectedLeft.push_back({{runSerial, c.firmware}, *c.left, 0, {}});
        EXPECT_EQ(ended.left, expectedLeft);
        ASSERT_EQ(ended.writes.size(), c.left ? 0u : 1u);
        if (!c.left) {
            const bool controllersRun = c.said == eRunAtQuit::controllerStops;
            EXPECT_EQ(ended.writes[0].controller, (sControllerIdentity{runSerial, c.firmware}));
            EXPECT_EQ(ended.writes[0].kind, controllersRun ? eStopWrites::controllersRun : eStopWrites::settingsBefore);
        }
        for (const sAskedWrite& a : ledger.ledger.notTakenForClose()) ledger.ledger.forget(a.owner);
        form->Close();
    }
}

namespace {

// An idle calibration that only records how the window drives it.
class cHeldIdleStub : public cIdleCalib {
public:
    explicit cHeldIdleStub(iIdleCalibView* owner) : cIdleCalib(owner) { done = false; }
    void start() override {}
    void stop() override {
        ++stops;
        done = true;
    }
    void onTreeChange(cElement*) override { ++steps; }
    bool isFuelReached() override { return false; }
    void goOnAfterHold() override { ++goneOn; }
    int steps = 0;
    int stops = 0;
    int goneOn = 0;
};

}  // namespace

// While the quit question is open the run holds still: no step on a read,
// no fuel switch, a refusal of its write ends nothing, and a cut-off run's
// write-back waits; holds nest, and letting go of the last has the run
// measure again and what waited go on.
TEST_F(IdleRunAtExit, WhileHeldTheRunHoldsStillAndLettingGoLetsItGoOn) {
    int switches = 0;
    form->fuelSwitch = [&switches] { ++switches; };
    auto* stub = new cHeldIdleStub(form.get());
    form->calib = stub;
    form->holdForQuit();
    form->holdForQuit();
    for (int i = 0; i < 3; ++i) form->display(&live.display);
    form->SwitchFuelTMTimer();
    form->letGoAfterQuit();
    // One hold still stands.
    form->display(&live.display);
    form->SwitchFuelTMTimer();
    EXPECT_EQ(stub->steps, 0);
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(stub->goneOn, 0);
    form->letGoAfterQuit();
    EXPECT_EQ(stub->goneOn, 1);
    form->display(&live.display);
    form->SwitchFuelTMTimer();
    EXPECT_EQ(stub->steps, 1);
    EXPECT_EQ(switches, 1);
    // A let-go too many changes nothing.
    form->letGoAfterQuit();
    EXPECT_EQ(stub->goneOn, 1);

    // A refusal of its write while held ends the run once let go, as the
    // user's stop does.
    form->holdForQuit();
    form->tree(dcElementRefused, reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live.calib.autoCalib.k)));
    EXPECT_EQ(stub->stops, 0);
    EXPECT_TRUE(form->IsCalibrating());
    form->letGoAfterQuit();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), "The calibration stopped: the controller refused \"Correction value\".");

    // A run cut off while held, its controller read again meanwhile: its
    // write-back waits for the hold.
    controllerAsBefore(behemothFw);
    settleTree();
    behemothRunMovedK();
    form->holdForQuit();
    lineLost();
    readAgain(runSerial, behemothFw);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1300);
    EXPECT_EQ(runEnd(), idleWaiting);
    form->letGoAfterQuit();
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    EXPECT_EQ(runEnd(), idleWriting);
}

// A report of a write-back's leaf written that still waits in the mailbox
// when the message loop has ended is handed to the window before the end
// judges its runs: the leaf the daemon reported written is not named as
// not written back, and the rest is.
TEST_F(IdleRunAtExit, AWrittenReportStillInTheMailboxAtTheEndCountsForTheRun) {
    controllerAsBefore(behemothFw);
    settleTree();
    behemothRunMovedK();
    lineLost();
    readAgain(runSerial, behemothFw);
    ASSERT_EQ(runEnd(), idleWriting);
    // The daemon wrote k and reported it from its own thread; then the line
    // went before the rest, which the window has not heard of either.
    live.calib.autoCalib.k.setWriteRequest(0);
    std::thread([this] {
        const cWindowMessageRun run;
        sPostedMessage written;
        written.message = WM_DEV_DAEMON;
        written.code = dcElementWritten;
        written.value = reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live.calib.autoCalib.k));
        postWindowMessage(form->Handle(), written);
    }).join();
    connected = false;

    const sRunsAtExit ended = finishWritesBeforeShutdown();
    EXPECT_TRUE(ended.writes.empty());
    ASSERT_EQ(ended.left.size(), 1u);
    const sSettingsLeftAtExit& left = ended.left[0];
    EXPECT_EQ(left.why, sSettingsLeftAtExit::eWhy::lineLost);
    EXPECT_FALSE(left.notWritten.empty());
    EXPECT_EQ(std::count(left.notWritten.begin(), left.notWritten.end(), "Correction value"), 0);
    EXPECT_EQ(std::count(left.notWritten.begin(), left.notWritten.end(), "offset [ms]"), 1);
}

// The first generation's stop on its controller's return reads the
// controller's arrays before it writes its result; the program ending
// meanwhile ends it there, and the close is told its result was not written
// and that the controller was told to stop.
TEST_F(IdleRunAtExit, AFirstGenerationStopStillGoingAtTheEndIsSaidWithItsResultNotWritten) {
    controllerAsBefore(10950);
    settleTree();
    ASSERT_NO_FATAL_FAILURE(controllerSideRunStoppedOnItsReturn());
    ASSERT_TRUE(form->IsCalibrating());   // the stop, reading the arrays
    const sRunsAtExit ended = form->endAtExit();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_FALSE(form->hasInterruptedRun());
    EXPECT_TRUE(ended.left.empty());
    ASSERT_EQ(ended.writes.size(), 1u);
    EXPECT_EQ(ended.writes[0].controller, (sControllerIdentity{runSerial, 10950}));
    EXPECT_EQ(ended.writes[0].kind, eStopWrites::controllersRun);
    EXPECT_TRUE(ended.writes[0].resultNotWritten);
    EXPECT_EQ(saidAfterYes(ended),
              QStringLiteral("The controller with serial number 4711 (firmware 1.09.50) was told to stop calibrating, "
                             "but the result of the stopped calibration was not written: the program ended while the "
                             "controller's points were being read."));
}

// The first generation's stop on its controller's return: the stop was
// written and reported, then the line went again while the stop read the
// controller's points. The end, with no controller served, says that the
// controller was told to stop and the stopped calibration's result was not
// written, never that it may still be calibrating.
TEST_F(IdleRunAtExit, AFirstGenerationStopToldAndThenCutInItsReadsIsSaidAsTold) {
    controllerAsBefore(10950);
    settleTree();
    ASSERT_NO_FATAL_FAILURE(controllerSideRunStoppedOnItsReturn());
    ASSERT_TRUE(form->IsCalibrating());   // the stop, reading the arrays
    lineLost();
    connected = false;
    const sRunsAtExit ended = form->endAtExit();
    EXPECT_TRUE(ended.writes.empty());
    ASSERT_EQ(ended.left.size(), 1u);
    EXPECT_TRUE(ended.left[0].stopTold);
    EXPECT_EQ(saidAfterYes(ended),
              QStringLiteral("The controller with serial number 4711 (firmware 1.09.50) was told to stop calibrating, "
                             "but the result of the stopped calibration was not written: the connection was lost while "
                             "the controller's points were being read."));
}
