#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/Dd_held_values.h"

class cElement;

// What became of a write the user asked for.
enum class eAskedOutcome {
    pending,      // not settled yet
    written,      // the controller acknowledged it, or already held the value
    refused,      // the controller refused it (0x67): it keeps its own value
    notWritten,   // it never reached the controller, or its answer never came back (cause says why)
};

enum class eNotWrittenCause {
    none,
    lineLost,         // the line went, or a new pass began, before the write went out
    answerLost,       // the write went out and its answer never came: the controller may have taken it
    noController,     // no controller answered when it was made: the next controller read replaces it
    controllerRead,   // made while the controller was being read: its values replaced it
    changedAgain,     // the value was changed again before it was sent, without being asked for
    absent,           // the connected controller's firmware has no such setting
};

// One write as its asker sees it: the setting and value in the asker's own
// words, and, once settled, the outcome.
struct sAskedWrite {
    std::uint64_t ticket = 0;
    const void* owner = nullptr;
    std::string setting;
    std::string value;
    // The leaves it asked for (those a newer ask of the same setting took
    // over excluded).
    std::vector<const cElement*> leaves;
    eAskedOutcome outcome = eAskedOutcome::pending;
    eNotWrittenCause cause = eNotWrittenCause::none;
    // Refused: leaves of it the controller had taken and that could not be
    // put back, so the controller may hold part of the edit.
    std::vector<const cElement*> notPutBack;
    // Not written: the controller took some of its leaves before the rest
    // was lost, so it may hold part of the edit.
    bool partly = false;
    // A write its window made on its own (a repeat), not an edit of the
    // user's: the program's close does not name it.
    bool leftOutOfClose = false;
};

// The record of the writes windows set up for the user: a configuration
// edit, a passport field, a vehicle data file's values, a command. A window
// asks, under the tree's lock and right after it changed the values, for
// the nodes it changed; the device daemon settles each leaf as its write
// phases take, send and lose them, and reports dcWriteOutcome; the window
// then takes its settled asks. So a window learns what the controller did
// from what the daemon saw, never from its own guess, and a report of a
// phase that took a leaf before the window asked settles nothing: a leaf is
// taken for an ask only when a phase collects the very value the window
// asked for.
//
// One ask is one edit, whole or not at all: when the controller refuses a
// leaf of it, the leaves of it that it took are put back to what it held
// before, by writes the daemon adds to its phase (takePutBacks), and the ask
// settles once they are in.
//
// Windows call ask, takeSettled, hasUnsettled, forget and the close's calls
// on the window thread; the daemon the rest on its own. Calls marked "tree lock" are made
// with the tree's lock held (the ledger's own lock is taken inside it, never
// the other way round). While no ask is open the daemon's calls return at
// once, without a lock.
class cWriteLedger {
public:
    using tTicket = std::uint64_t;
    // The controller's bytes of a leaf as the daemon last knew them (in the
    // byte order of its image), or null when it has none.
    using tHeldImage = std::function<const unsigned char*(const cElement* leaf)>;
    // Whether a leaf is a command byte (isCommandNode): each value written
    // there is an act of its own, not a state that carries another's change.
    using tIsCommand = std::function<bool(const cElement* leaf)>;

    // Without isCommand every leaf counts as a setting. keyOfTree names the
    // controller the tree holds, for heldValues.
    explicit cWriteLedger(tIsCommand isCommand = {}, cHeldValues::tKeyOfTree keyOfTree = {})
        : isCommand_(std::move(isCommand)), held_(std::move(keyOfTree)) {}

    // What each controller was last seen to hold of the watched leaves, which
    // the daemon records beside the asks, for whoever's writes they were.
    cHeldValues& heldValues() { return held_; }

