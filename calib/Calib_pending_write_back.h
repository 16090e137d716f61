#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calib/Calib_controller_identity.h"

class cDevTarvos;
class cElement;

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
