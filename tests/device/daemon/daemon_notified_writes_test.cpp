// The wait for what the windows woke the daemon for: it returns once the write
// phase that took the tree after the last notification has ended, and never
// wakes the daemon itself, so an edit left in the tree without a wake stays
// there.

#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>

#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

// The keep-alive reads the firmware version.
constexpr const char* notifiedWritesPingAddress = "5.3.0";

class NotifiedWrites : public DaemonFixture {
protected:
    void setCylinders(unsigned char n, bool notifyDaemon = true) {
        edit([n](cDevTarvos& t) { *t.config.engine.cylCount.value() = n; }, notifyDaemon);
    }
    // The writes before the first keep-alive sent after `from`: the idle
    // loop pings only once a second has passed without a phase, so a wake
    // would have written before it. False when no keep-alive came.
    bool writesBeforeKeepAlive(Clock::time_point from, std::vector<sTransaction>& writes) {
        const auto t0 = Clock::now();
        while (msSince(t0) < cDevDaemon::keepAliveIntervalMs + 5000) {
            const std::vector<sTransaction> log = transactions();
            const auto ping = std::find_if(log.begin(), log.end(), [&](const sTransaction& t) {
                return t.address == notifiedWritesPingAddress && t.at > from;
            });
            if (ping != log.end()) {
                std::copy_if(log.begin(), ping, std::back_inserter(writes),
                             [](const sTransaction& t) { return t.isWrite(); });
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

}  // namespace

TEST_F(NotifiedWrites, AnEditLeftWithoutAWakeStaysInTheTree) {
    connectedForWrites();
    setCylinders(4, false);
    const auto t0 = Clock::now();
    EXPECT_EQ(daemon->waitForNotifiedWrites(5000), errOk);
    const auto returned = Clock::now();
    EXPECT_LT(msSince(t0), 2000) << "nothing was notified: there is no phase to wait for";
    std::vector<sTransaction> writes;
    ASSERT_TRUE(writesBeforeKeepAlive(returned, writes)) << trafficDump(*emu);
    EXPECT_TRUE(writes.empty()) << "the wait woke the daemon\n" << trafficDump(*emu);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), (Bytes{6}));

    // It was there all along: a wake writes it.
    EXPECT_EQ(daemon->flushWrites(5000), errOk);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), (Bytes{4}));
}

TEST_F(NotifiedWrites, AWokenPhaseHeldBeforeItTakesTheTreeIsWaitedFor) {
    connectedForWrites();
    // The daemon is woken before the wait begins, and held at the tree's lock
    // until the test lets go.
    ASSERT_EQ(live.lock(), errOk);
    setCylinders(4);
    EXPECT_EQ(daemon->waitForNotifiedWrites(100), errTimeout);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), (Bytes{6}));
    live.unlock();
    EXPECT_EQ(daemon->waitForNotifiedWrites(5000), errOk);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), (Bytes{4}));
}

TEST_F(NotifiedWrites, APhaseThatTookTheTreeBeforeTheNotificationDoesNotCount) {
    connectedForWrites();
    // The first edit's write is held back on the line; the second, notified
    // meanwhile, goes out with the phase after it.
    emu->injectDelay(300);
    setCylinders(4);
    ASSERT_TRUE(emu->waitForRequests(1, 5000));
    edit([](cDevTarvos& t) { *t.config.engine.displacement.value() = 1598; });
    EXPECT_EQ(daemon->waitForNotifiedWrites(5000), errOk);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), (Bytes{4}));
    EXPECT_EQ(controllerValue("config.engine.displacement"), liveValue("config.engine.displacement"));
}

TEST_F(NotifiedWrites, ANotificationMadeBeforeTheDaemonIsNotItsToWaitFor) {
    connectedForWrites();
    setCylinders(4);
    ASSERT_EQ(daemon->waitForNotifiedWrites(5000), errOk);
    stopDaemon();
    // The next connection's daemon, on the same tree.
    startDaemon(true);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 2));
    const auto t0 = Clock::now();
    while (!daemon->isReady() && msSince(t0) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto ready = Clock::now();
    EXPECT_EQ(daemon->waitForNotifiedWrites(5000), errOk);
    EXPECT_LT(msSince(ready), 2000) << "nothing was notified since this daemon was made";
}
