// The drive calibration window's control side at the program's end: what
// the quit question is told of a running calibration, and how the end ends
// it: as the user ends it, its writes (its masks included) asked in the
// write ledger, but only on the controller it began on while the daemon
// serves it.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "calib/Calib_run_at_quit.h"
#include "drive_runner_fixture.h"
#include "scoped_write_ledger.h"
#include "settings_left_print.h"

using namespace drive_runner_test;

namespace {

enum class eExitRun {
    chartPage,   // a run from the chart page (saved the settings first)
    obdResult,   // from the OBD page, with points enough for its stop to write a result
    obdQuiet,    // from the OBD page, its stop writes nothing
};

// The line as the end finds it, its reports not handled by the window yet.
enum class eExitLine {
    itsController,    // the daemon serves the controller the run began on
    notServed,        // the daemon is reading a controller (or none answers)
    anotherRead,      // another serial number read and served
    reflashedRead,    // the run's controller read with other firmware
};

struct sExitCase {
    const char* name;
    eExitRun run;
    eExitLine line;
    eRunAtQuit said;   // what the quit question is told
    bool stopped;
    unsigned kAfter;   // raw, in the tree
    // k has a write request of its own (a value changed without one goes out
    // all the same: the daemon compares it with its image).
    bool kRequested;
    // The settings the end asked for, as the windows name them.
    std::vector<std::string> asked;
    // Cut off: why the run's controller keeps what the run left on it, as
    // the end hands it to the close.
    std::optional<sSettingsLeftAtExit::eWhy> left = std::nullopt;
};

using eWhyLeft = sSettingsLeftAtExit::eWhy;

// Every setting a chart-page start saved, as the end asks for it back,
// and the masks its stop puts.
const std::vector<std::string> savedSettings = {
    "Change over to Petrol when pressure low by",
    "Correction value",
    "Full load petrol time",
    "Gas injectors enabled on gas",
    "Gas injectors enabled on petrol",
    "Injection algorithm",
    "Injector characteristic",
    "Map of correction coefficients [%]",
    "kB",
    "offset [ms]",
};

class DriveRunAtExit : public DriveRunInterruption {
protected:
    void startRun(eExitRun run) {
        switch (run) {
        case eExitRun::chartPage:
            chartRunUnderWay();
            break;
        case eExitRun::obdResult:
            obdRunUnderWay(false);
            break;
        case eExitRun::obdQuiet:
            obdRunUnderWay(true);
            stubs.last->onStop = {};
            break;
        }
    }

    void lineAtExit(eExitLine line) {
        const unsigned firmware = *live.controller.softwareVer.value();
        switch (line) {
        case eExitLine::itsController:
            lineReady = true;
            break;
        case eExitLine::notServed:
            lineReady = false;
            break;
        case eExitLine::anotherRead:
            controllerReadAgain(4712, firmware, 2);
            break;
        case eExitLine::reflashedRead:
            controllerReadAgain(4711, firmware + 1, 2);
            break;
        }
    }

    cScopedWriteLedger ledger;
};

}  // namespace

