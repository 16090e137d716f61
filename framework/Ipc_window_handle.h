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
};

WindowHandle registerWindowSink(cWindowMessageSink* sink);
void unregisterWindowSink(WindowHandle handle);
// true when the message was queued.
bool postWindowMessage(WindowHandle handle, const sPostedMessage& message);
