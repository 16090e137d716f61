// The idle loop: edits written by the write phase under the threshold,
// marked nodes read by the read phase, edits made while a read is on the
// line, and the keep-alive.

#include <algorithm>

#include "daemon_fixture.h"
#include "thread_wake_ups.h"

using namespace daemon_test;

namespace {

// How long the controller holds a reply back, well within the port's wait
// for the first reply byte.
constexpr int kInFlightMs = 120;

class IdleLoop : public DaemonFixture {
protected:
    void connected(eMaVersion version = eMaVersion::V1) {
        connect(version, 1220000, fillDistinct);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
        emu->waitUntilIdle(1000);
        emu->clearRequests();
        marker_ = messages().size();
    }

    // Messages since connected().
    std::vector<Message> newMessages() const {
        auto all = messages();
        return {all.begin() + static_cast<long>(marker_), all.end()};
    }

    std::vector<sTransaction> writes() const {
        auto tx = transactions();
        tx.erase(std::remove_if(tx.begin(), tx.end(), [](const sTransaction& t) { return !t.isWrite(); }), tx.end());
        return tx;
    }

    // Reads other than keep-alive pings.
    std::vector<sTransaction> reads() const {
        auto tx = transactions();
        tx.erase(std::remove_if(tx.begin(), tx.end(),
                                [](const sTransaction& t) { return !t.isRead() || t.address == "5.3.0"; }),
                 tx.end());
        return tx;
    }

    // Waits for the count-th new message with this code and value.
    bool waitForNew(int code, std::intptr_t value, int n = 1) {
        const auto t0 = Clock::now();
        while (msSince(t0) < 5000) {
            const auto m = newMessages();
            if (std::count(m.begin(), m.end(), Message{code, value}) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    int countNew(int code, std::intptr_t value) const {
        const auto m = newMessages();
        return static_cast<int>(std::count(m.begin(), m.end(), Message{code, value}));
    }

    std::size_t marker_ = 0;
};

}  // namespace

namespace {

class IdleLoopByVersion : public IdleLoop, public ::testing::WithParamInterface<eMaVersion> {};

}  // namespace

TEST_P(IdleLoopByVersion, AnEditWaitsAtWriteThreshold100AndGoesAsOneTransactionAt1) {
    connected(GetParam());
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 4; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(writes().empty());
    live.lock();
    EXPECT_EQ(live.config.engine.cylCount.getWriteRequest(), 1);
    live.unlock();
    EXPECT_TRUE(newMessages().empty());

    daemon->setWriteThreshold(1);
    edit([](cDevTarvos&) {});   // the next change event sends it
    ASSERT_TRUE(waitForNew(dcElementWritten, 0));

    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].address, addressOf("config.engine.cylCount"));
    EXPECT_EQ(w[0].data, Bytes{4});
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{4});
    EXPECT_EQ(newMessages(), (std::vector<Message>{{dcElementWritten, ptr(&live.config.engine.cylCount)},
                                                   {dcElementWritten, 0}}));
    live.lock();
    EXPECT_EQ(live.config.engine.cylCount.getWriteRequest(), 0);
    live.unlock();
    // Written, not read back.
    EXPECT_TRUE(reads().empty());
}

TEST_P(IdleLoopByVersion, AMultiByteEditReachesTheControllerInItsByteOrder) {
    connected(GetParam());
    daemon->setWriteThreshold(1);
    edit([](cDevTarvos& t) { *t.passport.mileage.value() = 0x1234; });
    ASSERT_TRUE(waitForNew(dcElementWritten, 0));
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].address, addressOf("passport.mileage"));
    EXPECT_EQ(w[0].data, GetParam() == eMaVersion::V0 ? (Bytes{0x34, 0x12}) : (Bytes{0x12, 0x34}));
    EXPECT_EQ(controllerValue("passport.mileage"), liveValue("passport.mileage"));
}

INSTANTIATE_TEST_SUITE_P(Versions, IdleLoopByVersion, ::testing::Values(eMaVersion::V0, eMaVersion::V1),
                         [](const auto& info) { return std::string(versionName(info.param)); });

