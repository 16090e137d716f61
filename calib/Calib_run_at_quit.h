#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calib/Calib_controller_identity.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_end.h"
#include "calib/Calib_run_left.h"

class cDevTarvos;
class cElement;

// What the program's end does to a drive or idle calibration that still
// runs on its controller, as the quit question says it beforehand.
enum class eRunAtQuit {
    none,             // no run goes (or its own question is open: it is left alone)
    settingsBefore,   // stopped, and the settings saved at its start written back, its masks included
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
    virtual ~iCalibrationAtQuit() = default;

    // The question's sentence for the window's running calibration: what
    // Yes does to it and leaves on the controller (translated); empty while
    // none runs.
    virtual std::string runAtQuitText() const = 0;
    // The controllers that cut-off runs' write-backs wait for: a quit now
    // leaves the runs' settings on them.
    virtual std::vector<sControllerIdentity> controllersWaiting() const = 0;
    // The runs hold still until letGoAfterQuit. Holds nest.
    virtual void holdForQuit() = 0;
    // One hold fewer; with the last, the runs go on.
    virtual void letGoAfterQuit() = 0;
    // The program ends while the tree and the device daemon still exist, the
    // runs held: a running calibration ends as the question said, only on the
    // controller it began on while the daemon serves it (otherwise it is
    // cut off as by a lost line); every cut-off run's write-back goes in for
    // the controller the tree serves. Those writes are asked in the write
    // ledger, a leaf each; the rest is returned as left. Nothing is kept
    // any more.
    virtual sRunsAtExit endAtExit() = 0;
};

// What a window's running calibration does for its part in the quit
// (cRunsAtQuit). Window thread.
class iRunUnderQuit {
public:
    virtual ~iRunUnderQuit() = default;
    // A run the end must finish: one going, not a kept run's stop, not
    // inside a question of its own.
    virtual bool runGoesAtQuit() const = 0;
    // What the end would do to it now.
    virtual eRunAtQuit runAtQuit() const = 0;
    // Let go after a hold: what it was measuring it measures again.
    virtual void goOnAfterHold() = 0;
    // A refusal of its write kept while it was held ends it now, as its
    // user's stop would; false while it cannot yet (a question of its own is
    // open), so that it stays kept.
    virtual bool endRefusedRun(const cElement* refused) = 0;
    // A cut-off run's write-back may go to the controller read now.
    virtual void lookForController() = 0;
    // The stop its user gives it, put into the tree (the end's asked edit
    // is open and the tree's lock held).
    virtual void stopAtQuit() = 0;
    // It was stopped at the end: it goes.
    virtual void stoppedAtQuit() = 0;
    // The tree does not serve its controller at the end: it is cut off as
    // by a lost line.
    virtual void cutOffAtQuit() = 0;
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

// A calibration window's runs in the quit, the same for every window: the
// hold count, the refusal held meanwhile, the judge of what the running
// calibration left (cRunLeftJudge), the cut-off runs' write-backs
// (cRunCutOff) and the owners of the end's asks. It does the let-go and the
// end; the window gives its run's own steps (iRunUnderQuit) and its question
// sentence. Window thread.
class cRunsAtQuit {
public:
    explicit cRunsAtQuit(iRunUnderQuit& run) : run_(run) {}

    // Whether the device daemon serves the tree (asked with its lock held).
    void setLineReady(std::function<bool()> ready) { lineReady_ = std::move(ready); }
    const std::function<bool()>& lineReady() const { return lineReady_; }

    // A run starts on the controller the tree holds.
    void runStarts(cDevTarvos* tree);
    // The controller the running calibration began on (none: nothing was read).
    std::optional<sControllerIdentity> runController() const;
    const cRunLeftJudge& judge() const { return judge_; }

    void hold() { hold_.hold(); }
    bool held() const { return hold_.held(); }
    // One hold fewer; with the last: the run measures again, a refusal kept
    // meanwhile ends it, and a write-back looks for its controller.
    void letGo();

    // A refusal of the running calibration's write while it cannot end it
    // (held, or blocked by a question of the window's own): kept, the first
    // one, to end the run later. True when it was kept.
    bool keepRefusal(const cElement* refused, bool blocked);
    // The refusal kept, and forgets it.
    const cElement* takeRefusal();
    bool refusalKept() const { return refusal_ != nullptr; }
    // A run ends otherwise: no refusal of it waits any more.
    void forgetRefusal() { refusal_ = nullptr; }

    // The cut-off runs and their write-backs.
    cRunCutOff& cutOff() { return cutOff_; }
    const cRunCutOff& cutOff() const { return cutOff_; }
    std::vector<sControllerIdentity> controllersWaiting() const { return cutOff_.controllersWaiting(); }

    // The program's end (see iCalibrationAtQuit::endAtExit).
    sRunsAtExit endAtExit(cDevTarvos* tree);

private:
    std::optional<sRunsAtExit::sWrites> finishRun(cDevTarvos* tree);

    iRunUnderQuit& run_;
    std::function<bool()> lineReady_;
    cQuitHold hold_;
    const cElement* refusal_ = nullptr;
    cRunLeftJudge judge_;
    cRunCutOff cutOff_;
    // The owners of the end's asks: the close judges them.
    cEndAskers askers_;
};
