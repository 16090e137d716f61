#pragma once

#include <cstdint>

// Window handles for posting from worker threads. A window registers a sink
// and gets a handle; posting to a handle whose window has gone fails instead
// of touching freed memory. Handles are never reused.
using WindowHandle = std::intptr_t;   // 0: no window

struct sPostedMessage {
    unsigned message = 0;        // WM_USER + message id
    int code = 0;                // DaemonCode
    std::intptr_t value = 0;     // a number or a tree-node pointer
    std::uint64_t sender = 0;    // the signal that posted it (0: none)
};

class cWindowMessageSink {
public:
    virtual ~cWindowMessageSink() = default;
    // Queues the message for the window's own thread; must not block on it.
    // Called from any thread, under the handle table's lock.
    virtual bool deliver(const sPostedMessage& message) = 0;
    // Ends a run of deliveries (see cWindowMessageRun): a sink that held its
    // deliveries back, to wake its thread once for all of them, hands them
    // on now. Called after every delivery made outside a run, under the lock.
    virtual void flush() {}
};

// While one is open on a thread, the sinks that thread posts to are flushed
// once, when the outermost run closes, instead of after each message: one
// report to many windows then wakes the window thread once.
class cWindowMessageRun {
public:
    cWindowMessageRun();
    ~cWindowMessageRun();
    cWindowMessageRun(const cWindowMessageRun&) = delete;
    cWindowMessageRun& operator=(const cWindowMessageRun&) = delete;
};

WindowHandle registerWindowSink(cWindowMessageSink* sink);
void unregisterWindowSink(WindowHandle handle);
// true when the message was queued.
bool postWindowMessage(WindowHandle handle, const sPostedMessage& message);
