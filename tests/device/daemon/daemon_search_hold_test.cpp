// Holding the device daemon's search: had only while no controller answers;
// an answer that comes meanwhile waits, untouched by the tree, until the
// hold is released, and the connection then goes on as usual.

#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

class SearchHold : public DaemonFixture {
protected:
    // Polls cond until it holds; false after the time-out.
    static bool eventually(const std::function<bool()>& cond, int timeoutMs = 10000) {
        const auto t0 = Clock::now();
        while (!cond()) {
            if (msSince(t0) > timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void silence(int ms) {
        emu->withModel([ms](cControllerModel& m) { m.silenceLine(ms); });
    }
};

}  // namespace

TEST_F(SearchHold, AnAnswerWaitsForTheHoldThenTheControllerIsReadAsUsual) {
    startController(eMaVersion::V1, 1220000, fillDistinct);
    startDaemon(true, 9600, nullptr, false);
    const Bytes idBefore = liveValue("controller.id");
    cSearchHold hold = daemon->holdSearch();
    ASSERT_TRUE(hold.isHeld());
    resumeDaemon();

    // The controller answers the identification; nothing follows while held.
    ASSERT_TRUE(emu->waitForRequests(1, 5000));
    ASSERT_TRUE(emu->waitUntilIdle(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(emu->requestCount(), 1u) << trafficDump(*emu);
    EXPECT_EQ(count(dcIdentified), 0);
    EXPECT_FALSE(daemon->isReady());
    EXPECT_FALSE(daemon->isControllerAnswering());
    EXPECT_EQ(liveValue("controller.id"), idBefore);

    hold.release();
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
    EXPECT_TRUE(daemon->isReady());
    EXPECT_EQ(liveValue("controller.id"), Bytes{0x74});
    EXPECT_TRUE(writesAfter(*emu, started_).empty()) << trafficDump(*emu);
}

TEST_F(SearchHold, NoHoldWhileAControllerAnswersUntilItFallsSilent) {
    connect(eMaVersion::V1, 1220000, fillDistinct);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
    EXPECT_TRUE(daemon->isControllerAnswering());
    EXPECT_FALSE(daemon->holdSearch().isHeld());

    // The line goes quiet: the daemon's keep-alive fails and its
    // identifications go unanswered; then the search may be held again.
    silence(60000);
    ASSERT_TRUE(eventually([this] { return !daemon->isControllerAnswering(); }));
    EXPECT_FALSE(daemon->isReady());
    EXPECT_TRUE(daemon->holdSearch().isHeld());
}

TEST_F(SearchHold, AControllerThatWantsItsPasswordIsBeingIdentified) {
    startController(eMaVersion::V1, 1220000, fillDistinct);
    emu->lock("secret");
    startDaemon(true);
    ASSERT_TRUE(waitForMessage(dcIdentified, errPasswordRequired));
    EXPECT_TRUE(daemon->isControllerAnswering());
    EXPECT_FALSE(daemon->holdSearch().isHeld());
}

TEST_F(SearchHold, AStopEndsAWaitingAnswerAndTheHoldOutlivesTheDaemon) {
    startController(eMaVersion::V1, 1220000, fillDistinct);
    startDaemon(true, 9600, nullptr, false);
    cSearchHold hold = daemon->holdSearch();
    ASSERT_TRUE(hold.isHeld());
    resumeDaemon();
    ASSERT_TRUE(emu->waitForRequests(1, 5000));
    ASSERT_TRUE(emu->waitUntilIdle(5000));

    // Within the stop's grace: the thread is joined, not left behind.
    EXPECT_EQ(stopDaemon(), errOk);
    EXPECT_EQ(count(dcIdentified), 0);
    hold.release();
    EXPECT_FALSE(hold.isHeld());
}

TEST_F(SearchHold, AnEndedDaemonCanBeHeld) {
    startController(eMaVersion::V1, 1220000, fillDistinct);
    silence(60000);
    startDaemon(true);
    ASSERT_TRUE(waitForMessage(dcConnectFailed, 0, 1, 20000));
    ASSERT_TRUE(waitForFinished());
    EXPECT_FALSE(daemon->isControllerAnswering());
    EXPECT_TRUE(daemon->holdSearch().isHeld());
}
