#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class cDevDaemon;
class cDevTarvos;
class cElement;

// Which controller a calibration run was made on: its serial number and
// firmware version as the tree held them when the run began. The version is
// the controller's whole number, release part included: 1.22.00rc1 and
// 1.22.00 are two firmwares (firmwareVersionName names it).
struct sControllerIdentity {
    unsigned serialNo = 0;
    unsigned firmware = 0;
    bool operator==(const sControllerIdentity&) const = default;
};

// The identity of the controller the tree was last read from; empty while the
// tree holds no firmware version (nothing read yet) or cannot be locked.
std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree);

// Whether a run begun on controller may still write to what the tree holds:
// the device daemon serves the tree (lineReady) and the tree was read from
// that controller. Asked with the tree's lock held, so that the daemon
// cannot begin reading another controller into it until the writes are in.
bool treeServesRunController(cDevTarvos& tree, const std::function<bool()>& lineReady,
                             const std::optional<sControllerIdentity>& controller);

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
    bool operator==(const sSettingsLeftAtExit&) const = default;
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
        bool operator==(const sWrites&) const = default;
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

// The nodes a calibration run writes: the fuel switch, the masks, the
// multipliers, the injector and engine settings, the maps.
std::vector<cElement*> calibrationNodes(cDevTarvos& tree);

// Whether node is one of calibrationNodes, or lies below or above one: a
// refusal of it concerns a calibration's writes.
bool isCalibrationNode(cDevTarvos& tree, const cElement* node);

// The program's end writes for a run, under an asked edit of eachLeaf and a
// hold of the tree's lock: writes puts them into the tree, and every leaf it
// changed or marked for writing is asked, as are the run's own leaves (the
// fuel switch and the gas enable masks, which a run marks on every step)
// that it leaves marked, so that the close judges each by what the daemon
// reported.
void askEndWrites(cDevTarvos& tree, const std::function<void()>& writes);

// Takes back what a calibration run asked to write and the device daemon has
// not sent yet: whatever answers next may be another controller. Its write
// requests go at once; with the daemon, values the run changed without a
// request go back to what the controller holds (a window may hear of a new
// pass only after its read took those nodes). Takes the tree's lock.
void withdrawCalibrationWrites(cDevTarvos& tree, cDevDaemon* daemon = nullptr);

// What a calibration run's stop puts on its controller once it can: after a
// lost line or a new identification, when that controller has been read
// again; after a refusal, at once. It is kept with the controller it belongs
// to until the device daemon has reported every node of it written or
// refused. Another controller read meanwhile gets nothing, and the
// write-back goes on waiting for its own. A line lost before the last report
// has it wait again. A write the controller refuses drops out of it (the
// daemon's phase goes on with the rest, and the tree shows the controller's
// value again); it is never sent again, also not by a repeat. Window thread.
class cPendingWriteBack {
public:
    enum class eOutcome {
        none,               // nothing changed
        writing,            // its controller: the write-back is in the tree, on its way out
        writtenBack,        // the daemon reported every node of it written
        otherController,    // another controller: nothing written, it waits on
        reflashed,          // its controller with other firmware: nothing written, it waits on
        lostAgain,          // the line went before every node was written: waits for its controller
        refused,            // over: every other node is in, the controller refused refusedSettings()
    };