    // Records an ask for every leaf of nodes, with the value each holds now
    // (tree lock). An older ask of the same leaf that no phase has taken yet
    // gives that leaf up when it is of the same setting (the newer value is
    // the one to write); an older ask of another setting (another element of
    // the same array, another bit of the same byte) rides along: the newer
    // value carries its change too, and it settles with it; on a command
    // byte it does not (the newer command replaced it), so it waits with its
    // own value and settles as changed again when a phase takes the newer
    // one. With
    // controllerAnswers false the ask is settled at once, not written
    // (noController): no pass will send it, and the next controller's read
    // replaces it. 0 when nodes have no leaf.
    tTicket ask(const void* owner, const std::vector<cElement*>& nodes, std::string setting, std::string value,
                bool controllerAnswers = true);
    // Adds the leaves of nodes, with the values they hold now, to the ask
    // ticket (tree lock): the same edit changed more in another hold of the
    // lock. The ask is named setting from now on.
    enum class eAdded {
        added,
        refused,   // the controller refused the edit meanwhile: the asker takes the hold back
        gone,      // no longer in the ledger (settled and taken): ask anew
    };
    eAdded addTo(tTicket ticket, const std::vector<cElement*>& nodes, std::string setting, bool controllerAnswers = true);
    // The settled asks of owner, oldest first; they leave the ledger.
    std::vector<sAskedWrite> takeSettled(const void* owner);
    // Whether owner has asks that are not settled yet.
    bool hasUnsettled(const void* owner);
    // Drops everything of owner (its window goes), and its leaving out of
    // the close.
    void forget(const void* owner);
    // Whether any ask is open: while none is, the daemon's calls return at
    // once, without a lock.
    bool anyOpen() const { return openCount_.load(std::memory_order_acquire) != 0; }
    // The asker of the last refused write of a leaf of node, or null when
    // no ask was on it (a window's or a calibration's own write). Set before
    // the daemon reports the refusal.
    const void* refusalAskedBy(const cElement* node);

    // ---- the device daemon ----
    // A write phase takes node with its value now in the tree, before it
    // stores it in the image, so held gives what the controller held (tree
    // lock).
    void takenIntoPhase(cElement* node, const tHeldImage& held = {});
    // After a write phase of the idle loop collected: an asked leaf that no
    // phase took and that has no write request holds what the controller
    // holds (written), unless its value changed meanwhile (changedAgain) or
    // it is absent (tree lock). True when an ask settled.
    bool settleUntaken();
    // After the initial read: an asked leaf whose value the read replaced was
    // not written (controllerRead) (tree lock). True when an ask settled.
    bool settleAfterInitialRead();
    // The taken leaves of node: acknowledged, refused, or lost with the line
    // (a leaf whose value the controller held already counts as written):
    // lineLost when the write never went out, answerLost when it did.
    // True when an ask settled.
    bool written(cElement* node);
    bool refused(cElement* node);
    bool notWritten(cElement* node, eNotWrittenCause cause);
    // Every ask not settled yet is not written: a new pass begins, or the
    // daemon ends. With held (tree lock), a waiting leaf whose asked value
    // the controller was last known to hold counts as written. True when an
    // ask settled.
    bool abandonAll(eNotWrittenCause cause, const tHeldImage& held = {});

    // Leaves of refused asks that the controller took: each goes back to
    // what the controller held before.
    struct sPutBack {
        cElement* leaf;
        std::vector<unsigned char> image;   // what it held, image byte order
    };
    // Whether takePutBacks has anything; no lock.
    bool putBacksDue() const { return putBacksDue_.load(std::memory_order_acquire); }
    // The leaves to put back now (tree lock). A leaf that was changed or
    // asked for again since keeps its newer value and is left out. The
    // daemon writes each one with image and reports it as any write.
    // settled: an ask settled meanwhile (all its leaves left out).
    std::vector<sPutBack> takePutBacks(bool& settled);

