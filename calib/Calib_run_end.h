#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calib/Calib_controller_identity.h"
#include "calib/Calib_run_left.h"

class cDevTarvos;
class cElement;


// The program's end meets a running calibration. Under one hold of the
// tree's lock, when the tree serves the controller the run began on
// (treeServesRunController), stop puts what the user's stop would write
// into the tree inside an asked edit of asker's, each leaf its own ask (one
// the controller refuses costs no other), its masks and fuel switch
// included (askEndWrites), so that the close judges every setting the stop
// writes by what the daemon reported; true then. False,
// with nothing written, when the tree does not serve that controller: the
// caller cuts the run off as by a lost line.
bool endRunAtExit(cDevTarvos& tree, const std::function<bool()>& lineReady,
                  const std::optional<sControllerIdentity>& controller, const void* asker,
                  const std::function<void()>& stop);

// What a stopped run's stop writes, for the words that tell of it.
enum class eStopWrites {
    settingsBefore,   // the settings the run saved at its start
    result,           // the result of the points the run found
    controllersRun,   // the controller's own calibration is told to stop; a result may follow
};

// A controller that keeps what a stopped calibration left on it at the
// program's end, because its write-back could not go out, or went out only
// in part: the end's box says it.
struct sSettingsLeftAtExit {
    enum class eWhy {
        lineLost,          // no controller was served: the connection was lost
        otherController,   // another controller was connected
        reflashed,         // its controller was connected with other firmware (firmwareNow)
    };
    sControllerIdentity controller;
    eWhy why = eWhy::lineLost;
    unsigned firmwareNow = 0;
    // Part of the write-back was written: the settings of it that were not
    // (translated, as the windows label them). Empty: none of it was.
    std::vector<std::string> notWritten;
    // What its stop would have written.
    eStopWrites kind = eStopWrites::settingsBefore;
    // The run's nodes as the controller held them at its start: what it
    // keeps other than that is judged at the close (none: not known).
    std::shared_ptr<const sRunStart> start = nullptr;
    // A controller's own run was told to stop, but the stop's reads were cut.
    bool stopTold = false;
    // What was left, not where the close looks it up (start).
    bool operator==(const sSettingsLeftAtExit& o) const {
        return controller == o.controller && why == o.why && firmwareNow == o.firmwareNow &&
               notWritten == o.notWritten && kind == o.kind && stopTold == o.stopTold;
    }
};

// What the program's end did to a calibration window's runs, for the
// close's box.
struct sRunsAtExit {
    // The end's writes for a run on the controller the tree served (a
    // running run's stop, a cut-off run's write-back), each leaf asked
    // under asker, the run's masks and fuel switch included: the close
    // judges them by what the device daemon reported.
    struct sWrites {
        const void* asker = nullptr;
        sControllerIdentity controller;
        eStopWrites kind = eStopWrites::settingsBefore;
        // The stop went on after it returned (the first generation reads
        // the controller's arrays before it writes its result) and was cut
        // short by the end: its result was not written.
        bool resultNotWritten = false;
        // The stop puts back the settings from the run's start: the close
        // names what the controller holds other than those (start), rather
        // than what became of each of the end's asks.
        std::shared_ptr<const sRunStart> start = nullptr;
        // What the run had left on its controller when the end began (start
        // given): the close tells "some" from all of it.
        std::vector<const cElement*> owed = {};
        // What was written, not where the close looks it up (start, owed).
        bool operator==(const sWrites& o) const {
            return asker == o.asker && controller == o.controller && kind == o.kind &&
                   resultNotWritten == o.resultNotWritten;
        }
    };
    std::vector<sWrites> writes;
    // The controllers the end could not write to, and what they keep.
    std::vector<sSettingsLeftAtExit> left;
};

// The owners of the end's asks for a window's runs, one for each kind of
// stop, so that the close words what became of them as the stop's kind has
// it.
class cEndAskers {
public:
    const void* of(eStopWrites kind) const { return &askers_[static_cast<int>(kind)]; }

private:
    char askers_[3] = {};
};

// The program's end writes for a run, under an asked edit of eachLeaf and a
// hold of the tree's lock: writes puts them into the tree, and every leaf it
// changed or marked for writing is asked, as are the run's own leaves (the
// fuel switch and the gas enable masks, which a run marks on every step)
// that it leaves marked, so that the close judges each by what the daemon
// reported.
void askEndWrites(cDevTarvos& tree, const std::function<void()>& writes);
