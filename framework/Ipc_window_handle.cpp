#include "framework/Ipc_window_handle.h"

#include <mutex>
#include <unordered_map>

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

}  // namespace

WindowHandle registerWindowSink(cWindowMessageSink* sink) {
    if (!sink) return 0;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.m);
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
    std::lock_guard<std::mutex> g(t.m);
    auto it = t.sinks.find(handle);
    if (it == t.sinks.end()) return false;
    return it->second->deliver(message);
}
