// The drive calibration window's control side at the program's end: what
// the quit question is told of a running calibration, and how the end ends
// it: as the user ends it, its writes asked in the write ledger, but only on
// the controller it began on while the daemon serves it.

#include <algorithm>

#include "drive_runner_fixture.h"
#include "scoped_write_ledger.h"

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
};

// Every setting a chart-page start saved, as the end asks for it back.
const std::vector<std::string> savedSettings = {
    "Change over to Petrol when pressure low by",
    "Correction value",
    "Full load petrol injection time",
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
         false, {}},
        {"another controller read", eExitRun::chartPage, eExitLine::anotherRead, eRunAtQuit::settingsBefore, false,
         500, false, {}},
        {"its controller read with other firmware", eExitRun::chartPage, eExitLine::reflashedRead,
         eRunAtQuit::settingsBefore, false, 500, false, {}},
        {"OBD page, another controller read", eExitRun::obdResult, eExitLine::anotherRead, eRunAtQuit::result, false,
         500, false, {}},
    };
    for (const sExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        EXPECT_EQ(runner->atQuit(), eRunAtQuit::none);
        startRun(c.run);
        if (HasFatalFailure()) return;
        EXPECT_EQ(runner->atQuit(), c.said);
        lineAtExit(c.line);

        runner->stopAtExit();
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
        // The masks the chart page's run puts back are its own: not asked.
        EXPECT_EQ(ledger.settingsNotTaken(), c.asked);
        for (const sAskedWrite& a : ledger.ledger.notTakenForClose()) ledger.ledger.forget(a.owner);
    }
}