    // Keeps a write-back for the controller. writeBack puts the values into
    // the tree as the run's stop does, with or without write requests; it
    // takes the tree's lock itself and runs again after a lost line.
    // stillWorking, when given, says that the stop goes on after it returned
    // (it waits for reads and writes a result later, see onRunStepped): the
    // write-back is in only once it says false.
    void arm(const sControllerIdentity& controller, std::function<void()> writeBack,
             std::function<bool()> stillWorking = {});
    // A controller's tree has been read and the daemon serves it; called with
    // the tree's lock held, so no other pass can begin meanwhile. Its own
    // controller: runs the write-back and notes every leaf it changed or
    // asked to write, giving each a write request of its own, so that only a
    // phase that takes it after this point can report it (writing;
    // writtenBack when there was nothing to write). What the controller
    // holds already (the tree as read) and what it refused before are left
    // out. Another controller: nothing (otherController, or reflashed for
    // the same serial number with other firmware). Nothing waiting: none.
    eOutcome onControllerRead(cDevTarvos& tree);
    // The daemon reported a node written (dcElementWritten; null ends a
    // phase): writtenBack (or refused, after a refusal) once the last leaf is
    // in. A leaf asked to be written again meanwhile is not in yet. Takes the
    // tree's lock.
    eOutcome onElementWritten(cDevTarvos& tree, const cElement* written);
    // The daemon reported a write the controller refused (dcElementRefused).
    // Only a leaf of this write-back whose own write was refused counts (a
    // leaf asked again since went out with an older value): it drops out
    // and is named. refused once every other leaf is in. Takes the tree's
    // lock.
    eOutcome onElementRefused(cDevTarvos& tree, const cElement* refused);
    // A step of a stop that goes on (see arm), under one hold of the tree's
    // lock: what it changes or asks to write belongs to the write-back.
    // writtenBack (or refused) when the stop is over with everything in; a
    // null step only looks whether it is over.
    eOutcome onRunStepped(cDevTarvos& tree, const std::function<void()>& step);
    // The line was lost (or a new pass began): a write-back on its way waits
    // for its controller again (lostAgain).
    eOutcome onLineLost();
    // The program ends with the write-back on its way, on its controller:
    // every leaf of it not reported written yet is marked for writing again
    // (tree lock), so that a write phase after this point reports it; the
    // caller asks for them. Those leaves.
    std::vector<cElement*> writeUnwrittenAgain();
    // The settings of it not written (translated, each once) once some of it
    // was: those still on their way, or those the line took with it before
    // it went again; and those the controller refused. Empty while nothing
    // of it was written.
    std::vector<std::string> settingsNotWritten() const;
    // Forgets the write-back unwritten (the program ends).
    void drop();

    // A write-back waits for its controller or is on its way out.
    bool isArmed() const { return state_ != eState::idle; }
    // It waits for its controller to be connected again.
    bool waitsForLine() const { return state_ == eState::waiting; }
    bool isWriting() const { return state_ == eState::writing; }
    // Its stop goes on after it returned (see arm): what it still waits
    // for is not in yet.
    bool stillWorks() const { return stillWorking_ && stillWorking_(); }
    const sControllerIdentity& controller() const { return controller_; }
    // Whether the controller has refused a write of it.
    bool wasRefused() const { return !refused_.empty(); }
    // The settings the controller refused, named as the windows label them
    // (translated), each once, in the order refused.
    std::vector<std::string> refusedSettings() const;
    // Whether the daemon reported any leaf of it written: without, a
    // write-back that is over with refusals had all of it refused.
    bool wroteSome() const { return wroteSome_; }
    // The firmware its controller ran when last read with other firmware
    // (the outcome reflashed); 0 before.
    unsigned reflashedTo() const { return reflashedTo_; }

private:
    enum class eState { idle, waiting, writing };
    eOutcome settleIfIn();
    void end();

    eState state_ = eState::idle;
    sControllerIdentity controller_;
    std::function<void()> writeBack_;
    std::function<bool()> stillWorking_;
    // The leaves the write-back changed or asked to write, not reported yet.
    std::set<const cElement*> unwritten_;
    // The leaves of it the controller refused: never sent again.
    std::set<const cElement*> refusedLeaves_;
    // What the stop's later steps put into the tree (see onRunStepped), the
    // newest value of each leaf: a repeat puts it in again, since a stop
    // that is over does not compute it anew.
    std::vector<std::pair<const cElement*, std::vector<unsigned char>>> stepped_;
    // The nodes the daemon named in its refusals, in order.
    std::vector<const cElement*> refused_;
    // What was still on its way when the line went during the write-back.
    std::set<const cElement*> lostOnTheWay_;
    bool wroteSome_ = false;
    unsigned reflashedTo_ = 0;
};

// The settings of nodes as the windows label them (translated), each name
// once, in order: the list a line says was refused.
std::vector<std::string> settingNamesOf(const std::vector<const cElement*>& nodes);
// Such a list for a line's %1: every name, each in quotes as the other write
// outcomes name settings, separated by commas. Each of them keeps the run's
// value on the controller, so none is left out: the line wraps.
std::string settingsListText(const std::vector<std::string>& names);
// The line for a run's controller connected with other firmware: the run's
// firmware and the one it runs now, each whole as the main window shows it
// (translated).
std::string reflashedText(unsigned runFirmware, unsigned firmwareNow);

