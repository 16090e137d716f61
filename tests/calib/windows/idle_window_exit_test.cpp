// The idle calibration window at the program's end: what the quit question
// is told of a running calibration, and how the end ends it: as the user's
// stop does, the settings it puts back asked in the write ledger, but only on
// the controller it began on while the daemon serves it. On a live tree of
// the test's own.

#include <algorithm>

#include "idle_window_fixture.h"
#include "scoped_write_ledger.h"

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
};

class IdleRunAtExit : public IdleWindowInterrupted {
protected:
    cScopedWriteLedger ledger;
};

}  // namespace

TEST_F(IdleRunAtExit, TheRunEndsAsTheUserStopsItOnlyOnItsOwnControllerAndAsksForWhatGoesBack) {
    const sIdleExitCase cases[] = {
        // Its masks and the fuel switch are the run's own: not asked.
        {"current generation: the settings from before back", behemothFw, eIdleExitLine::itsController,
         eRunAtQuit::settingsBefore, 1000,
         {"Correction value", "Injection type (Injection system)", "Injector characteristic", "Nozzle",
          "offset [ms]"}},
        // The window has not heard of the new pass yet: the run is cut off
        // as by a lost line, and at the end nothing waits for the line.
        {"a controller being read", behemothFw, eIdleExitLine::notServed, eRunAtQuit::settingsBefore, 1300, {}},
        {"another controller read", behemothFw, eIdleExitLine::anotherRead, eRunAtQuit::settingsBefore, 1300, {}},
        // Its stop tells the controller to stop; the end reads nothing back.
        {"first generation in the controller", 1099999, eIdleExitLine::itsController, eRunAtQuit::controllerStops,
         1300, {}},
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

        form->stopCalibrationAtExit();
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_FALSE(form->hasInterruptedRun());
        EXPECT_EQ(form->runAtQuit(), eRunAtQuit::none);
        EXPECT_EQ(*live.calib.autoCalib.k.value(), c.kAfter);
        if (c.line != eIdleExitLine::itsController) {
            EXPECT_TRUE(writeRequestsOf(live).empty());
        }
        EXPECT_EQ(ledger.settingsNotTaken(), c.asked);
        for (const sAskedWrite& a : ledger.ledger.notTakenForClose()) ledger.ledger.forget(a.owner);
        form->Close();
    }
}
