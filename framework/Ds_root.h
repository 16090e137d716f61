#pragma once

#include <atomic>
#include <string>

#include "framework/Ds_container.h"
#include "framework/Mt_event.h"
#include "framework/Mt_mutex.h"

// The top of a parameter tree: a container without name or parent that also
// carries the tree's lock and its change event.
//
// Every thread that touches a shared tree holds the lock for the whole access
// and keeps it briefly. A writer that wants the controller to learn of a
// change releases it with unlockAndNotify, which sets the change event and so
// wakes the device daemon. The lock is re-entrant: each lock needs its own
// unlock, by the thread that holds it.
class cRoot : public cContainer {
public:
    cRoot();
    ~cRoot() override;

    // The empty string, so that paths start at the first level below the root.
    std::string getPath() const override;

    // Waits without limit: 0 when held (also after an owner ended without
    // releasing it), errSystem when the wait fails.
    int lock();
    // Success flag: false when the calling thread does not hold the lock.
    bool unlock();
    // Releases the lock, then sets the change event; the event's success flag.
    // Counted while the lock is still held, so that whoever takes the tree
    // under the lock next sees the count together with the change.
    bool unlockAndNotify();
    // How many times unlockAndNotify has been called: the device daemon notes
    // how many of them each write phase took, so that a test can tell an edit
    // that woke it from one left in the tree without a wake. Any thread.
    unsigned notifications() const { return notifications_.load(); }

    // Auto-reset, so notifications made before the waiter looks count as one.
    cEvent* changeEvent() { return &changeEvent_; }

private:
    cMutex treeLock_;
    cEvent changeEvent_;
    std::atomic<unsigned> notifications_{0};
};
