#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

namespace {

// Puts a tree in the place of the live tree for one test.
struct LiveTree {
    LiveTree() : saved(gDevice) { gDevice = tree.get(); }
    ~LiveTree() { gDevice = saved; }
    std::unique_ptr<cDevTarvos> tree = std::make_unique<cDevTarvos>();
    cDevTarvos* saved;
};

}  // namespace

TEST(TreeSnapshot, WithoutLiveTreeTheCopyStaysAsItWas) {
    cDevTarvos* saved = gDevice;
    gDevice = nullptr;
    auto copy = std::make_unique<cDevTarvos>();
    *copy->display.rpm.value() = 321;
    EXPECT_FALSE(snapshotLiveTree(*copy));
    EXPECT_EQ(*copy->display.rpm.value(), 321);
    gDevice = saved;
}

TEST(TreeSnapshot, CopiesPresenceRequestsAndValuesAndReleasesTheLock) {
    LiveTree live;
    cDevTarvos& t = *live.tree;
    t.setVersion(1101336);
    *t.controller.softwareVer.value() = 1101336;
    t.calib.psiMap.value()[13][10] = 1234;
    t.config.injector.setWriteRequest(1);

    auto copy = std::make_unique<cDevTarvos>();
    ASSERT_TRUE(snapshotLiveTree(*copy));
    EXPECT_EQ(*copy->controller.softwareVer.value(), 1101336u);
    EXPECT_EQ(copy->calib.psiMap.value()[13][10], 1234);
    EXPECT_EQ(copy->config.injector.type.getWriteRequest(), 1);
    EXPECT_FALSE(copy->display.statusOld.isPresent());
    EXPECT_EQ(copy->getSize(), t.getSize());

    // The lock (re-entrant) is not left held by this thread.
    EXPECT_FALSE(t.unlock());
}

// The copy is taken under the live tree's lock, so a writer that holds the
// lock is never seen half way.
TEST(TreeSnapshot, WaitsForTheWriterThatHoldsTheLock) {
    LiveTree live;
    cDevTarvos& t = *live.tree;
    *t.display.rpm.value() = 1;
    ASSERT_EQ(t.lock(), errOk);

    auto copy = std::make_unique<cDevTarvos>();
    std::atomic<bool> started{false};
    std::thread reader([&] {
        started = true;
        EXPECT_TRUE(snapshotLiveTree(*copy));
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    *t.display.rpm.value() = 2;
    *t.display.gasInjTime.value() = 2;
    t.unlock();
    reader.join();

    EXPECT_EQ(*copy->display.rpm.value(), 2);
    EXPECT_EQ(*copy->display.gasInjTime.value(), 2);
}
