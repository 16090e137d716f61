#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calib/Calib_controller_identity.h"
#include "calib/Calib_pending_write_back.h"
#include "calib/Calib_run_end.h"

class cDevTarvos;
class cElement;

// What the calibration windows do with a run cut off by the line or ended
// by a refusal, the same rule for each. Cut off: the run ends unstepped and
// unstopped; its unsent writes are withdrawn; when its stop would write
// anything and the controller it began on is known, the stop is kept for
// that controller (cPendingWriteBack), as long as the program runs,
// whatever other controllers are connected and calibrated meanwhile. A
// write of the run's refused: the line works, so the run ends as the user's
// stop ends it, and that stop goes out at once as a write-back of the same
// kind. Start is refused on a controller while a write-back waits for it
// or is on its way, so that a new run never saves a stopped run's values as
// its "before"; and the window's line says at each step what is true: why
// the run stopped (first line) and what became of its stop (second line).
// What tells of a refusal stays until the next Start or a newer outcome;
// what says "connected" goes when the line does. Window thread; the window
// shows text() wherever its instruction line is.
class cRunCutOff {
public:
    // What a kept stop writes, for the line's words.
    using eWriteBack = eStopWrites;

    struct sCutOffRun {
        // The controller the run began on; none: it owes nobody anything.
        std::optional<sControllerIdentity> controller;
        // Whether the run's stop would write anything now.
        bool stopWouldWrite = false;
        eWriteBack kind = eWriteBack::settingsBefore;
        // Puts what a user's stop at this point would write into the tree
        // (repeatable: it runs again after a line lost during the
        // write-back), asking for what it puts back where an asked edit is
        // open (see endAtExit).
        std::function<void()> stop;
        // See cPendingWriteBack::arm.
        std::function<bool()> stillWorking;
        // controllersRun: whether the stop ended with a result written.
        std::function<bool()> gaveResult;
        // Whether the run may have left anything on its controller other
        // than what it held before (cRunLeftJudge): a run that left nothing
        // owes it no write-back, unless its stop writes a result.
        bool leftSomething = true;
        // Its nodes as its controller held them at its start, for the end's
        // words on what the controller keeps; none: not known.
        std::shared_ptr<const sRunStart> start;
    };

    // The run was cut off.
    void runCutOff(cDevTarvos* tree, sCutOffRun run);
    // The controller refused a write of the running calibration (refused,
    // one of calibrationNodes). When the stop would write and the run's
    // controller is known, it goes out now as a write-back (lineReady as for
    // controllerRead; a daemon not ready has it wait for the next read);
    // otherwise the window has stopped the run itself, and only the line
    // says why. The stop's own refusals are the write-back's, so they can
    // never end another run.
    void runRefused(cDevTarvos* tree, sCutOffRun run, const cElement* refused,
                    const std::function<bool()>& lineReady);
    // The line was lost while no run went (dcIdentifying, dcFinished). True
    // when the text changed.
    bool lineLost();
    // The daemon has read a controller (dcInitialReadDone with 0). lineReady
    // tells, under the tree's lock, whether the daemon serves the tree it
    // has read; nothing happens otherwise (a later read reports). True when
    // the text changed.
    bool controllerRead(cDevTarvos* tree, const std::function<bool()>& lineReady);
    // The daemon reported a node written (dcElementWritten). True when the
    // text changed.
    bool elementWritten(cDevTarvos* tree, std::intptr_t element);
    // The daemon reported a write the controller refused (dcElementRefused).
    // True when the text changed.
    bool elementRefused(cDevTarvos* tree, std::intptr_t element);
    // A step of a kept stop that goes on after it returned (the first
    // generation's idle run reads the controller's arrays and writes its
    // result); a null step: it no longer goes on. True when the text changed.
    bool runStepped(cDevTarvos* tree, const std::function<void()>& step);
    // A Start on the controller the tree holds: false while a write-back
    // waits for it or is on its way, or while no controller is read and one
    // waits; the text then says why. True clears the text.
    bool mayStart(cDevTarvos* tree);
    // The program ends, the window's runs held (a running one ended or cut
    // off). Under one hold of the tree's lock: a write-back for the
    // controller the tree serves goes into it inside an asked edit of the
    // asker for its kind, each leaf its own ask (askEndWrites), so that the
    // shutdown's flush writes it and the close judges it by what the daemon
    // reported; one on its way has what is not in yet written again, asked,
    // since its reports end with the program. Every other one stays as the
    // stopped run left its controller, and is returned, with why. Then
    // nothing is kept any more.
    sRunsAtExit endAtExit(cDevTarvos* tree, const std::function<bool()>& lineReady, const cEndAskers& askers);
    // Forgets whatever waits, unwritten and unsaid.
    void drop();

    // A write-back waits for its controller or is on its way.
    bool writeBackWaiting() const;
    // A write-back waits for its controller to be connected.
    bool writeBackWaitsForLine() const { return anyWaiting(); }
    // The controllers whose write-backs wait for them to be connected: a
    // quit now leaves the runs' settings on them.
    std::vector<sControllerIdentity> controllersWaiting() const;
    // The line's text, translated: empty when nothing of a stopped run is to
    // be said.
    const std::string& text() const { return text_; }

private:
    // Why a kept run stopped.
    enum class eCause { lineLost, refused };
    struct sKept {
        cPendingWriteBack writeBack;
        eWriteBack kind = eWriteBack::settingsBefore;
        std::function<bool()> gaveResult;
        eCause cause = eCause::lineLost;
        // The refusal that ended the run.
        const cElement* refusedInRun = nullptr;
        // The line went during the write-back: a further loss is "again".
        bool lineWent = false;
        std::shared_ptr<const sRunStart> start;
    };
    // How long the line keeps what it says.
    enum class eLasting {
        untilLoss,    // says what holds while connected: goes with the line
        untilNews,    // a wait, a reason, a loss: goes with the next fact to tell
        untilStart,   // tells of a refusal: goes only with a newer outcome or Start
    };

    void say(const std::string& first, const std::string& second, eLasting lasting);
    void clear();
    // The first line's words: why the kept run stopped.
    std::string causeText(const sKept& kept) const;
    // The second line's words for what became of a kept stop.
    std::string outcomeText(const sKept& kept, cPendingWriteBack::eOutcome outcome) const;
    // Says what the outcome means; forgets a write-back that is over. True
    // when the text changed.
    bool tell(std::size_t index, cPendingWriteBack::eOutcome outcome);
    // A second line of the window's own (a wait, another controller, Start's
    // reason) under the first line shown, or the loss's when none is.
    bool sayBelow(const std::string& second, eLasting lasting);
    bool anyWaiting() const;

    std::vector<std::unique_ptr<sKept>> kept_;
    std::string first_;
    std::string text_;
    eLasting lasting_ = eLasting::untilNews;
};