TEST_F(DriveRunAtExit, TheRunEndsAsTheUserEndsItOnlyOnItsOwnControllerAndAsksForItsWrites) {
    const sExitCase cases[] = {
        {"chart page: stopped, the saved settings back", eExitRun::chartPage, eExitLine::itsController,
         eRunAtQuit::settingsBefore, true, 1234, true, savedSettings},
        {"OBD page: stopped with its result", eExitRun::obdResult, eExitLine::itsController, eRunAtQuit::result, true,
         1228, false, {"Correction value"}},
        {"OBD page, nothing to write: stopped", eExitRun::obdQuiet, eExitLine::itsController,
         eRunAtQuit::keepsSettings, true, 512, false, {}},
        // The window has not heard of the new pass yet: the run is cut off
        // as by a lost line, and at the end nothing waits for the line.
        {"a controller being read", eExitRun::chartPage, eExitLine::notServed, eRunAtQuit::settingsBefore, false, 500,
         false, {}, eWhyLeft::lineLost},
        {"another controller read", eExitRun::chartPage, eExitLine::anotherRead, eRunAtQuit::settingsBefore, false,
         500, false, {}, eWhyLeft::otherController},
        {"its controller read with other firmware", eExitRun::chartPage, eExitLine::reflashedRead,
         eRunAtQuit::settingsBefore, false, 500, false, {}, eWhyLeft::reflashed},
        {"OBD page, another controller read", eExitRun::obdResult, eExitLine::anotherRead, eRunAtQuit::result, false,
         500, false, {}, eWhyLeft::otherController},
    };
    for (const sExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        EXPECT_EQ(runner->atQuit(), eRunAtQuit::none);
        startRun(c.run);
        if (HasFatalFailure()) return;
        EXPECT_EQ(runner->atQuit(), c.said);
        const sControllerIdentity runController{4711, *live.controller.softwareVer.value()};
        lineAtExit(c.line);

        const sRunsAtExit ended = runner->stopAtExit();
        EXPECT_FALSE(runner->isCalibrating());
        EXPECT_EQ(runner->atQuit(), eRunAtQuit::none);
        EXPECT_EQ(stubs.log.count("stop"), c.stopped ? 1 : 0);
        EXPECT_EQ(stubs.log.alive, 0);
        EXPECT_FALSE(runner->writeBackWaiting());
        EXPECT_FALSE(window.running);
        EXPECT_EQ(*live.calib.autoCalib.k.value(), c.kAfter);
        EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest() != 0, c.kRequested);
        if (!c.stopped) {
            EXPECT_EQ(writeRequested(live), std::vector<std::string>{});
        }
        EXPECT_EQ(ledger.settingsNotTaken(), c.asked);
        std::vector<sSettingsLeftAtExit> expectedLeft;
        // A run that keeps its settings writes only its own end, said as settings.
        const eStopWrites kind = c.said == eRunAtQuit::result ? eStopWrites::result : eStopWrites::settingsBefore;
        if (c.left) {
            const unsigned firmwareNow = *c.left == eWhyLeft::reflashed ? *live.controller.softwareVer.value() : 0;
            expectedLeft.push_back({runController, *c.left, firmwareNow, {}, kind});
        }
        EXPECT_EQ(ended.left, expectedLeft);
        // A run ended on its controller hands the close its writes, under
        // the asker whose asks they are.
        ASSERT_EQ(ended.writes.size(), c.stopped ? 1u : 0u);
        if (c.stopped) {
            const sRunsAtExit::sWrites& w = ended.writes[0];
            EXPECT_EQ(w.controller, runController);
            EXPECT_EQ(w.kind, kind);
            EXPECT_FALSE(w.resultNotWritten);
            EXPECT_EQ(ledger.ledger.asksOf(w.asker).size(), c.asked.size());
        }
        for (const sAskedWrite& a : ledger.ledger.notTakenForClose()) ledger.ledger.forget(a.owner);
    }
}

namespace {

// A write-back of a run cut off before the end, as the end finds it.
enum class eKeptAtExit {
    waitingItsControllerServed,   // its controller read again, the window not told yet
    waitingLineDown,              // no controller served
    waitingOtherServed,           // another controller read and served
    writingServed,                // on its way, some of it reported written
    writingLostAgain,             // some of it written, then the line went again
};

struct sKeptCase {
    const char* name;
    eKeptAtExit kept;
    // What goes into the tree for the flush, asked in the ledger, by name.
    std::vector<std::string> asked;
    // Handed to the close: none, or why and the settings not written.
    std::optional<sSettingsLeftAtExit::eWhy> left;
    std::vector<std::string> notWritten;
};

}  // namespace