// The instruction line's texts for a run cut off by the line or ended by a
// refusal (English sources, translated by the window). %1 stands for a list
// of settings, each in quotes.
namespace run_interruption_text {
inline constexpr const char* connectionLost =
    "The calibration stopped because the connection to the controller was lost.";
inline constexpr const char* runRefused = "The calibration stopped: the controller refused %1.";
inline constexpr const char* waitingForController =
    "The controller keeps the calibration's settings until it is connected again.";
inline constexpr const char* writingBack =
    "The controller is connected again: the settings from before the calibration are being written back.";
inline constexpr const char* writtenBack =
    "The controller is connected again: the settings from before the calibration were written back.";
inline constexpr const char* writingResult =
    "The controller is connected again: the result of the points found so far is being written to it.";
inline constexpr const char* resultWritten =
    "The controller is connected again: the result of the points found so far was written to it.";
inline constexpr const char* writingControllerStop =
    "The controller is connected again: it is being told to stop calibrating.";
inline constexpr const char* controllerStopped =
    "The controller is connected again: it was told to stop calibrating.";
inline constexpr const char* controllerStoppedWithResult =
    "The controller is connected again: it was told to stop calibrating, and the result of its points was "
    "written to it.";
// The same after a refusal: the line that works, or the same controller
// back (the first line says why the run stopped).
inline constexpr const char* stopWritingBack = "The settings from before the calibration are being written back.";
inline constexpr const char* stopWrittenBack = "The settings from before the calibration were written back.";
inline constexpr const char* stopWritingResult =
    "The result of the points found so far is being written to the controller.";
inline constexpr const char* stopResultWritten = "The result of the points found so far was written to the controller.";
inline constexpr const char* stopWritingControllerStop = "The controller is being told to stop calibrating.";
inline constexpr const char* stopControllerStopped = "The controller was told to stop calibrating.";
inline constexpr const char* stopControllerStoppedWithResult =
    "The controller was told to stop calibrating, and the result of its points was written to it.";
inline constexpr const char* lostAgain =
    "The connection was lost again during the write-back: it is repeated once the same controller is connected "
    "again.";
// A write-back that is over with all of it refused: nothing else was sent.
inline constexpr const char* refusedNothingBack = "The controller refused %1: nothing of the write-back was taken.";
inline constexpr const char* refusedNothingOfResult = "The controller refused %1: nothing of the result was taken.";
inline constexpr const char* refusedWritingBack =
    "The controller refused %1; the other settings from before are being written back.";
inline constexpr const char* refusedWrittenBack =
    "The controller refused %1; the other settings from before were written back.";
inline constexpr const char* refusedWritingResult =
    "The controller refused %1; the rest of the result is being written to it.";
inline constexpr const char* refusedResultWritten = "The controller refused %1; the rest of the result was written to it.";
inline constexpr const char* otherController =
    "Another controller is connected: it gets nothing of the stopped calibration, which waits for its own "
    "controller.";
// %1 the run's firmware, %2 the firmware the controller runs now, each whole
// as the main window shows it.
inline constexpr const char* reflashed =
    "The controller now runs firmware %2, not %1: the stopped calibration's settings are not written to it.";
inline constexpr const char* startRefused =
    "A new calibration can start once the settings of the stopped one are written back to its controller.";
// The quit question's addition, once for each controller a write-back waits
// for: %1 its serial number, %2 its firmware version (whole, as the main
// window shows it).
inline constexpr const char* quitLeavesSettings =
    "The controller with serial number %1 (firmware %2) keeps the settings of a stopped calibration:\nit is not "
    "connected, so they cannot be written back.";
// The same for a controller connected with other firmware than the run's:
// %1 its serial number, %2 the run's firmware, %3 the firmware it runs now.
inline constexpr const char* quitReflashed =
    "The controller with serial number %1 now runs firmware %3: the settings of a calibration stopped under\n"
    "firmware %2 belong to that firmware and are not written to it.";
}  // namespace run_interruption_text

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
        // than what it held before (cRunFootprint): a run that left nothing
        // owes it no write-back, unless its stop writes a result.
        bool leftSomething = true;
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
