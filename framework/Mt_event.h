#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/Bs_object.h"

// An event object: manual or automatic reset, signalled or not.
// Waits return 0 when signalled, errTimeout on time-out, errSystem otherwise.
// On Linux the event is an eventfd, so a serial-port wait can poll it
// together with the port (see descriptor()).
class cEvent : public cObject {
public:
    cEvent();
    cEvent(const bool& manualReset, const bool& initiallySet);
    ~cEvent() override;

    int create(const bool& manualReset, const bool& initiallySet);
    void close();

    bool set();     // success flag
    bool reset();   // success flag
    bool isSet();   // true unless a zero wait times out; consumes an automatic event
    int wait(const int& ms);

    // Waits until one of the events is signalled: its index, or errTimeout /
    // errSystem. An automatic event that wakes the wait is consumed.
    static int waitAny(cEvent* const* events, std::size_t count, const int& ms);

    // The pollable descriptor, -1 without an event. Readable while signalled.
    int descriptor() const { return handle_; }
    // Takes the signal after a poll saw the descriptor readable: true when
    // this caller got it (always for a manual event).
    bool consume();

private:
    int handle_ = -1;
    bool manualReset_ = false;
    // Orders memory between set() and the waiter that sees it.
    std::atomic<std::uint64_t> generation_{0};
};
