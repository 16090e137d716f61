#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/Dd_search_gate.h"
#include "device/Dd_write_ledger.h"
#include "framework/Mt_daemon.h"

class cDataMapChunk;
class cDevTarvos;
class cElement;
class cEvent;
class cMemAccessLayer;
class cMutex;
class cRoot;
class cTreeMap;

// The only thread that talks to the controller. One daemon serves one
// connection attempt: it identifies the controller, waits for its password,
// aligns its serial speed, reads the whole tree by priority and then keeps
// the live tree and the controller in step (write phase, then read phase,
// on every change event of the tree). A communication error starts a new
// pass from the identification.
//
// Owner (window thread): construct on the live tree with a map built for
// the tree as it stands and a protocol stack whose port is open; setBaudRate;
// addSlot per window; setMessageId(devDaemonMessageId); resume. Later
// stop(200, -1) and delete, which closes the port.
//
// The daemon owns the map and the protocol object (and so the framing layer
// and the port), never the tree.
class cDevDaemon : public cDaemon {
public:
    cDevDaemon(cRoot* tree, cTreeMap* map, cMemAccessLayer* protocol);
    ~cDevDaemon() override;

    void cleanup() override;

    // The record of the writes the user asked for, which the phases settle
    // (dcWriteOutcome reports a change); none: nothing is recorded. Called
    // before the thread starts; the ledger outlives the daemon.
    void setWriteLedger(cWriteLedger* ledger) { ledger_ = ledger; }

    // 2400, 4800, 9600, 19200 or 38400; errBadArgument keeps the old speed.
    // Called before the thread starts.
    int setBaudRate(int rate);

    // Other threads. Each waits at most 100 ms for the state mutex and gives
    // the answer noted when it cannot have it.
    bool isReady();                                 // false; also false once the thread has ended
    void setWriteThreshold(const int& priority);    // nothing
    void setReadThreshold(const int& priority);     // nothing
    int getWriteThreshold();                        // 1
    int getReadThreshold();                         // 1
    // Hands a password to the password wait: 0, or 1 when it cannot.
    int submitPassword(const std::string& text);
    // Asks the password wait to have the controller generate a key: 0, or 1.
    int requestRandomPassword();
    // The key of the last request; handed out once, then wiped: 0, or 1.
    int getRandomPassword(std::string& out);
    // Lets what waits in the tree reach the controller before the daemon is
    // stopped: wakes the thread and waits, at most timeoutMs, until a write
    // phase that began after this call has ended, so that everything marked
    // or changed in the tree before the call has been written. errOk, the
    // result of that phase, errTimeout, or errBadArgument when the daemon
    // is not in its idle loop (still connecting, or its thread has ended).
    // Any thread but the daemon's own.
    int flushWrites(int timeoutMs);
    // Waits, at most timeoutMs, without waking the thread, until a write
    // phase has ended that took the tree after the last notification made
    // before this call (cRoot::unlockAndNotify); at once when one has ended
    // already, or when nothing was notified since the daemon was made. A
    // test's check that the windows woke the daemon for what they put in the
    // tree, where flushWrites would wake it itself. errOk, the result of that
    // phase, errTimeout, or errBadArgument as for flushWrites. Any thread but
    // the daemon's own.
    int waitForNotifiedWrites(int timeoutMs);

    // Reads the controller's settings again, all that the initial read
    // reads, in the idle loop's next read phase: a command that changed
    // them behind the tree (factory settings) leaves the tree out of step.
    // Edits not yet written are kept, as in any read of the idle loop.
    // dcSettingsRead follows once they are in the tree; a transfer that
    // fails starts a new pass, whose initial read takes them instead.
    // errOk, or errBadArgument when the daemon is not ready. Any thread.
    int readSettingsAgain();

    // Takes back edits of these nodes that have not reached the controller,
    // made by a window that had not yet heard of a new pass: the next time
    // the daemon holds the tree between transfers (at the end of the initial
    // read, before each phase), every leaf of them that still holds the value
    // it holds now and has no write request goes back to what the
    // controller was last read or written with. A value set after this call
    // (a write-back, with its request) is kept. The caller holds the tree's
    // lock; any thread.
    void withdrawUnsentEdits(const std::vector<cElement*>& nodes);

    // Work on the tree that must not mix with a controller's identity and
    // values (a vehicle data file loaded while none is connected) holds the
    // search. A hold is had while no controller answers: the daemon is
    // searching, waiting to try again, or its thread has ended. Meanwhile an
    // identification that gets an answer waits before it takes the answer
    // into the tree, and goes on once the hold is released. Empty while an
    // answering controller is being identified or read, and once it is
    // connected. Any thread.
    cSearchHold holdSearch() { return searchGate_->hold(); }
    // Whether a controller answers: from its answer to an identification
    // until an identification goes unanswered or the thread ends. Any thread.
    bool isControllerAnswering() { return searchGate_->isAnswering(); }

    // The firmware version the current pass identified (daemon thread).
    unsigned getSoftwareVersion() const { return softwareVersion_.load(); }

    int work() override;

    // Keep-alive: an idle line gets a ping once it has carried nothing for
    // this long.
    static constexpr int keepAliveIntervalMs = 1000;

protected:
    // Connection pass.
    int identify();
    int waitForPassword();
    int negotiateBaudRate(bool& changed);
    int initialRead();

