/*
 * Checks the event, mutex, scoped lock and log classes that the framework offers. Events and
 * mutexes share result codes: errOk, errTimeout, and errSystem where no handle exists. Because a
 * mutex belongs to a thread and can be locked again by its owner, contention is tested from a
 * second thread, which is joined before its result is read. Time limits have wide upper bounds so
 * that a busy machine does not fail them.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Bs_log.h"
#include "framework/Bs_result.h"
#include "framework/Mt_event.h"
#include "framework/Mt_mutex.h"
#include "framework/Mt_mutex_lock.h"
#include "elapsed_ms.h"

using namespace std::chrono;

TEST(Event, ZeroWaitOnClearEventTimesOut) {
    // The first constructor argument selects manual reset, the second the initial state.
    for (bool manual : {true, false}) {
        cEvent e(manual, false);
        EXPECT_EQ(e.wait(0), errTimeout) << "manual=" << manual;
        EXPECT_FALSE(e.isSet());
    }
}

TEST(Event, ManualEventStaysSetUntilReset) {
    cEvent e(true, false);
    EXPECT_TRUE(e.set());
    EXPECT_EQ(e.wait(0), errOk);
    EXPECT_TRUE(e.isSet());
    EXPECT_TRUE(e.isSet());
    EXPECT_EQ(e.wait(10), errOk);
    EXPECT_TRUE(e.reset());
    EXPECT_FALSE(e.isSet());
    EXPECT_TRUE(e.reset());  // resetting a clear event succeeds
}

TEST(Event, AutoEventIsConsumedByOneWait) {
    cEvent e(false, true);
    // On an automatic event isSet() is itself a wait that takes the signal, so asking twice gives
    // true, then false.
    EXPECT_TRUE(e.isSet());
    EXPECT_FALSE(e.isSet());
    e.set();
    e.set();  // setting a set event does not count twice
    EXPECT_EQ(e.wait(0), errOk);
    EXPECT_EQ(e.wait(0), errTimeout);
}

TEST(Event, WaitTimesOutAfterItsTime) {
    cEvent e(false, false);
    auto t0 = steady_clock::now();
    EXPECT_EQ(e.wait(120), errTimeout);
    auto took = msSince(t0);
    // Slightly under the 120 ms asked for, to allow for rounding between clocks.
    EXPECT_GE(took, 115);
    EXPECT_LT(took, 1000);
}

TEST(Event, WaitWakesWhenAnotherThreadSets) {
    cEvent e(false, false);
    std::thread t([&] {
        std::this_thread::sleep_for(30ms);
        // The signal stays until it is taken, so the test also holds if this thread runs before
        // the wait begins.
        e.set();
    });
    auto t0 = steady_clock::now();
    EXPECT_EQ(e.wait(waitForever), errOk);
    EXPECT_LT(msSince(t0), 2000);
    t.join();
}

TEST(Event, ASetReleasesOneWaiterOfAnAutoEventAndAllOfAManualOne) {
    for (bool manual : {false, true}) {
        cEvent e(manual, false);
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back([&] {
                // A finite wait is needed: with an automatic event two of the three waiters get no
                // signal and must still end to be joined.
                if (e.wait(500) == errOk) ++woken;
            });
        }
        std::this_thread::sleep_for(50ms);  // the waiters are waiting
        EXPECT_TRUE(e.set());
        for (auto& t : waiters) t.join();
        // An automatic event's one signal is taken by one waiter, the others
        // time out; a manual event releases all and stays set.
        EXPECT_EQ(woken.load(), manual ? 3 : 1) << "manual=" << manual;
        EXPECT_EQ(e.isSet(), manual) << "manual=" << manual;
    }
}

TEST(Event, EventWithoutHandle) {
    cEvent e;
    EXPECT_EQ(e.wait(0), errSystem);
    EXPECT_EQ(e.wait(50), errSystem);
    // Without a handle isSet() returns true although each wait fails, so a true answer does not
    // prove that an event exists.
    EXPECT_TRUE(e.isSet());
    EXPECT_FALSE(e.set());
    EXPECT_FALSE(e.reset());
    EXPECT_EQ(e.create(true, true), errOk);
    EXPECT_EQ(e.wait(0), errOk);
    e.close();
    EXPECT_EQ(e.wait(0), errSystem);
}

TEST(Event, CreateReplacesTheEvent) {
    cEvent e(true, true);
    EXPECT_EQ(e.create(false, false), errOk);
    EXPECT_FALSE(e.isSet());
}

TEST(Event, WaitAnyReturnsTheSignalledIndex) {
    cEvent a(false, false), b(true, false);
    cEvent* both[] = {&a, &b};
    EXPECT_EQ(cEvent::waitAny(both, 2, 0), errTimeout);
    b.set();
    EXPECT_EQ(cEvent::waitAny(both, 2, 0), 1);
    EXPECT_EQ(cEvent::waitAny(both, 2, 0), 1);  // manual: still set
    // The manual event would stay set and could satisfy the next wait too; clearing it leaves only
    // index 0 to be signalled.
    b.reset();
    a.set();
    EXPECT_EQ(cEvent::waitAny(both, 2, 100), 0);
    EXPECT_EQ(cEvent::waitAny(both, 2, 0), errTimeout);  // automatic: consumed
}

TEST(Mutex, IsReentrantAndNeedsOneUnlockPerLock) {
    cMutex m(false);
    EXPECT_EQ(m.lock(0), errOk);
    EXPECT_EQ(m.lock(0), errOk);
    EXPECT_TRUE(m.unlock());
    int other = 1;
    // Must be another thread, as the owner's own lock would succeed again.
    std::thread([&] { other = m.lock(0); }).join();
    EXPECT_EQ(other, errTimeout);  // still held once
    EXPECT_TRUE(m.unlock());
    EXPECT_FALSE(m.unlock());      // no longer owned
    std::thread([&] {
        other = m.lock(0);
        // Released before the thread ends, or the mutex would be left abandoned.
        m.unlock();
    }).join();
    EXPECT_EQ(other, errOk);
}

TEST(Mutex, TimedLockOnAHeldMutexTimesOut) {
    // Created already owned by this thread, so the other thread's lock has to wait its full 100
    // ms.
    cMutex m(true);
    int r = 0;
    long long took = 0;
    std::thread([&] {
        auto t0 = steady_clock::now();
        r = m.lock(100);
        took = msSince(t0);
    }).join();
    EXPECT_EQ(r, errTimeout);
    EXPECT_GE(took, 95);
    EXPECT_LT(took, 1000);
    EXPECT_TRUE(m.unlock());
}

TEST(Mutex, UnlockByNonOwnerFails) {
    cMutex m(false);
    ASSERT_EQ(m.lock(0), errOk);
    // Starts true so that the false checked below must come from the call.
    bool unlocked = true;
    std::thread([&] { unlocked = m.unlock(); }).join();
    EXPECT_FALSE(unlocked);
    EXPECT_TRUE(m.unlock());
}

TEST(Mutex, AbandonedMutexIsAcquired) {
    cMutex m(false);
    // The thread ends without unlocking. The next lock must then succeed with a plain errOk rather
    // than block or report the abandonment.
    std::thread([&] { ASSERT_EQ(m.lock(0), errOk); }).join();  // ends holding it
    EXPECT_EQ(m.lock(500), errOk);
    EXPECT_TRUE(m.unlock());
}

TEST(Mutex, WaiterGetsTheMutexWhenReleased) {
    cMutex m(true);
    int r = 1;
    std::thread t([&] {
        r = m.lock(waitForever);
        m.unlock();
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(m.unlock());
    t.join();
    EXPECT_EQ(r, errOk);
}

TEST(Mutex, WithoutHandle) {
    cMutex m;
    EXPECT_EQ(m.lock(0), errSystem);
    EXPECT_FALSE(m.unlock());
}

TEST(Mutex, DestroyingAHeldMutexReleasesIt) {
    auto* m = new cMutex(false);
    ASSERT_EQ(m->lock(0), errOk);
    // There is no value to check: the test passes if the destructor returns while the mutex is
    // still held.
    delete m;  // must not hang nor leave anything behind
    SUCCEED();
}

// The guard takes over a hold the caller already has and does not lock by itself: of two holds it
// releases one, the next unlock the second, and a third fails. Code using it must lock first.
TEST(MutexLock, ReleasesOnceOnDestruction) {
    cMutex m(false);
    ASSERT_EQ(m.lock(0), errOk);
    ASSERT_EQ(m.lock(0), errOk);
    { cMutexLock guard(&m); }
    EXPECT_TRUE(m.unlock());   // the second hold
    EXPECT_FALSE(m.unlock());  // nothing left
}

TEST(Log, IsOneObjectAndNeverWrites) {
    cLog* a = cLog::instance();
    EXPECT_EQ(a, cLog::instance());
    EXPECT_EQ(a->header().rfind("log started, ", 0), 0u);
    // The date is only an example of the fixed width: 13 characters of prefix and 19 of date and
    // time make 32.
    EXPECT_EQ(a->header().size(), std::string("log started, 2026-01-01 00:00:00").size());
    auto dir = std::filesystem::temp_directory_path() / "karsolin-log-test";
    std::filesystem::remove_all(dir);
    // Only the name is kept; setting it must create neither the file nor anything at its path.
    a->setFileName((dir / "internal.log").string());
    EXPECT_EQ(a->fileName(), (dir / "internal.log").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "internal.log"));
}
