/*
 * Passes a report to each connected window slot and keeps a shared, mutex-guarded set of the ids
 * of existing signals. A receiver can thus check a queued message's sender without touching the
 * signal itself. Ids count up from 1, which leaves 0 for messages without a sender.
 */
#include "framework/Ipc_simple_signal.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace {

struct LiveSenders {
    std::mutex m;
    std::unordered_set<std::uint64_t> ids;
};

LiveSenders& liveSenders() {
    static LiveSenders s;
    return s;
}

std::atomic<std::uint64_t> nextSenderId{1};

}  // namespace

cSimpleSignal::cSimpleSignal() : senderId_(nextSenderId++) {
    auto& s = liveSenders();
    std::lock_guard<std::mutex> g(s.m);
    s.ids.insert(senderId_);
}

cSimpleSignal::~cSimpleSignal() {
    cSimpleSignal::cleanup();
    slots_.clear();
    auto& s = liveSenders();
    std::lock_guard<std::mutex> g(s.m);
    s.ids.erase(senderId_);
}

void cSimpleSignal::cleanup() {
    if (!owns) return;
    for (auto*& slot : slots_) {
        delete slot;
        // The destructor runs cleanup again; a nulled slot makes the second delete harmless and is
        // skipped by emit.
        slot = nullptr;
    }
}

void cSimpleSignal::connect(cSimpleSignalSlot* slot) {
    if (slot) slot->setSender(senderId_);
    slots_.push_back(slot);
}

void cSimpleSignal::emit(const int& id, const int& code, const std::intptr_t& value) {
    // Holds back the flushes until the loop is done, so a window with several slots is flushed
    // once.
    const cWindowMessageRun oneWakeUp;
    for (auto* slot : slots_) {
        if (slot) slot->post(id, code, value);
    }
}

bool cSimpleSignal::isAlive(std::uint64_t senderId) {
    if (senderId == 0) return true;
    auto& s = liveSenders();
    std::lock_guard<std::mutex> g(s.m);
    return s.ids.count(senderId) != 0;
}
