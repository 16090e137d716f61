// The flush before a daemon is stopped: what waits in the tree at the call
// has reached the controller when it returns; a controller too slow makes it
// give up at its bound; a daemon that is not in its idle loop has nothing to
// flush.

#include <thread>

#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

using Flush = DaemonFixture;

}  // namespace

TEST_F(Flush, WhatWaitsInTheTreeIsOnTheControllerWhenItReturns) {
    connectedForWrites();
    // Stored without waking the daemon, as the last edits before a shutdown
    // may stand: one found by comparing with the image, one marked although
    // the controller holds the value already.
    edit(
        [](cDevTarvos& t) {
            *t.config.injector.enableMaskOnPet.value() = 0x5A;
            t.passport.mileage.setWriteRequest(1);
        },
        false);
    EXPECT_EQ(daemon->flushWrites(5000), errOk);
    EXPECT_EQ(controllerValue("config.injector.enableMaskOnPet"), (Bytes{0x5A}));
    int mileageWrites = 0;
    for (const sTransaction& t : transactions()) mileageWrites += t.isWrite() && t.address == addressOf("passport.mileage");
    EXPECT_EQ(mileageWrites, 1);
}

TEST_F(Flush, AnEditMadeWhileAPhaseIsOnTheLineWaitsForTheNextPhase) {
    connectedForWrites();
    // The first phase's write is held back on the line; the edit after it
    // was collected must still go out before the flush returns.
    emu->injectDelay(150);
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 4; });
    ASSERT_TRUE(emu->waitForRequests(1, 5000));
    edit([](cDevTarvos& t) { *t.config.engine.displacement.value() = 1598; }, false);
    EXPECT_EQ(daemon->flushWrites(5000), errOk);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), (Bytes{4}));
    EXPECT_EQ(controllerValue("config.engine.displacement"), liveValue("config.engine.displacement"));
}

TEST_F(Flush, NothingPendingEndsWithTheNextPhase) {
    connectedForWrites();
    const auto t0 = Clock::now();
    EXPECT_EQ(daemon->flushWrites(5000), errOk);
    EXPECT_LT(msSince(t0), 2000);
    for (const sTransaction& t : transactions()) EXPECT_FALSE(t.isWrite());
}

TEST_F(Flush, AControllerTooSlowMakesItGiveUpAtItsBound) {
    connectedForWrites();
    emu->injectDelay(800);
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 3; }, false);
    const auto t0 = Clock::now();
    EXPECT_EQ(daemon->flushWrites(100), errTimeout);
    const long long took = msSince(t0);
    EXPECT_GE(took, 100);
    EXPECT_LT(took, 700);   // well before the reply
}

TEST_F(Flush, ADaemonOutsideItsIdleLoopHasNothingToFlush) {
    // Still connecting: the controller does not answer.
    startController(eMaVersion::V1, 1220000);
    emu->injectSilence(1000);
    startDaemon(true);
    EXPECT_EQ(daemon->flushWrites(100), errBadArgument);
    stopDaemon();

    // Its thread has ended.
    emu->stop();
    emu.reset();
    connectedForWrites();
    daemon->requestStop();
    const auto t0 = Clock::now();
    while (!daemon->isFinished() && msSince(t0) < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(daemon->isFinished());
    EXPECT_EQ(daemon->flushWrites(100), errBadArgument);
}