TEST_F(IdleLoop, AWriteRequestSendsAValueEqualToTheControllers) {
    connected(eMaVersion::V0);
    daemon->setWriteThreshold(1);
    edit([](cDevTarvos& t) { t.passport.setWriteRequest(2); });
    ASSERT_TRUE(waitForNew(dcElementWritten, 0));
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].address, addressOf("passport"));
    // V0 carries values little-endian, as this host holds them.
    EXPECT_EQ(w[0].data, liveValue("passport"));
    EXPECT_EQ(w[0].data, controllerValue("passport"));
    EXPECT_EQ(newMessages().front(), (Message{dcElementWritten, ptr(&live.passport)}));
}

TEST_F(IdleLoop, DisplayMarkedForReadingTravelsAsOneBlock) {
    connected();
    edit([](cDevTarvos& t) { t.display.setReadRequest(1); });
    ASSERT_TRUE(waitForNew(dcElementRead, 0));
    const auto r = reads();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, addressOf("display"));
    EXPECT_EQ(newMessages(), (std::vector<Message>{{dcElementRead, ptr(&live.display)}, {dcElementRead, 0}}));
    EXPECT_EQ(liveValue("display"), controllerValue("display"));
}

// A command changed the controller's settings behind the tree (its factory
// settings): asked to, the idle loop reads every setting again, each branch
// the initial read reads, and reports once they are in the tree. A daemon
// whose thread has ended reads nothing.
TEST_F(IdleLoop, SettingsAskedToBeReadAgainReplaceWhatTheTreeHeld) {
    connected();
    daemon->setWriteThreshold(1);
    emu->set("config.engine.displacement", 1600);
    emu->set("calib.autoCalib.k", 1000);
    emu->set("passport.mileage", 7);
    ASSERT_NE(liveValue("config.engine.displacement"), controllerValue("config.engine.displacement"));
    EXPECT_EQ(countNew(dcSettingsRead, 0), 0);

    EXPECT_EQ(daemon->readSettingsAgain(), errOk);
    ASSERT_TRUE(waitForNew(dcSettingsRead, 0));
    for (const char* path : {"config", "calib", "passport"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(liveValue(path), controllerValue(path));
    }
    EXPECT_TRUE(writes().empty()) << trafficDump(*emu);
    const auto r = reads();
    for (const char* branch : {"config.engine", "calib.userMap", "passport"}) {
        EXPECT_TRUE(std::any_of(r.begin(), r.end(), [&](const sTransaction& t) { return t.address == addressOf(branch); }))
            << branch << "\n" << trafficDump(*emu);
    }
    // One read, one report: the next phase reads only what it is asked.
    const int displayReads = countNew(dcElementRead, ptr(&live.display));
    edit([](cDevTarvos& t) { t.display.setReadRequest(1); });
    ASSERT_TRUE(waitForNew(dcElementRead, ptr(&live.display), displayReads + 1));
    EXPECT_EQ(countNew(dcSettingsRead, 0), 1);

    daemon->requestStop();
    const auto t0 = Clock::now();
    while (!daemon->isFinished() && msSince(t0) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(daemon->isFinished());
    EXPECT_EQ(daemon->readSettingsAgain(), errBadArgument);
}

namespace {

// How the line cuts a settings read short, two reads into it.
struct SettingsReadCut {
    const char* name;
    void (*cut)(cControllerEmulator&);
    bool threadEnds;   // the line is gone for good: the thread ends
};

class SettingsReadCutShort : public IdleLoop, public ::testing::WithParamInterface<SettingsReadCut> {};

}  // namespace

// A settings read the line cuts short is not in the tree: the daemon never
// says it is, whether the pass then starts again (a request lost, and the
// controller read anew by the next pass's initial read) or the thread ends
// (the line closed). The windows wait for the next initial read instead.
TEST_P(SettingsReadCutShort, IsNeverReportedRead) {
    connected();
    // Two reads of the settings go through, the third is cut.
    emu->injectDelay(0);
    emu->injectDelay(0);
    GetParam().cut(*emu);
    ASSERT_EQ(daemon->readSettingsAgain(), errOk);
    if (GetParam().threadEnds) {
        ASSERT_TRUE(waitForFinished(10000)) << trafficDump(*emu);
    } else {
        // The next pass has read the controller again.
        ASSERT_TRUE(waitForNew(dcInitialReadDone, 0)) << trafficDump(*emu);
    }
    // The cut fell inside the settings read, not on a keep-alive.
    const auto tx = transactions();
    const auto cut = std::find_if(tx.begin(), tx.end(), [](const sTransaction& t) { return !t.answered(); });
    ASSERT_NE(cut, tx.end()) << trafficDump(*emu);
    EXPECT_TRUE(cut->isRead()) << trafficDump(*emu);
    EXPECT_NE(cut->address, "5.3.0") << trafficDump(*emu);
    EXPECT_GE(std::count_if(tx.begin(), cut, [](const sTransaction& t) { return t.isRead() && t.address != "5.3.0"; }),
              2)
        << trafficDump(*emu);
    EXPECT_EQ(countNew(dcSettingsRead, 0), 0) << ::testing::PrintToString(newMessages());
    EXPECT_EQ(daemon->isReady(), !GetParam().threadEnds);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SettingsReadCutShort,
    ::testing::Values(SettingsReadCut{"RequestLost", [](cControllerEmulator& e) { e.injectDrop(1); }, false},
                      SettingsReadCut{"LineClosed", [](cControllerEmulator& e) { e.injectCloseLine(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdleLoop, HigherReadRequestsGoFirstEqualOnesInTreeOrder) {
    connected();
    edit([](cDevTarvos& t) {
        t.passport.mileage.setReadRequest(1);
        t.config.engine.cylCount.setReadRequest(1);
        t.controller.buzzer.setReadRequest(5);
    });
    ASSERT_TRUE(waitForNew(dcElementRead, 0));
    const auto r = reads();
    std::vector<std::string> addresses;
    for (const auto& t : r) addresses.push_back(t.address);
    EXPECT_EQ(addresses, (std::vector<std::string>{addressOf("controller.buzzer"), addressOf("config.engine.cylCount"),
                                                   addressOf("passport.mileage")}));
    EXPECT_EQ(newMessages(), (std::vector<Message>{{dcElementRead, ptr(&live.controller.buzzer)},
                                                   {dcElementRead, ptr(&live.config.engine.cylCount)},
                                                   {dcElementRead, ptr(&live.passport.mileage)},
                                                   {dcElementRead, 0}}));
}

TEST_F(IdleLoop, AWakeUpWithNothingPendingPostsNothing) {
    connected();
    for (int i = 0; i < 5; ++i) {
        edit([](cDevTarvos&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(newMessages().empty());
    EXPECT_TRUE(reads().empty());
    EXPECT_TRUE(writes().empty());
}

namespace {

// Edits made while the read of the same node is on the line.
struct InFlightEdit {
    const char* name;
    bool setRequest;   // the window also marks the node for writing
};

class EditDuringRead : public IdleLoop, public ::testing::WithParamInterface<InFlightEdit> {};

}  // namespace

TEST_P(EditDuringRead, KeepsTheEditAndWritesItNext) {
    connected();
    daemon->setWriteThreshold(1);
    emu->injectDelay(kInFlightMs);
    edit([](cDevTarvos& t) { t.config.engine.cylCount.setReadRequest(1); });
    ASSERT_TRUE(emu->waitForRequests(1, 2000));
    edit([](cDevTarvos& t) {
        *t.config.engine.cylCount.value() = 3;
        if (GetParam().setRequest) t.config.engine.cylCount.setWriteRequest(2);
    });
    ASSERT_TRUE(waitForNew(dcElementWritten, 0));

    // The read landed (with its notification) but did not replace the edit.
    EXPECT_EQ(countNew(dcElementRead, ptr(&live.config.engine.cylCount)), 1);
    EXPECT_EQ(liveValue("config.engine.cylCount"), Bytes{3});
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].data, Bytes{3});
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{3});
}

INSTANTIATE_TEST_SUITE_P(Kinds, EditDuringRead,
                         ::testing::Values(InFlightEdit{"ValueOnly", false}, InFlightEdit{"WithWriteRequest", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An edit made while a write is on the line, after the write phase collected
// its requests, with a read of its node asked for meanwhile (a window that
// starts a run on each display report): the read that follows the write must
// not take it for an untouched value.
TEST_F(IdleLoop, AnEditMadeDuringAWriteOutlivesTheReadThatFollowsAndGoesOutNext) {
    connected();
    daemon->setWriteThreshold(1);
    emu->injectDelay(kInFlightMs);
    edit([](cDevTarvos& t) { *t.config.engine.engineType.value() = 3; });
    ASSERT_TRUE(emu->waitForRequests(1, 2000));
    edit([](cDevTarvos& t) {
        *t.config.engine.cylCount.value() = 3;
        t.config.engine.setReadRequest(1);
    });
    ASSERT_TRUE(waitForNew(dcElementRead, ptr(&live.config.engine)));
    EXPECT_EQ(liveValue("config.engine.cylCount"), Bytes{3});
    ASSERT_TRUE(waitForNew(dcElementWritten, ptr(&live.config.engine.cylCount)));
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{3});
    EXPECT_EQ(controllerValue("config.engine.engineType"), Bytes{3});
}

TEST_F(IdleLoop, LeavesOfABlockThatNobodyTouchedAreStillLoaded) {
    connected();
    daemon->setWriteThreshold(1);
    // The controller's engine changes; the window edits one leaf of it while
    // the block read is on the line.
    emu->withMemory([](cEmulatedMemory& m) {
        auto& tm = static_cast<cTreeEmulatedMemory&>(m);
        tm.loadTree();
        auto& t = static_cast<cDevTarvos&>(tm.tree());
        *t.config.engine.cylCount.value() = 8;
        *t.config.engine.engineType.value() = 2;
        tm.storeTree();
    });
    emu->injectDelay(kInFlightMs);
    edit([](cDevTarvos& t) { t.config.engine.setReadRequest(1); });
    ASSERT_TRUE(emu->waitForRequests(1, 2000));
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 5; });
    ASSERT_TRUE(waitForNew(dcElementWritten, 0));
    EXPECT_EQ(countNew(dcElementRead, ptr(&live.config.engine)), 1);
    EXPECT_EQ(liveValue("config.engine.engineType"), Bytes{2});
    EXPECT_EQ(liveValue("config.engine.cylCount"), Bytes{5});
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{5});
}

// Between changes and keep-alives the thread sleeps: a wake-up per reply
// byte and per wait, not a look every few milliseconds.
TEST_F(IdleLoop, AnIdleDaemonSleepsUntilAChangeOrTheKeepAlive) {
    connected();
    const long before = threadWakeUps(daemon->threadId());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long wakeUps = threadWakeUps(daemon->threadId()) - before;
    EXPECT_LE(wakeUps, 40) << "at most two keep-alives, each a request and a 13-byte reply";
    EXPECT_TRUE(daemon->isReady());
}

TEST_F(IdleLoop, KeepAlivePingsAnIdleLineOncePerIntervalAndNeverABusyOne) {
    connected();
    auto pings = [&] {
        const auto tx = transactions();
        return std::count_if(tx.begin(), tx.end(), [](const sTransaction& t) { return t.address == "5.3.0"; });
    };

    // The live view marks display every 100 ms: the line is never idle. A
    // loaded machine makes fewer marks in the time, and may fold two into
    // one read.
    const auto t0 = Clock::now();
    std::size_t marks = 0;
    while (msSince(t0) < 1300) {
        edit([](cDevTarvos& t) { t.display.setReadRequest(1); });
        ++marks;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pings(), 0);
    EXPECT_GE(reads().size(), marks / 2) << marks << " marks";

    // Left alone: one ping per interval, not one per idle wake-up.
    emu->clearRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(cDevDaemon::keepAliveIntervalMs + 600));
    const auto n = pings();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 2);
    EXPECT_TRUE(daemon->isReady());
}
