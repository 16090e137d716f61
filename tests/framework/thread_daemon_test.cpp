/*
 * Runs worker threads and daemons through their whole life and checks what they report on the way.
 * A daemon test adds slots and settings first and then calls resume(), which lets the work begin.
 * Reports go from the daemon through its signal to the slots and on to window sinks, which keep
 * them for the checks. The tests end a daemon by stop() with a grace time, by finish() or by
 * deletion, and compare exit codes and messages for each way. Small local classes supply the work,
 * a log shared by windows and a count of deleted slots.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal.h"
#include "framework/Mt_daemon.h"
#include "recording_window.h"
#include "elapsed_ms.h"

using namespace std::chrono;

namespace {


// A daemon whose work is given by the test.
class TestDaemon : public cDaemon {
public:
    explicit TestDaemon(std::function<int(TestDaemon&)> job) : job_(std::move(job)) {}
    // The thread calls work(), which reads job_, so it must have ended before the members are
    // destroyed; the base destructor would run too late for that.
    ~TestDaemon() override { finish(); }
    int work() override { return job_(*this); }

private:
    std::function<int(TestDaemon&)> job_;
};

// Windows that write what they receive into one shared log, so a test sees
// the order of reports across windows, not only within one.
struct SharedLog {
    struct Entry {
        int window;
        int code;
        std::intptr_t value;
    };
    // Held by deliver() and by snapshot(), so a copy is not taken while an entry is being added
    // from another thread.
    std::mutex m;
    std::vector<Entry> entries;

    std::vector<Entry> snapshot() {
        std::lock_guard<std::mutex> g(m);
        return entries;
    }
};

class LoggingWindow : public cWindowMessageSink {
public:
    // handle_ is declared last and so initialised last: log_ and id_ are already set when
    // registration makes the window reachable.
    LoggingWindow(SharedLog& log, int id) : log_(log), id_(id), handle_(registerWindowSink(this)) {}
    ~LoggingWindow() override { unregisterWindowSink(handle_); }
    WindowHandle handle() const { return handle_; }
    bool deliver(const sPostedMessage& m) override {
        std::lock_guard<std::mutex> g(log_.m);
        log_.entries.push_back({id_, m.code, m.value});
        return true;
    }

private:
    SharedLog& log_;
    int id_;
    WindowHandle handle_;
};

// A slot that tells when it is deleted.
class CountedSlot : public cSimpleSignalSlot {
public:
    // The counter belongs to the caller and must outlive the slot, because the destructor writes
    // to it.
    CountedSlot(WindowHandle window, int& deleted) : cSimpleSignalSlot(window), deleted_(deleted) {}
    ~CountedSlot() override { ++deleted_; }

private:
    int& deleted_;
};

// Sleeps in steps of 5 ms until a stop is requested and then returns 7, so an exit code of 7 shows
// that the body came to its own end.
class IdleThread : public cThread {
public:
    ~IdleThread() override { finish(); }
    int threadMain() override {
        while (!sleepUnlessStopped(5)) {
        }
        return 7;
    }
};

}  // namespace

TEST(Thread, PriorityLevelsOutsideTheTableAreRefused) {
    IdleThread t;
    ASSERT_EQ(t.create(false), errOk);
    // -1 and 7 are the values next to the valid levels 0 to 6. 100 still fits a signed char, so
    // the cast passes it on unchanged.
    for (int level : {-1, 7, 100}) EXPECT_EQ(t.setPriority(static_cast<signed char>(level)), errBadArgument) << level;
    // The refused calls have left the level at normal, 3.
    EXPECT_EQ(t.priority(), 3);
    EXPECT_EQ(t.setPriority(1), errOk);
    EXPECT_EQ(t.priority(), 1);
    // "lowest" is a lower scheduling priority than normal for that thread only
    errno = 0;
    // -1 is a valid nice value as well as the error result, so only errno, cleared beforehand,
    // tells the two apart.
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(t.threadId()));
    EXPECT_EQ(errno, 0);
    EXPECT_GT(nice, getpriority(PRIO_PROCESS, 0));
    EXPECT_EQ(t.stop(200, -1), errOk);
    EXPECT_EQ(t.exitCode(), 7);
}

TEST(Thread, ResumeAndStopWithoutThread) {
    IdleThread t;
    EXPECT_EQ(t.resume(), errBadArgument);
    // Without create() there is no thread to stop, and the refused call must not leave a stop
    // request behind.
    EXPECT_EQ(t.stop(200, -1), errBadArgument);
    EXPECT_TRUE(!t.isStopRequested());
}

TEST(Thread, StopOfANeverResumedThreadTimesOutAfterItsGrace) {
    IdleThread t;
    ASSERT_EQ(t.create(true), errOk);
    auto t0 = steady_clock::now();
    // create(true) left the thread suspended, so its body cannot see the request. The full grace
    // of 200 ms passes and the thread is then marked as terminated.
    EXPECT_EQ(t.stop(200, -1), errTimeout);
    EXPECT_GE(msSince(t0), 195);
    EXPECT_TRUE(t.isTerminated());
    EXPECT_EQ(t.exitCode(), -1);
}

TEST(Thread, ExceptionEscapingTheBodyGivesExitCodeMinusOne) {
    struct Thrower : cThread {
        ~Thrower() override { finish(); }
        int threadMain() override { throw std::runtime_error("boom"); }
    } t;
    ASSERT_EQ(t.create(false), errOk);
    // Waits for the thread to end, so the exit code is settled before it is read.
    t.finish();
    EXPECT_EQ(t.exitCode(), -1);
    EXPECT_EQ(cThread::threadEntry(nullptr), -1);
}

TEST(Daemon, ReportsStartedThenFinishedToEveryWindowInSlotOrder) {
    RecordingWindow first, second;
    TestDaemon d([](TestDaemon&) { return 5; });
    d.addSlot(new cSimpleSignalSlot(first.handle()));
    d.addSlot(new cSimpleSignalSlot(second.handle()));
    d.setMessageId(1);
    ASSERT_EQ(d.resume(), errOk);
    ASSERT_TRUE(first.waitFor(2));
    ASSERT_TRUE(second.waitFor(2));
    // Both messages are in, so work() has already returned; a stop this late still succeeds and
    // leaves the exit code at 5.
    EXPECT_EQ(d.stop(200, -1), errOk);
    for (auto* w : {&first, &second}) {
        auto m = w->messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].message, WM_VIS_DAEMON);
        EXPECT_EQ(m[0].code, dcStarted);
        EXPECT_EQ(m[0].value, 0);
        EXPECT_EQ(m[1].code, dcFinished);
        EXPECT_EQ(m[1].value, 5);
    }
    EXPECT_EQ(d.exitCode(), 5);
}

TEST(Daemon, EachReportReachesTheWindowsInSlotOrder) {
    // Declared before the windows and the daemon, so it is destroyed after them and outlasts
    // whatever writes to it.
    SharedLog log;
    LoggingWindow first(log, 1), second(log, 2);
    TestDaemon d([](TestDaemon& self) {
        for (int i = 1; i <= 20; ++i) self.notify(dcElementRead, i);
        return 3;
    });
    d.addSlot(new cSimpleSignalSlot(first.handle()));
    d.addSlot(new cSimpleSignalSlot(second.handle()));
    d.setMessageId(0);
    ASSERT_EQ(d.resume(), errOk);
    // Waiting for the thread itself, not for a number of messages, makes the log complete before
    // it is copied.
    d.finish();
    const auto entries = log.snapshot();
    // started, twenty reads, finished: each one to window 1, then window 2
    ASSERT_EQ(entries.size(), 44u);
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        EXPECT_EQ(entries[i].window, 1) << i;
        EXPECT_EQ(entries[i + 1].window, 2) << i;
        EXPECT_EQ(entries[i].code, entries[i + 1].code) << i;
        EXPECT_EQ(entries[i].value, entries[i + 1].value) << i;
    }
    EXPECT_EQ(entries.front().code, dcStarted);
    EXPECT_EQ(entries.front().value, 0);
    // Report i fills entries 2i and 2i + 1, since the started report takes 0 and 1. Read 20 is
    // therefore entry 40, and the finished report has 42 and 43.
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(entries[2 * i].value, i);
    EXPECT_EQ(entries.back().code, dcFinished);
    EXPECT_EQ(entries.back().value, 3);
}

TEST(Daemon, AnExceptionInWorkEndsAsSystemError) {
    RecordingWindow w;
    // The return type must be spelled out: a lambda that only throws is deduced as void and would
    // not convert to a function returning int.
    TestDaemon d([](TestDaemon&) -> int { throw std::runtime_error("boom"); });
    d.addSlot(new cSimpleSignalSlot(w.handle()));
    d.setMessageId(0);
    d.resume();
    ASSERT_TRUE(w.waitFor(2));
    d.stop(200, -1);
    auto m = w.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].code, dcStarted);
    EXPECT_EQ(m[0].value, 0);
    EXPECT_EQ(m[1].code, dcFinished);
    // The error code takes the place of the work's result, both in the last report and as exit
    // code. A plain cThread gives -1 for an escaping exception instead.
    EXPECT_EQ(m[1].value, errSystem);
    EXPECT_EQ(d.exitCode(), errSystem);
}

TEST(Daemon, ABlockedWaitEndsWithinTheGrace) {
    // The waits a daemon makes: a sleep, and a lower layer's wait for its own
    // event beside the stop request of the thread it runs on.
    struct Case {
        const char* what;
        std::function<int(TestDaemon&)> job;
    };
    // Nothing sets this event, so within the grace only the stop request can end the second wait.
    cEvent neverSet(true, false);
    const Case cases[] = {
        {"sleep", [](TestDaemon& self) {
             self.sleepUnlessStopped(60000);  // would block a minute
             return 0;
         }},
        {"wait beside the stop request", [&](TestDaemon&) {
             cEvent* events[] = {&neverSet, cThread::currentStopEvent()};
             // The result is the index of the event that ended the wait. The stop event is at
             // index 1, so 1 becomes 0, and any other outcome would show up as errTimeout in the
             // last report.
             return cEvent::waitAny(events, 2, 60000) == 1 ? 0 : errTimeout;
         }},
    };
    for (const Case& c : cases) {
        RecordingWindow w;
        TestDaemon d(c.job);
        d.addSlot(new cSimpleSignalSlot(w.handle()));
        d.resume();
        ASSERT_TRUE(w.waitFor(1)) << c.what;
        std::this_thread::sleep_for(20ms);  // let it reach its wait
        EXPECT_EQ(d.stop(200, -1), errOk) << c.what;
        // Together with errOk this shows that the thread left by itself and was not given up on.
        EXPECT_FALSE(d.isTerminated()) << c.what;
        ASSERT_TRUE(w.waitFor(2)) << c.what;
        EXPECT_EQ(w.messages()[1].code, dcFinished) << c.what;
        EXPECT_EQ(w.messages()[1].value, 0) << c.what;
    }
}

TEST(Daemon, AWorkerThatIgnoresTheStopIsTerminatedAndPostsNothingMore) {
    RecordingWindow w;
    // Declared before the daemon, because the worker reads it until the daemon's destructor has
    // waited for the thread.
    std::atomic<bool> release{false};
    TestDaemon d([&](TestDaemon&) {
        while (!release) std::this_thread::sleep_for(1ms);
        return 0;
    });
    d.addSlot(new cSimpleSignalSlot(w.handle()));
    d.resume();
    ASSERT_TRUE(w.waitFor(1));
    auto t0 = steady_clock::now();
    EXPECT_EQ(d.stop(100, -1), errTimeout);
    EXPECT_GE(msSince(t0), 95);
    EXPECT_EQ(d.exitCode(), -1);
    // The worker now leaves its loop and returns 0, but the -1 recorded at termination must not be
    // overwritten.
    release = true;
    d.finish();
    EXPECT_EQ(d.exitCode(), -1);
    EXPECT_EQ(w.messages().size(), 1u);  // no dcFinished after termination
}

TEST(Daemon, AnOverdueWorkerIsJoinedBeforeTheObjectGoes) {
    RecordingWindow w;
    std::atomic<bool> release{false}, workEnded{false};
    auto* d = new TestDaemon([&](TestDaemon&) {
        while (!release) std::this_thread::sleep_for(1ms);  // ignores the stop request
        workEnded = true;
        return 0;
    });
    d->addSlot(new cSimpleSignalSlot(w.handle()));
    d->resume();
    ASSERT_TRUE(w.waitFor(1));
    EXPECT_EQ(d->stop(50, -1), errTimeout);
    // The timeout gave up waiting but did not end the loop, so the thread is still running at this
    // point.
    EXPECT_FALSE(workEnded.load());
    // The release has to come from another thread, because this one is about to block in the
    // destructor for about 100 ms.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        release = true;
    });
    delete d;  // waits for the thread: it never runs on a freed object
    EXPECT_TRUE(workEnded.load());
    releaser.join();
    EXPECT_EQ(w.messages().size(), 1u);  // terminated: no dcFinished
}

TEST(Daemon, DeletingARunningDaemonEndsItsThreadBeforeItsSignal) {
    // No members and no finish() of its own: the daemon's own destructor
    // must end the thread before the signal goes.
    struct Chatty : cDaemon {
        int work() override {
            // Reports as fast as it can until asked to stop.
            for (std::intptr_t i = 1; !isStopRequested(); ++i) cDaemon::notify(dcElementRead, i);
            return 0;
        }
    };
    RecordingWindow w;
    cDaemon* d = new Chatty;
    d->addSlot(new cSimpleSignalSlot(w.handle()));
    d->resume();
    // A hundred messages in, the worker is in the middle of its stream, so the deletion meets a
    // thread that is busy posting.
    ASSERT_TRUE(w.waitFor(100));
    delete d;  // no stop first: the destructor ends the thread, then frees the signal
    const auto m = w.messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m.front().code, dcStarted);
    // A finished report at the very end means that work() returned and could still post its result
    // before the signal was freed.
    EXPECT_EQ(m.back().code, dcFinished);
    EXPECT_EQ(m.back().value, 0);
}

// The thread starts in the base's constructor, before the derived object
// and its owner have set it up: everything written up to resume (the derived
// constructor's members, the owner's settings) is what the thread sees. The
// suite runs under ThreadSanitizer, which would report a missing order here.
TEST(Daemon, WhatTheConstructorAndTheOwnerSetBeforeResumeIsWhatTheThreadSees) {
    class SetUpDaemon : public cDaemon {
    public:
        SetUpDaemon() : fromConstructor_(std::vector<int>(100, 7)) {}
        ~SetUpDaemon() override { finish(); }
        int work() override { return fromConstructor_[99] + fromOwner; }
        int fromOwner = 0;

    private:
        std::vector<int> fromConstructor_;
    };
    for (int i = 0; i < 20; ++i) {
        RecordingWindow w;
        SetUpDaemon d;
        d.fromOwner = 100 + i;
        d.addSlot(new cSimpleSignalSlot(w.handle()));
        d.setMessageId(3);
        ASSERT_EQ(d.resume(), errOk);
        // This stop may arrive before work() has begun; the work and both reports are still
        // expected in full.
        ASSERT_EQ(d.stop(5000, -1), errOk);
        // 7 from the constructor plus 100 + i from the owner, which runs from 107 in the first
        // round to 126 in the last.
        EXPECT_EQ(d.exitCode(), 107 + i);
        ASSERT_EQ(w.messages().size(), 2u);
        EXPECT_EQ(w.messages().back().value, 107 + i);
    }
}

TEST(Daemon, DeletedWithoutResumeNeverRunsNorReports) {
    RecordingWindow w;
    std::atomic<bool> ran{false};
    {
        TestDaemon d([&](TestDaemon&) {
            ran = true;
            return 0;
        });
        d.addSlot(new cSimpleSignalSlot(w.handle()));
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(w.messages().empty());
}

TEST(Signal, EmitsToSlotsInOrderAndSkipsGoneWindows) {
    cSimpleSignal s;
    s.emit(0, dcStarted, 0);  // no slots: nothing happens
    RecordingWindow a, c;
    WindowHandle gone;
    {
        RecordingWindow b;
        // Only the handle leaves this scope. Its window is unregistered at the closing brace, so
        // the handle no longer leads to one.
        gone = b.handle();
    }
    auto* toGone = new cSimpleSignalSlot(gone);
    EXPECT_EQ(toGone->post(0, dcStarted, 0), errSystem);
    s.connect(new cSimpleSignalSlot(a.handle()));
    // Placed between two live windows, so that the messages of c prove that emit() goes on after a
    // slot that fails.
    s.connect(toGone);
    s.connect(new cSimpleSignalSlot(c.handle()));
    for (int i = 0; i < 50; ++i) s.emit(0, dcElementRead, i);
    auto ma = a.messages(), mc = c.messages();
    ASSERT_EQ(ma.size(), 50u);
    ASSERT_EQ(mc.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ma[i].value, i);
        EXPECT_EQ(mc[i].value, i);
        EXPECT_EQ(ma[i].sender, s.senderId());
    }
}

TEST(Signal, OwnsItsSlots) {
    RecordingWindow w;
    int deleted = 0;
    {
        cSimpleSignal s;
        s.connect(new CountedSlot(w.handle(), deleted));
        s.connect(new CountedSlot(w.handle(), deleted));
        s.emit(0, dcStarted, 0);  // a window connected twice hears twice
        EXPECT_EQ(w.messages().size(), 2u);
    }
    EXPECT_EQ(deleted, 2);

    // A daemon's signal goes with the daemon, and its slots with it.
    {
        TestDaemon d([](TestDaemon&) { return 0; });
        d.addSlot(new CountedSlot(w.handle(), deleted));
    }
    // One more than the two above. This daemon was never resumed, so it owns the slot from
    // addSlot() on, whether or not it runs.
    EXPECT_EQ(deleted, 3);
}

TEST(Signal, PointerSizedValuesSurviveThePost) {
    RecordingWindow w;
    cSimpleSignal s;
    s.connect(new cSimpleSignalSlot(w.handle()));
    int node = 0;
    // The pointer comes back equal only if no step on the way narrows the value to fewer bits than
    // an address has.
    s.emit(0, dcElementWritten, reinterpret_cast<std::intptr_t>(&node));
    ASSERT_EQ(w.messages().size(), 1u);
    EXPECT_EQ(reinterpret_cast<int*>(w.messages()[0].value), &node);
}

TEST(Signal, ReportsOfADeletedSignalAreRecognisedAsStale) {
    std::uint64_t id;
    {
        cSimpleSignal s;
        id = s.senderId();
        EXPECT_TRUE(cSimpleSignal::isAlive(id));
    }
    EXPECT_FALSE(cSimpleSignal::isAlive(id));
    // Id 0 was not taken from a signal, yet it passes the check, so a message with sender 0 is not
    // treated as stale.
    EXPECT_TRUE(cSimpleSignal::isAlive(0));
}
