/*
 * Maps numeric handles to window sinks and delivers messages to them under one mutex. Outside a
 * run each post flushes its sink at once; inside a run the thread only notes the window, and the
 * end of the outermost run flushes each noted window once.
 */
#include "framework/Ipc_window_handle.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct HandleTable {
    std::mutex m;
    std::unordered_map<WindowHandle, cWindowMessageSink*> sinks;
    WindowHandle next = 1;
};

HandleTable& table() {
    static HandleTable t;
    return t;
}

// The open runs of this thread and the windows posted to meanwhile (by
// handle: a window may go before the run closes).
thread_local int tRunDepth = 0;
thread_local std::vector<WindowHandle> tRunWindows;

}  // namespace

WindowHandle registerWindowSink(cWindowMessageSink* sink) {
    if (!sink) return 0;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.m);
    // Handles count upwards and are not handed out again on removal, so an old handle finds no
    // sink.
    WindowHandle h = t.next++;
    t.sinks[h] = sink;
    return h;
}

void unregisterWindowSink(WindowHandle handle) {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.m);
    t.sinks.erase(handle);
}

bool postWindowMessage(WindowHandle handle, const sPostedMessage& message) {
    auto& t = table();
    // Held through deliver and flush, so a sink cannot be unregistered in between. The mutex is
    // not recursive: neither call may come back into this table.
    std::lock_guard<std::mutex> g(t.m);
    auto it = t.sinks.find(handle);
    if (it == t.sinks.end()) return false;
    const bool queued = it->second->deliver(message);
    if (tRunDepth == 0) {
        it->second->flush();
    } else if (std::find(tRunWindows.begin(), tRunWindows.end(), handle) == tRunWindows.end()) {
        tRunWindows.push_back(handle);
    }
    return queued;
}

cWindowMessageRun::cWindowMessageRun() { ++tRunDepth; }

cWindowMessageRun::~cWindowMessageRun() {
    if (--tRunDepth > 0 || tRunWindows.empty()) return;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.m);
    for (WindowHandle h : tRunWindows) {
        auto it = t.sinks.find(h);
        if (it != t.sinks.end()) it->second->flush();
    }
    tRunWindows.clear();
}