// At the end every cut-off run's write-back goes into the tree for the
// controller the tree serves, asked so that the close names what is not
// taken (one on its way has what is not in yet written again, its reports
// ending with the program); any other is handed to the close with why, and
// with the settings not written when some of it was.
TEST_F(DriveRunAtExit, ACutOffRunsWriteBackGoesToItsControllerOrTheCloseHearsWhyNot) {
    const sKeptCase cases[] = {
        // Its stop asks for every setting it saved, as the end of a running
        // one does, and its masks.
        {"waiting, its controller served", eKeptAtExit::waitingItsControllerServed, savedSettings, std::nullopt, {}},
        {"waiting, no controller served", eKeptAtExit::waitingLineDown, {}, eWhyLeft::lineLost, {}},
        {"waiting, another controller served", eKeptAtExit::waitingOtherServed, {}, eWhyLeft::otherController, {}},
        // What the daemon did not report written goes again, the masks too.
        {"on its way, tau written", eKeptAtExit::writingServed,
         {"Correction value", "Gas injectors enabled on gas", "Gas injectors enabled on petrol"}, std::nullopt, {}},
        // The masks its stop put are named too: the controller keeps the run's.
        {"tau written, then the line went again", eKeptAtExit::writingLostAgain, {}, eWhyLeft::lineLost,
         {"Gas injectors enabled on petrol", "Gas injectors enabled on gas", "Correction value"}},
    };
    for (const sKeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        chartRunUnderWay();
        *live.calib.autoCalib.tau.value() = -300;   // the run's tau, -120 before it
        settle(live);
        runner->interrupt();
        ASSERT_TRUE(runner->writeBackWaiting());
        const bool writing = c.kept == eKeptAtExit::writingServed || c.kept == eKeptAtExit::writingLostAgain;
        if (writing) {
            // The same controller read again: the write-back goes out, and
            // the daemon reports tau written.
            controllerReadAgain(4711, 1220000, 2);
            *live.calib.autoCalib.tau.value() = -300;
            settle(live);
            runner->controllerRead();
            ASSERT_NE(live.calib.autoCalib.tau.getWriteRequest(), 0);
            live.calib.autoCalib.tau.setWriteRequest(0);
            live.calib.autoCalib.k.setWriteRequest(0);   // taken into a phase, not reported yet
            runner->elementWritten(reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live.calib.autoCalib.tau)));
        }
        switch (c.kept) {
        case eKeptAtExit::waitingItsControllerServed:
            controllerReadAgain(4711, 1220000, 2);
            *live.calib.autoCalib.tau.value() = -300;
            settle(live);
            break;
        case eKeptAtExit::waitingLineDown:
            break;
        case eKeptAtExit::waitingOtherServed:
            controllerReadAgain(4712, 1220000, 2);
            break;
        case eKeptAtExit::writingServed:
            break;
        case eKeptAtExit::writingLostAgain:
            runner->interrupt();
            lineReady = false;
            break;
        }

        const sRunsAtExit ended = runner->stopAtExit();
        EXPECT_FALSE(runner->writeBackWaiting());
        EXPECT_EQ(ledger.settingsNotTaken(), c.asked);
        EXPECT_EQ(ended.writes.size(), c.left ? 0u : 1u);
        // What is asked goes out with the flush.
        const bool kAsked = std::find(c.asked.begin(), c.asked.end(), "Correction value") != c.asked.end();
        EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest() != 0, kAsked);
        std::vector<sSettingsLeftAtExit> expectedLeft;
        if (c.left) expectedLeft.push_back({{4711, 1220000}, *c.left, 0, c.notWritten});
        EXPECT_EQ(ended.left, expectedLeft);
        for (const sAskedWrite& a : ledger.ledger.notTakenForClose()) ledger.ledger.forget(a.owner);
    }
}

