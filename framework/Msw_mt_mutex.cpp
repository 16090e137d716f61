/*
 * Builds a re-entrant, timed mutex from a standard mutex, a condition variable and an owner id in
 * a shared state. The standard mutex guards only this bookkeeping; it is not held while the
 * caller's own section runs. Each thread also lists the states it owns, so that its end can free
 * them: create() and lock() add to the list, the last unlock() and close() take from it.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/Bs_result.h"
#include "framework/Mt_mutex.h"

struct cMutex::State {
    std::mutex m;
    std::condition_variable released;
    std::thread::id owner;  // default id: nobody
    unsigned count = 0;
    bool closed = false;
};

namespace {

// The mutexes a thread holds, so that they are released as abandoned when the
// thread ends while still holding them.
struct HeldMutexes {
    // Weak references, so that the list does not keep a destroyed mutex's state alive.
    std::vector<std::weak_ptr<cMutex::State>> held;

    void add(const std::shared_ptr<cMutex::State>& s) { held.push_back(s); }
    void remove(const cMutex::State* s) {
        held.erase(std::remove_if(held.begin(), held.end(),
                                  [s](const std::weak_ptr<cMutex::State>& w) {
                                      auto p = w.lock();
                                      // Sweeps out expired entries along with the one asked for.
                                      return !p || p.get() == s;
                                  }),
                   held.end());
    }
    ~HeldMutexes() {
        const auto me = std::this_thread::get_id();
        for (auto& w : held) {
            if (auto s = w.lock()) {
                std::lock_guard<std::mutex> g(s->m);
                if (s->owner == me) {
                    s->owner = std::thread::id();
                    // Frees the mutex whatever the depth of re-entry, since no unlock() can follow
                    // from this thread.
                    s->count = 0;
                    s->released.notify_one();
                }
            }
        }
    }
};

HeldMutexes& heldByThisThread() {
    thread_local HeldMutexes held;
    return held;
}

}  // namespace

cMutex::cMutex() = default;

cMutex::cMutex(const bool& initialOwner) { create(initialOwner); }

cMutex::~cMutex() {
    if (handle_) {
        // Releases once, and only if this thread owns it.
        unlock();
        close();
    }
}

int cMutex::create(const bool& initialOwner) {
    close();
    handle_ = std::make_shared<State>();
    if (initialOwner) {
        handle_->owner = std::this_thread::get_id();
        handle_->count = 1;
        heldByThisThread().add(handle_);
    }
    return errOk;
}

void cMutex::close() {
    if (!handle_) return;
    {
        std::lock_guard<std::mutex> g(handle_->m);
        handle_->closed = true;
        // Waiters wake, see closed and return errSystem.
        handle_->released.notify_all();
    }
    heldByThisThread().remove(handle_.get());
    handle_.reset();
}

int cMutex::lock(const int& ms) {
    // The local copy keeps the state alive through the wait when close() drops handle_ meanwhile.
    auto s = handle_;
    if (!s) return errSystem;
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(s->m);
    if (s->closed) return errSystem;
    if (s->owner == me) {
        ++s->count;
        return errOk;
    }
    // A closed mutex counts as free here, or a wait without limit would never end after close().
    auto free = [&] { return s->closed || s->owner == std::thread::id(); };
    if (ms < 0) {
        s->released.wait(g, free);
    } else if (!s->released.wait_for(g, std::chrono::milliseconds(ms), free)) {
        return errTimeout;
    }
    if (s->closed) return errSystem;
    s->owner = me;
    s->count = 1;
    g.unlock();
    heldByThisThread().add(s);
    return errOk;
}

bool cMutex::unlock() {
    auto s = handle_;
    if (!s) return false;
    bool nowFree = false;
    {
        std::lock_guard<std::mutex> g(s->m);
        if (s->owner != std::this_thread::get_id() || s->count == 0) return false;
        // After two locks the first unlock leaves count 1 and the owner in place; the second
        // clears the owner and wakes one waiter.
        if (--s->count == 0) {
            s->owner = std::thread::id();
            nowFree = true;
            s->released.notify_one();
        }
    }
    if (nowFree) heldByThisThread().remove(s.get());
    return true;
}
