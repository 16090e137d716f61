#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "framework/Bs_object.h"
#include "framework/Mt_event.h"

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
    int setPriority(const signed char& level);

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
    std::atomic<signed char> priority_{3};

    // What the system was last told and what it refused, so that a raise it
    // refuses (unprivileged) is asked once for the thread's life, and the
    // restore after a raise that never happened costs no call either.
    std::mutex priorityMutex_;
    int appliedNice_;    // kUnknownNice until a change succeeds
    int refusedNice_;    // the highest nice value refused as a raise
};