// While the quit question is open the run holds still: no step, no fuel
// switch, a refusal of its write ends nothing and no write-back goes out; a
// lost line still cuts it off. Letting go of the last hold (No) tells the
// run it goes on and lets what waited go on.
TEST_F(DriveRunAtExit, WhileTheQuitQuestionIsOpenTheRunHoldsStillAndNoLetsItGoOn) {
    // A run going, a refusal of its write while the question is open.
    {
        fresh();
        cDriveCalibStub& stub = chartRunUnderWay();
        stub.fuelReached = [] { return false; };
        lineReady = true;
        runner->holdForQuit();
        runner->holdForQuit();
        {
            for (int i = 0; i < 3; ++i) {
                runner->step();
                runner->fuelTimer();
            }
            live.calib.autoCalib.kB.setWriteRequest(0);
            runner->elementRefused(reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live.calib.autoCalib.kB)));
            EXPECT_TRUE(runner->isCalibrating());
            EXPECT_EQ(stubs.log.count("onSample"), 0);
            EXPECT_EQ(stubs.log.count("stop"), 0);
            EXPECT_EQ(window.count("fuel switch"), 0);
            EXPECT_EQ(runner->atQuit(), eRunAtQuit::settingsBefore);
        }
        // Holds nest: one still stands.
        runner->letGoAfterQuit();
        runner->step();
        EXPECT_TRUE(runner->isCalibrating());
        EXPECT_EQ(stubs.log.count("onSample"), 0);
        EXPECT_EQ(stubs.log.count("goOnAfterHold"), 0);
        runner->letGoAfterQuit();
        // The run is told it goes on, then the held refusal ends it.
        EXPECT_EQ(stubs.log.count("goOnAfterHold"), 1);
        EXPECT_FALSE(runner->isCalibrating());
        EXPECT_EQ(stubs.log.count("stop"), 1);
        EXPECT_EQ(line(eDriveLabel::CommandLL),
                  "The calibration stopped: the controller refused \"kB\".\n"
                  "The settings from before the calibration are being written back.");
    }
    // A run cut off while the question is open, its controller read again meanwhile.
    {
        fresh();
        chartRunUnderWay();
        runner->holdForQuit();
        {
            runner->interrupt();
            EXPECT_FALSE(runner->isCalibrating());
            EXPECT_EQ(runner->controllersWaiting(), (std::vector<sControllerIdentity>{{4711, 1220000}}));
            controllerReadAgain(4711, 1220000, 2);
            runner->controllerRead();
            EXPECT_EQ(stubs.log.count("stop"), 0);
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
        }
        runner->letGoAfterQuit();
        EXPECT_EQ(stubs.log.count("stop"), 1);
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
        EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
    }
}

// A run marks its masks on every step. Its last step marked the very masks
// its stop writes, and that the controller held before the run: the end's
// writes change nothing of them, yet both masks are the stop's writes all
// the same, asked so that the close judges them by what the daemon reports.
TEST_F(DriveRunAtExit, MasksTheLastStepMarkedAsTheStopWritesThemAreAskedAtTheEnd) {
    // The gas state's masks, before the run and after its stop alike.
    *live.config.injector.enableMaskOnPet.value() = 0x00;
    *live.config.injector.enableMaskOnGas.value() = 0xFF;
    settle(live);
    daemonReadController(ledger.ledger, live);
    chartRunUnderWay();
    stubs.last->onSampleDo = [this](cDriveCalibStub&) {
        live.lock();
        *live.config.injector.enableMaskOnPet.value() = 0x00;
        *live.config.injector.enableMaskOnGas.value() = 0xFF;
        live.config.injector.enableMaskOnPet.setWriteRequest(1);
        live.config.injector.enableMaskOnGas.setWriteRequest(1);
        live.unlockAndNotify();
    };
    runner->step();
    ASSERT_NE(live.config.injector.enableMaskOnGas.getWriteRequest(), 0);
    lineReady = true;
    const sRunsAtExit ended = runner->stopAtExit();
    ASSERT_EQ(ended.writes.size(), 1u);
    std::vector<std::string> asked;
    for (const sAskedWrite& a : ledger.ledger.asksOf(ended.writes[0].asker)) asked.push_back(a.setting);
    for (const char* mask : {"Gas injectors enabled on petrol", "Gas injectors enabled on gas"}) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), mask), 1) << mask;
    }
}
