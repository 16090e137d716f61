#include <atomic>
#include <cerrno>
#include <functional>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal.h"
#include "framework/Mt_daemon.h"
#include "recording_window.h"

using namespace std::chrono;

namespace {

long long msSince(steady_clock::time_point t0) {
    return duration_cast<milliseconds>(steady_clock::now() - t0).count();
}

// A daemon whose work is given by the test.
class TestDaemon : public cDaemon {
public:
    explicit TestDaemon(std::function<int(TestDaemon&)> job) : job_(std::move(job)) {}
    ~TestDaemon() override { finish(); }
    int work() override { return job_(*this); }

private:
    std::function<int(TestDaemon&)> job_;
};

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
    for (int level : {-1, 7, 100}) EXPECT_EQ(t.setPriority(static_cast<signed char>(level)), errBadArgument) << level;
    EXPECT_EQ(t.priority(), 3);
    EXPECT_EQ(t.setPriority(1), errOk);
    EXPECT_EQ(t.priority(), 1);
    // "lowest" is a lower scheduling priority than normal for that thread only
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(t.threadId()));
    EXPECT_EQ(errno, 0);
    EXPECT_GT(nice, getpriority(PRIO_PROCESS, 0));
    EXPECT_EQ(t.stop(200, -1), errOk);
    EXPECT_EQ(t.exitCode(), 7);
}

TEST(Thread, ResumeAndStopWithoutThread) {
    IdleThread t;
    EXPECT_EQ(t.resume(), errBadArgument);
    EXPECT_EQ(t.stop(200, -1), errBadArgument);
    EXPECT_TRUE(!t.isStopRequested());
}

TEST(Thread, StopOfANeverResumedThreadTimesOutAfterItsGrace) {
    IdleThread t;
    ASSERT_EQ(t.create(true), errOk);
    auto t0 = steady_clock::now();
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

TEST(Daemon, AnExceptionInWorkEndsAsSystemError) {
    RecordingWindow w;
    TestDaemon d([](TestDaemon&) -> int { throw std::runtime_error("boom"); });
    d.addSlot(new cSimpleSignalSlot(w.handle()));
    d.setMessageId(0);
    d.resume();
    ASSERT_TRUE(w.waitFor(2));
    d.stop(200, -1);
    auto m = w.messages();
    EXPECT_EQ(m[0].code, dcStarted);
    EXPECT_EQ(m[1].code, dcFinished);
    EXPECT_EQ(m[1].value, errSystem);
    EXPECT_EQ(d.exitCode(), errSystem);
}

TEST(Daemon, ABlockedWaitEndsWithinTheGrace) {
    RecordingWindow w;
    TestDaemon d([](TestDaemon& self) {
        self.sleepUnlessStopped(60000);  // would block a minute
        return 0;
    });
    d.addSlot(new cSimpleSignalSlot(w.handle()));
    d.resume();
    ASSERT_TRUE(w.waitFor(1));
    auto t0 = steady_clock::now();
    EXPECT_EQ(d.stop(200, -1), errOk);
    EXPECT_LT(msSince(t0), 200);
    ASSERT_TRUE(w.waitFor(2));
    EXPECT_EQ(w.messages()[1].value, 0);
}

TEST(Daemon, AWorkerThatIgnoresTheStopIsTerminatedAndPostsNothingMore) {
    RecordingWindow w;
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
    release = true;
    d.finish();
    EXPECT_EQ(d.exitCode(), -1);
    EXPECT_EQ(w.messages().size(), 1u);  // no dcFinished after termination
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
        gone = b.handle();
    }
    auto* toGone = new cSimpleSignalSlot(gone);
    EXPECT_EQ(toGone->post(0, dcStarted, 0), errSystem);
    s.connect(new cSimpleSignalSlot(a.handle()));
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

TEST(Signal, PointerSizedValuesSurviveThePost) {
    RecordingWindow w;
    cSimpleSignal s;
    s.connect(new cSimpleSignalSlot(w.handle()));
    int node = 0;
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
    EXPECT_TRUE(cSimpleSignal::isAlive(0));
}
