#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

class cDevTarvos;
class cElement;

// Which controller a calibration run was made on: its serial number and
// firmware version as the tree held them when the run began.
struct sControllerIdentity {
    unsigned serialNo = 0;
    unsigned firmware = 0;
    bool operator==(const sControllerIdentity&) const = default;
};

// The identity of the controller the tree was last read from; empty while the
// tree holds no firmware version (nothing read yet) or cannot be locked.
std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree);

// Takes back the write requests of every node a calibration run writes (the
// fuel switch, the masks, the multipliers, the maps) that the device daemon
// has not sent yet: whatever answers next may be another controller. Values a
// run changed without a request are replaced by the next connection's
// initial read. Takes the tree's lock.
void withdrawCalibrationWrites(cDevTarvos& tree);

// A calibration run cut off by a lost line or a new identification leaves
// the controller changed. What a user's stop at that point would have written
// is kept here, with the controller it belongs to, until that controller has
// been read again and the device daemon has reported every node of it
// written. A line lost before that has it wait again for the same
// controller; another controller gets nothing. Window thread.
class cPendingWriteBack {
public:
    enum class eOutcome {
        none,              // nothing changed
        writing,           // the same controller: the write-back is in the tree, on its way out
        writtenBack,       // the daemon reported every node of it written
        otherController,   // another controller (or firmware): dropped unwritten
        lostAgain,         // the line went before every node was written: waits for the same controller
    };

    // Keeps a write-back for the controller. writeBack puts the values into
    // the tree with their write requests, as the run's stop does; it takes
    // the tree's lock itself and may be called again after a lost line.
    void arm(const sControllerIdentity& controller, std::function<void()> writeBack);
    // A controller's tree has been read and the daemon serves it; called with
    // the tree's lock held, so no other pass can begin meanwhile. The same
    // controller: runs the write-back and notes every node it changed or
    // asked to write (writing; writtenBack when there was nothing to write).
    // Another one: drops it (otherController). Nothing waiting, or the
    // write-back already on its way: none.
    eOutcome onControllerRead(cDevTarvos& tree);
    // The daemon reported a node written (dcElementWritten; null ends a phase):
    // writtenBack once the last node of the write-back is in. A node asked to
    // be written again meanwhile is not in yet. Takes the tree's lock.
    eOutcome onElementWritten(cDevTarvos& tree, const cElement* written);
    // The line was lost (or another identification began): a write-back on its
    // way waits for the same controller again (lostAgain).
    eOutcome onLineLost();
    // Forgets the write-back unwritten (the program ends).
    void drop();
    // A write-back waits for its controller or is on its way out.
    bool isArmed() const { return state_ != eState::idle; }
    // It waits for its controller to be connected again.
    bool waitsForLine() const { return state_ == eState::waiting; }

private:
    enum class eState { idle, waiting, writing };
    eState state_ = eState::idle;
    sControllerIdentity controller_;
    std::function<void()> writeBack_;
    // The leaves the write-back changed or asked to write, not reported yet.
    std::set<const cElement*> unwritten_;
};

// The instruction line's texts for a run cut off by the line (English
// sources, translated by the window).
namespace run_interruption_text {
inline constexpr const char* connectionLost =
    "The calibration stopped because the connection to the controller was lost.";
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
inline constexpr const char* lostAgain =
    "The connection was lost again during the write-back: it is repeated once the same controller is connected "
    "again.";
inline constexpr const char* otherController =
    "Another controller is connected: nothing of the stopped calibration was written to it.";
inline constexpr const char* startRefused =
    "A new calibration can start once the settings of the stopped one are written back to its controller.";
// The quit question's addition while a write-back waits for the line.
inline constexpr const char* quitLeavesSettings =
    "The controller keeps the settings of the stopped calibration:\nthe connection is lost, so they cannot be "
    "written back.";
}  // namespace run_interruption_text

// What the calibration windows do with a run cut off by the line, the same
// rule for each: the run ends unstepped and unstopped; its unsent writes are
// withdrawn; when its stop would write anything and the controller it began
// on is known, the stop is kept for that controller (cPendingWriteBack);
// Start is refused while it waits, so that a new run never saves the cut-off
// run's values as its "before"; and the window's line says at each step what
// is true: lost, waiting, being written, written, lost again, another
// controller. Window thread; the window shows text() wherever its
// instruction line is.
class cRunCutOff {
public:
    // What a kept stop writes, for the line's words.
    enum class eWriteBack { settingsBefore, result };

    // The run was cut off. stop puts what a user's stop at this point would
    // write into the tree (repeatable: it runs again after a line lost during
    // the write-back); stopWouldWrite says whether it writes anything.
    void runCutOff(cDevTarvos* tree, const std::optional<sControllerIdentity>& controller, bool stopWouldWrite,
                   eWriteBack kind, std::function<void()> stop);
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
    // A Start: false while a write-back waits or is on its way, and the text
    // then says why. True clears the text.
    bool mayStart();
    // The program ends: forgets whatever waits (a write-back on its way goes
    // out with the shutdown's flush).
    void drop();

    bool writeBackWaiting() const { return pending_.isArmed(); }
    bool writeBackWaitsForLine() const { return pending_.waitsForLine(); }
    // The line's text, translated: empty when nothing of a cut-off run is to
    // be said.
    const std::string& text() const { return text_; }

private:
    void say(const char* first, const char* second = nullptr);

    cPendingWriteBack pending_;
    eWriteBack kind_ = eWriteBack::settingsBefore;
    // The story of the last cut-off run is over (written back, or another
    // controller): a later loss clears its text.
    bool settled_ = false;
    std::string text_;
};
