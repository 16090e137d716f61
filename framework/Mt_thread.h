#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "framework/Bs_object.h"
#include "framework/Mt_event.h"

// What lets a thread raise its own priority (lower its nice value) on Linux:
// CAP_SYS_NICE in its effective set allows any raise; without it, the soft
// RLIMIT_NICE allows nice values down to 20 - limit.
struct sPriorityRights {
    static constexpr std::uint64_t kNoNiceLimit = ~std::uint64_t{0};

    bool capSysNice = false;
    std::uint64_t niceLimit = 0;

    // The calling thread's (a thread it creates inherits them).
    static sPriorityRights ofCallingThread();
};

// Whether a thread at priority level `from` may be set to level `to`
// (cThread::setPriority's levels); a move down is always allowed.
bool priorityChangePermitted(signed char from, signed char to, const sPriorityRights& rights);

// The level for a thread to rest at between bursts at burstLevel: wanted
// where the rights let it rise from there to burstLevel, otherwise no lower
// than normal. A thread that lowered itself without the right to come back
// would run its bursts, and everything else, below every normal thread.
signed char restingPriority(signed char wanted, signed char burstLevel, const sPriorityRights& rights);

// One worker thread, created suspended or running, with a stop event that
// the thread's loop polls.
//
// Linux cannot kill a thread safely, so a stop whose grace runs out marks the
// thread as terminated (its exit code becomes the one given, a daemon posts
// nothing more) and the object joins the thread before it is destroyed. Every
// wait a thread makes should therefore wake on the stop event (see
// sleepUnlessStopped, stopEvent, currentStopEvent).
//
// A class that derives from cThread and whose threadMain uses its own members
// must call finish() first in its destructor, before those members go.
class cThread : public cObject {
public:
    cThread();
    ~cThread() override;

    int create(const bool& suspended);
    int resume();
    void requestStop();
    int stop(const int& waitMs, const int& exitCode);
    bool isStopRequested();
    // Levels 0 (idle) to 6 (time-critical), 3 normal; best effort.
    int setPriority(const signed char& level);
    static constexpr signed char kNormalPriority = 3;

    virtual int threadMain() = 0;
    static int threadEntry(cThread* parameter);

    // Requests a stop and waits without limit for the thread to end. Safe to
    // call more than once, and on an object without a thread.
    void finish();

    bool hasThread() const { return thread_.joinable(); }
    bool isFinished() const;          // threadMain has returned (or never will run)
    bool isTerminated() const { return terminated_.load(); }
    int exitCode() const;
    std::uint32_t threadId() const { return threadId_; }
    signed char priority() const { return priority_.load(); }
    cEvent* stopEvent() const { return stopEvent_; }

    // Sleeps up to ms milliseconds; true when a stop was requested meanwhile.
    bool sleepUnlessStopped(const int& ms);

    // The cThread whose body runs on the calling thread, or nullptr.
    static cThread* current();
    // Its stop event, for waits deep in lower layers (nullptr off a cThread).
    static cEvent* currentStopEvent();

protected:
    void destroy();

private:
    void body();

    std::thread thread_;
    std::uint32_t threadId_ = 0;
    cEvent* stopEvent_;

    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool resumed_ = false;
    bool cancelled_ = false;   // terminated before it ever ran
    bool finished_ = false;
    bool tidKnown_ = false;
    int exitCode_ = 0;
    std::atomic<bool> terminated_{false};
    std::atomic<signed char> priority_{kNormalPriority};

    // What the system was last told and what it refused, so that a raise it
    // refuses (unprivileged) is asked once for the thread's life, and the
    // restore after a raise that never happened costs no call either.
    std::mutex priorityMutex_;
    int appliedNice_;    // kUnknownNice until a change succeeds
    int refusedNice_;    // the highest nice value refused as a raise
};
