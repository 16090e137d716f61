#pragma once

#include <vector>

#include "calib/Calib_run_interruption.h"

// What the program's end does to a drive or idle calibration that still
// runs on its controller, as the quit question says it beforehand.
enum class eRunAtQuit {
    none,             // no run goes (or its own question is open: it is left alone)
    settingsBefore,   // stopped, and the settings saved at its start written back
    result,           // stopped, and the result of the points found so far written
    keepsSettings,    // stopped: the controller keeps the settings it holds then
    controllerStops,  // the controller's own run is told to stop; it keeps what it holds then
};

// A calibration window as the program's quit sees it. While the quit
// question is open, and from its Yes to the end, the window's runs hold
// still: no step, no write, no fuel switch, no question of their own, and
// a refusal of a run's write ends nothing yet, so that Yes finds each run as
// the question described it. Letting go (No) has them go on as runs never
// held: what a run was measuring when the hold began it measures again from
// now, since samples from before a hold say nothing sure of the engine after
// it, and what waited for the answer goes on (a held refusal ends its run, a
// write-back goes to the controller on the line). What a hold cannot stop (a
// line lost, another controller read, a run inside the controller) the end
// says. Window thread.
class iCalibrationAtQuit {
public:
    enum class eCalibration { drive, idle };

    virtual ~iCalibrationAtQuit() = default;

    // Which calibrations the window runs, for the question's words.
    virtual eCalibration calibration() const = 0;
    // What the end would do to the running calibration now: none while none
    // runs.
    virtual eRunAtQuit runAtQuit() const = 0;
    // The controllers that cut-off runs' write-backs wait for: a quit now
    // leaves the runs' settings on them.
    virtual std::vector<sControllerIdentity> controllersWaiting() const = 0;
    // The runs hold still until letGoAfterQuit. Holds nest.
    virtual void holdForQuit() = 0;
    // One hold fewer; with the last, the runs go on.
    virtual void letGoAfterQuit() = 0;
    // The program ends while the tree and the device daemon still exist, the
    // runs held: a running calibration ends as its user ends it, only on the
    // controller it began on while the daemon serves it (otherwise it is
    // cut off as by a lost line); every cut-off run's write-back goes in for
    // the controller the tree serves. Those writes are asked in the write
    // ledger, a leaf each; the rest is returned as left. Nothing is kept
    // any more.
    virtual sRunsAtExit endAtExit() = 0;
};

// A window's hold count: the window holds its runs while it is above 0.
class cQuitHold {
public:
    // True when this hold began holding.
    bool hold() { return holds_++ == 0; }
    // True when this was the last hold, so the runs go on.
    bool letGo() { return holds_ > 0 && --holds_ == 0; }
    bool held() const { return holds_ > 0; }

private:
    int holds_ = 0;
};