    // ---- the program's close ----
    // The close names the user's edits the controller was not seen to take.
    // Asks of owner are the program's own writes (a window's ticks), not the
    // user's: the close names none of them.
    void leaveOutOfClose(const void* owner);
    // The same for one ask (a window's own repeat of a command, asked under
    // the window so that its line tells of it).
    void leaveOutOfClose(tTicket ticket);
    // From now on (keep) every ask a window takes that was not written is
    // kept for the close as well: the window's line about it goes with the
    // program. Without keep, what was kept is forgotten.
    void keepTakenForClose(bool keep);
    // The tickets of the user's asks not settled yet.
    std::vector<tTicket> openTickets();
    // The user's asks that the controller was not seen to take, oldest
    // first: those kept since keepTakenForClose, and those no window has
    // taken, settled or still open. Each setting once, by its last outcome:
    // an ask of the same setting and leaves made later stands for an older
    // one, and a later ask the controller took of all of its leaves retires
    // it. One still open (the daemon's stop ran out of its grace) is pending
    // while none of its writes went out, and not known (answerLost) once
    // one may have. What was kept leaves the ledger; the rest stays.
    std::vector<sAskedWrite> notTakenForClose();
    // Every ask of owner still in the ledger, oldest first: the settled ones
    // nobody took, and those still open as notTakenForClose sees them. They
    // stay. The program's close judges the end's own writes by them.
    std::vector<sAskedWrite> asksOf(const void* owner);
    // The newest ask of leaf still in the ledger, settled or open (as
    // notTakenForClose says an open one), whoever asked: what became of the
    // last write of it once the daemon has stopped.
    std::optional<sAskedWrite> lastAskOf(const cElement* leaf);

private:
    enum class eLeafState { waiting, taken, written, refused, notWritten };
    enum class ePutBack { none, due, sent, done, failed };
    struct sLeafAsk {
        cElement* leaf = nullptr;
        std::vector<unsigned char> value;       // asked, raw
        std::vector<unsigned char> heldImage;   // the controller's, when taken
        bool heldAlready = false;               // the controller held value when taken
        eLeafState state = eLeafState::waiting;
        eNotWrittenCause cause = eNotWrittenCause::none;
        ePutBack putBack = ePutBack::none;
    };
    struct sEntry {
        sAskedWrite ask;
        std::vector<sLeafAsk> leaves;
    };

    static std::vector<sLeafAsk> leafAsksOf(const std::vector<cElement*>& nodes);
    // Older asks of these leaves not taken yet give way to them: an ask of
    // the same setting gives its leaf up, one of another setting rides
    // along with the newer value. Ledger lock held.
    void giveWay(const std::vector<sLeafAsk>& leaves, const std::string& setting, tTicket except);
    // Applies rule to every waiting leaf that is present; one absent is not
    // written. Moves asks that are settled then; true when one moved.
    bool settleWaiting(const std::function<void(sLeafAsk&)>& rule);
    // Settles the leaves of node in state taken into to, and its put-backs
    // on their way. Ledger lock held.
    bool settleTaken(cElement* node, eLeafState to, eNotWrittenCause cause);
    // Marks for putting back the leaves the controller took of asks it
    // refused in part. Ledger lock held.
    void markPutBacks();
    // Moves every ask whose leaves are all settled to settled_. True when
    // one moved. Ledger lock held.
    bool moveSettled();
    void countOpen();
    static void settleLeaf(sLeafAsk& l, eLeafState to, eNotWrittenCause cause);

    const tIsCommand isCommand_;
    cHeldValues held_;
    std::mutex mutex_;
    tTicket nextTicket_ = 1;
    std::vector<sEntry> open_;
    std::vector<sAskedWrite> settled_;
    // Leaves whose last refused write was asked, with their asker.
    std::vector<std::pair<const cElement*, const void*>> refusedAsks_;
    std::atomic<std::size_t> openCount_{0};
    std::atomic<bool> putBacksDue_{false};
    // The close's: owners it leaves out, what windows took meanwhile, and
    // the newest ask of each leaf the controller took.
    bool toldAtClose(const sAskedWrite& ask) const;
    // An open ask as the close sees it: its leaves, and whether any of its
    // writes may have gone out. Ledger lock held.
    static sAskedWrite closeViewOf(const sEntry& entry);
    // Whether a later ask the controller took covers every leaf of ask.
    bool retiredByLaterWrite(const sAskedWrite& ask) const;
    std::vector<const void*> leftOutOfClose_;
    bool keepTakenForClose_ = false;
    std::vector<sAskedWrite> keptForClose_;
    std::map<const cElement*, tTicket> lastWritten_;
};
