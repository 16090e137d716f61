#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
    lineLost,         // the line went, or a new pass began, before it was sent or answered
    noController,     // no controller answered when it was made: it stays in the program only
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
    // The leaves it asked for (those a newer ask took over excluded).
    std::vector<const cElement*> leaves;
    eAskedOutcome outcome = eAskedOutcome::pending;
    eNotWrittenCause cause = eNotWrittenCause::none;
};

// The record of the writes windows set up for the user: a configuration
// edit, a passport field, a vehicle data file's values, a settings command.
// A window asks, under the tree's lock and right after it changed the
// values, for the nodes it changed; the device daemon settles each leaf as
// its write phases take, send and lose them, and reports dcWriteOutcome; the
// window then takes its settled asks. So a window learns what the
// controller did from what the daemon saw, never from its own guess, and a
// report of a phase that took a leaf before the window asked settles
// nothing: a leaf is taken for an ask only when a phase collects the very
// value the window asked for.
//
// Windows call ask, takeSettled, hasUnsettled and forget on the window thread; the daemon
// the rest on its own. Calls marked "tree lock" are made with the tree's lock
// held (the ledger's own lock is taken inside it, never the other way round).
class cWriteLedger {
public:
    using tTicket = std::uint64_t;

    // Records an ask for every leaf of nodes, with the value each
    // holds now (tree lock). An older ask of the same leaf that no phase has
    // taken yet gives that leaf up: the newer value is the one to write. With
    // controllerAnswers false the ask is settled at once, not written
    // (noController): no pass will send it, and the next controller's read
    // replaces it. 0 when nodes have no leaf.
    tTicket ask(const void* owner, const std::vector<cElement*>& nodes, std::string setting, std::string value,
                bool controllerAnswers = true);
    // The settled asks of owner, oldest first; they leave the ledger.
    std::vector<sAskedWrite> takeSettled(const void* owner);
    // Whether owner has asks that are not settled yet.
    bool hasUnsettled(const void* owner);
    // Drops everything of owner (its window goes).
    void forget(const void* owner);

    // ---- the device daemon ----
    // A write phase took node with its value now in the tree (tree lock).
    void takenIntoPhase(cElement* node);
    // After a write phase of the idle loop collected: an asked leaf that no
    // phase took and that has no write request holds what the controller
    // holds (written), unless its value changed meanwhile (changedAgain) or
    // it is absent (tree lock). True when an ask settled.
    bool settleUntaken();
    // After the initial read: an asked leaf whose value the read replaced was
    // not written (controllerRead) (tree lock). True when an ask settled.
    bool settleAfterInitialRead();
    // The taken leaves of node: acknowledged, refused, or lost with the line.
    // True when an ask settled.
    bool written(cElement* node);
    bool refused(cElement* node);
    bool notWritten(cElement* node, eNotWrittenCause cause);
    // Every ask not settled yet is not written: a new pass begins, or the
    // daemon ends. True when an ask settled.
    bool abandonAll(eNotWrittenCause cause);

private:
    enum class eLeafState { waiting, taken, written, refused, notWritten };
    struct sLeafAsk {
        cElement* leaf;
        std::vector<unsigned char> value;
        eLeafState state = eLeafState::waiting;
        eNotWrittenCause cause = eNotWrittenCause::none;
    };
    struct sEntry {
        sAskedWrite ask;
        std::vector<sLeafAsk> leaves;
    };

    // Applies rule to every waiting leaf that is present; one absent is not
    // written. Moves asks that are settled then; true when one moved.
    bool settleWaiting(const std::function<void(sLeafAsk&)>& rule);
    // Settles the leaves of node in state from into to; moves asks that are
    // now settled. Ledger lock held.
    bool settleTaken(cElement* node, eLeafState to, eNotWrittenCause cause);
    // Moves every ask whose leaves are all settled to settled_. True when
    // one moved. Ledger lock held.
    bool moveSettled();
    static void settleLeaf(sLeafAsk& l, eLeafState to, eNotWrittenCause cause);

    std::mutex mutex_;
    tTicket nextTicket_ = 1;
    std::vector<sEntry> open_;
    std::vector<sAskedWrite> settled_;
};
