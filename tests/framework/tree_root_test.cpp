#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ds_root.h"
#include "framework/Mt_event.h"
#include "synthetic_tree.h"

using namespace std::chrono_literals;

TEST(RootLock, ReentrantAndOwnedByOneThread) {
    SyntheticTree tree;
    EXPECT_EQ(tree.lock(), errOk);
    EXPECT_EQ(tree.lock(), errOk);

    bool foreignUnlock = true;
    std::thread([&] { foreignUnlock = tree.unlock(); }).join();
    EXPECT_FALSE(foreignUnlock);

    // The foreign attempt changed nothing: two locks need two unlocks.
    EXPECT_TRUE(tree.unlock());
    EXPECT_TRUE(tree.unlock());
    EXPECT_FALSE(tree.unlock());
}

TEST(RootLock, SecondThreadWaitsForTheHolder) {
    SyntheticTree tree;
    ASSERT_EQ(tree.lock(), errOk);
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        EXPECT_EQ(tree.lock(), errOk);
        acquired = true;
        EXPECT_TRUE(tree.unlock());
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(acquired.load());
    EXPECT_TRUE(tree.unlock());
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(RootLock, AbandonedLockIsTaken) {
    SyntheticTree tree;
    std::thread([&] { EXPECT_EQ(tree.lock(), errOk); }).join();
    EXPECT_EQ(tree.lock(), errOk);
    EXPECT_TRUE(tree.unlock());
}

TEST(RootChangeEvent, NotificationsBeforeTheWaitCountOnce) {
    SyntheticTree tree;
    EXPECT_EQ(tree.changeEvent()->wait(0), errTimeout);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tree.lock(), errOk);
        EXPECT_TRUE(tree.unlockAndNotify());
    }
    EXPECT_EQ(tree.changeEvent()->wait(0), errOk);
    EXPECT_EQ(tree.changeEvent()->wait(0), errTimeout);
    // The lock was released each time.
    bool taken = false;
    std::thread([&] {
        taken = tree.lock() == errOk;
        tree.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

TEST(RootChangeEvent, UnlockAndNotifyWithoutTheLockStillNotifies) {
    SyntheticTree tree;
    EXPECT_TRUE(tree.unlockAndNotify());
    EXPECT_EQ(tree.changeEvent()->wait(0), errOk);
}

TEST(RootChangeEvent, WakesAWaiterBesideItsStopEvent) {
    SyntheticTree tree;
    cEvent stop(true, false);
    std::atomic<int> woke{-100};
    std::thread waiter([&] {
        cEvent* events[] = {&stop, tree.changeEvent()};
        woke = cEvent::waitAny(events, 2, 10000);
    });
    std::this_thread::sleep_for(20ms);
    tree.lock();
    *tree.beta.mode.value() = 5;
    tree.unlockAndNotify();
    waiter.join();
    EXPECT_EQ(woke.load(), 1);
}

TEST(TreeSnapshot, CopiesWindowsPresenceRequestsAndValues) {
    SyntheticTree live;
    live.fill();
    live.setByteOrder(false, true);
    live.setVersion(150);
    live.beta.mode.setWriteRequest(1);
    live.alpha.setReadRequest(100);
    live.alpha.oldCounter.setReadRequest(3);

    SyntheticTree copy;
    copy.setByteOrder(true, true);
    ASSERT_EQ(live.lock(), errOk);
    copy.assign(live);
    live.unlock();

    // Later changes of the live tree do not reach the copy.
    live.setVersion(250);
    *live.alpha.speed.value() = 1;
    live.beta.mode.setWriteRequest(0);
    live.record.value()[0] = 0xFFFF;

    EXPECT_TRUE(copy.alpha.newCounter.isPresent());
    EXPECT_FALSE(copy.alpha.oldCounter.isPresent());
    EXPECT_FALSE(copy.late.isPresent());
    EXPECT_EQ(copy.getSize(), 36u);
    EXPECT_EQ(copy.beta.mode.getWriteRequest(), 1);
    EXPECT_EQ(copy.alpha.speed.getReadRequest(), 100);
    EXPECT_EQ(copy.alpha.oldCounter.getReadRequest(), 3);
    EXPECT_EQ(*copy.alpha.speed.value(), 0x1234);
    EXPECT_EQ(*copy.alpha.oldCounter.value(), 0x55667788u);  // absent nodes are copied too
    EXPECT_EQ(copy.record.value()[0], 0x0001);
    EXPECT_EQ(copy.alpha.map.value()[2][1], 0x0B0C);
    EXPECT_EQ(std::memcmp(copy.late.text.value(), "abcde", 5), 0);
    // Byte order flags and names stay the copy's own.
    EXPECT_TRUE(copy.alpha.speed.isDeviceLittleEndian());
    EXPECT_EQ(copy.alpha.speed.getPath(), "alpha.speed");

    // The windows travel with the copy: a version set on it gives the same presence.
    copy.setVersion(250);
    EXPECT_TRUE(copy.late.isPresent());
    EXPECT_EQ(copy.getSize(), 42u);
}

// A window thread edits the tree under the lock while a daemon thread walks
// it as the device daemon does: wait for the change event, then under the
// lock mark changed leaves, take the pending writes into their slices and
// clear their requests. When both are done the image holds every edit.
TEST(TreeThreads, EditsAndDaemonWalkAgree) {
    SyntheticTree live;
    live.setByteOrder(false, true);
    live.setVersion(250);
    cTreeMap map(&live);
    ASSERT_EQ(live.lock(), errOk);
    ASSERT_EQ(map.build(), errOk);
    map.storeAll();
    live.unlock();

    cEvent stop(true, false);
    std::atomic<int> written{0};
    std::thread daemon([&] {
        cEvent* events[] = {&stop, live.changeEvent()};
        for (;;) {
            const int woke = cEvent::waitAny(events, 2, 5000);
            if (woke != 1) break;
            ASSERT_EQ(live.lock(), errOk);
            map.markChanged();
            cElementList pending;
            live.collectWriteRequests(pending);
            for (cElement* node : pending) {
                cTreeMapChunk* chunk = map.findChunk(node);
                ASSERT_NE(chunk, nullptr);
                chunk->storeElement();
                node->setWriteRequest(0);
                node->setReadRequest(0);
                ++written;
            }
            live.unlock();
        }
    });

    for (unsigned short i = 1; i <= 300; ++i) {
        ASSERT_EQ(live.lock(), errOk);
        *live.alpha.speed.value() = i;
        live.alpha.map.value()[i % 3][i % 2] = static_cast<unsigned short>(i * 7);
        if (i % 10 == 0) live.beta.counts.setWriteRequest(2);
        live.unlockAndNotify();
        if (i % 50 == 0) std::this_thread::sleep_for(1ms);
    }
    // Wait until the daemon has caught up, then stop it.
    for (int tries = 0; tries < 500; ++tries) {
        live.lock();
        const bool done = !map.isChanged() && live.beta.counts.getWriteRequest() == 0;
        live.unlock();
        if (done) break;
        live.lock();
        live.unlockAndNotify();
        std::this_thread::sleep_for(10ms);
    }
    stop.set();
    daemon.join();

    live.lock();
    EXPECT_FALSE(map.isChanged());
    EXPECT_EQ(*live.alpha.speed.value(), 300);
    live.unlock();
    const unsigned char* slice = map.findChunk(&live.alpha.speed)->getData();
    EXPECT_EQ(slice[0], 0x01);  // 300 big-endian
    EXPECT_EQ(slice[1], 0x2C);
    EXPECT_GT(written.load(), 0);
}