    // Idle loop and the two phases.
    int idleStep();
    int writeThenRead();
    // written, when given, counts the nodes the controller acknowledged. A
    // write the controller refuses costs nothing else: the rest of the
    // phase goes on, a refused branch is written again leaf by leaf, and
    // what it refused goes back to the controller's value (dcElementRefused
    // names each). Only a failed transfer ends the phase, and so the pass.
    int writePending(int* written = nullptr);
    // keepUnsentEdits: in the idle loop, leaves edited since the write phase
    // are marked for writing first, so that the read does not replace them
    // (never during the initial read, which replaces the tree as a whole).
    int readPending(bool keepUnsentEdits = false);

private:
    // One node of a read phase and its value as the tree held it when the
    // phase took it.
    struct sReadItem {
        cDataMapChunk* chunk;
        std::vector<unsigned char> valueAtCollection;
    };

    // One node of a write phase and what the controller was last known to
    // hold of it before the phase took it.
    struct sWriteItem {
        cDataMapChunk* chunk;
        std::vector<unsigned char> before;
    };
    // The present leaves of a refused branch, each with its part of before.
    std::vector<sWriteItem> leafItemsOf(const sWriteItem& item);
    // With the tree's lock held: the image gets before back, and each leaf
    // that still holds the value sent shows it again.
    void restoreUnsent(const sWriteItem& item);
    void refuseWrite(const sWriteItem& item);
    // The line failed at list[from]: it and everything after it were not
    // written; firstWentOut: list[from]'s request went out, and only its
    // answer is missing.
    void giveUpWrites(const std::vector<sWriteItem>& list, std::size_t from, bool firstWentOut);
    // Every ask not settled yet is not written: a pass begins or the thread
    // ends. imageMirrors: the image holds what the controller was last
    // known to hold, so an asked value it holds already counts as written.
    void abandonAskedWrites(bool imageMirrors);
    // The image's bytes of a leaf, for the ledger (tree lock).
    cWriteLedger::tHeldImage heldImage();
    // Appends the writes that put back what the controller took of an edit
    // it refused in part.
    void addPutBacks(std::vector<sWriteItem>& list);

    // The read requests of the whole tree's read, by priority (tree lock).
    void markTreeForReading();

    int runPasses();
    int startPass();
    int identification(bool& passwordWanted);
    void updateCapabilities();
    int lockState(const int& ms);
    // Slice into node, except the leaves that a window changed or marked for
    // writing while the read was on the line: they keep the tree's value and
    // are written by the next write phase.
    void loadReadChunk(const sReadItem& item);
    // waitAny on the event and the stop request: 0 set, 1 stop, or errTimeout
    // / errSystem.
    int waitOrStop(cEvent* event, const int& ms);
    // With the tree's lock held, between transfers.
    void applyWithdrawnEdits();
    void noteTraffic();
    bool keepAliveDue() const;
    int msUntilKeepAlive() const;

    cRoot* tree_;
    cTreeMap* map_;
    cMemAccessLayer* protocol_;
    cMutex* stateMutex_;
    cEvent* randomPasswordEvent_;
    cEvent* passwordEvent_;
    int writeThreshold_ = 100;
    int readThreshold_ = 100;
    bool ready_ = false;
    std::string passwordText_;
    std::string randomPasswordText_;
    int idleCount_ = 0;
    int baudRate_ = 9600;
    std::atomic<unsigned> softwareVersion_{0};

    // The write phases of the idle loop, counted for flushWrites and
    // waitForNotifiedWrites.
    void writePhaseBegins();
    void writePhaseEnded(int result);
    // With phaseMutex_ held: waits until ended() holds, the thread has ended
    // or the deadline has passed; the last phase's result, errBadArgument or
    // errTimeout.
    template <typename Ended>
    int waitForWritePhase(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                          Ended ended);
    std::mutex phaseMutex_;
    std::condition_variable phaseEnded_;
    unsigned writePhasesBegun_ = 0;
    unsigned writePhasesEnded_ = 0;
    int lastWritePhaseResult_ = 0;
    // The tree's notifications the write phase on its way took (daemon
    // thread), and those the last ended one took.
    unsigned notificationsTaken_ = 0;
    unsigned notificationsWritten_ = 0;

    // Leaves whose unsent edits are taken back, with the value each held
    // when that was asked (raw bytes).
    struct sWithdrawnEdit {
        cElement* leaf;
        std::vector<unsigned char> value;
    };
    std::mutex withdrawMutex_;
    std::vector<sWithdrawnEdit> withdrawn_;

    // Shared with the holds, which may outlive the daemon.
    std::shared_ptr<cSearchGate> searchGate_ = std::make_shared<cSearchGate>();

    cDevTarvos* device_;   // the tree as the controller's tree, or null
    cWriteLedger* ledger_ = nullptr;
    std::atomic<bool> ended_{false};   // work has returned
    std::atomic<bool> settingsReadWanted_{false};
    std::chrono::steady_clock::time_point lastTraffic_{};
};

// The device daemon of the last connection attempt; its thread may have
// ended. Null before the first attempt and after the owner deleted it.
extern cDevDaemon* gDevDaemon;
