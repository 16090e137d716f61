// The live tick: its pace, its marks, isLive, and its stop.

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_daemon_on_port.h"
#include "scoped_live_tick.h"
#include "app/core/App_direct_vis_daemon.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "thread_wake_ups.h"
#include "vis_daemon_fixture.h"

using namespace vis_test;

namespace {

class LiveDaemonTest : public VisDaemonFixture {
protected:
    void TearDown() override {
        VisDaemonFixture::TearDown();
        if (emu) emu->stop();
    }

    void startLive(std::vector<WindowHandle> windows = {}) {
        if (windows.empty()) windows.push_back(window.handle());
        startVisDaemon(new cDirectVisDaemon, windows);
    }

    // A device daemon for an emulated controller, built as the main window
    // builds one, in gDevDaemon. Its rpm counts up on every tick of the emulator's clock.
    void connect() {
        emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
        emu->setScript("display.rpm", scriptCounting());
        ASSERT_EQ(emu->start(), errOk);
        gDevDaemon = newDeviceDaemonOnPort(tree, emu->portName());
        ASSERT_NE(gDevDaemon, nullptr);
        gDevDaemon->addSlot(new cSimpleSignalSlot(devWindow.handle()));
        gDevDaemon->setMessageId(devDaemonMessageId);
        ASSERT_EQ(gDevDaemon->resume(), errOk);
    }

    bool waitForDevCode(int code, int timeoutMs) {
        const auto t0 = Clock::now();
        for (;;) {
            for (const auto& m : devWindow.messages()) {
                if (m.code == code) return true;
            }
            if (msSince(t0) > timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    unsigned short liveRpm() {
        tree.lock();
        const unsigned short v = *tree.display.rpm.constValue();
        tree.unlock();
        return v;
    }

    RecordingWindow devWindow;
    std::unique_ptr<cControllerEmulator> emu;
};

}  // namespace

// Counted over a window of 1.5 s: one tick after every nine 10 ms sleeps,
// so at most 16; a slow machine may stretch the sleeps, hence the low floor.
TEST_F(LiveDaemonTest, ReportsLiveDataAboutEveryHundredMilliseconds) {
    const auto t0 = Clock::now();
    startLive();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int ticks = count(dcLiveData);
    const long long elapsed = msSince(t0);
    EXPECT_GE(ticks, 5) << "in " << elapsed << " ms";
    EXPECT_LE(ticks, elapsed / 90 + 1) << "in " << elapsed << " ms";
    const auto c = codes();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front(), dcStarted);
}

// A shortened tick (for tests that run a whole calibration over the line)
// holds for the next daemon and goes back to 100 ms on 0. Counted over 1 s:
// never more ticks than 9 ms sleeps allow, and more than the default's.
TEST_F(LiveDaemonTest, TickLengthCanBeShortenedAndPutBack) {
    EXPECT_EQ(cDirectVisDaemon::tickMs(), 100);
    int ticks = 0;
    long long elapsed = 0;
    {
        cScopedLiveTick shorter(10);
        EXPECT_EQ(cDirectVisDaemon::tickMs(), 10);
        const auto t0 = Clock::now();
        startLive();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ticks = count(dcLiveData);
        elapsed = msSince(t0);
        stopVisDaemon();
    }
    EXPECT_EQ(cDirectVisDaemon::tickMs(), 100);
    cDirectVisDaemon::setTickMs(-5);
    EXPECT_EQ(cDirectVisDaemon::tickMs(), 100);
    EXPECT_GT(ticks, elapsed / 90 + 1) << "in " << elapsed << " ms";
    EXPECT_LE(ticks, elapsed / 9 + 1) << "in " << elapsed << " ms";
}

// The nine sleeps between two ticks wake the thread once: about two
// wake-ups per tick (the sleep and the tree's lock at most), not ten.
TEST_F(LiveDaemonTest, SleepsFromTickToTick) {
    startLive();
    ASSERT_TRUE(waitForCode(dcLiveData, 1));
    const long before = threadWakeUps(gVisDaemon->threadId());
    const int ticksBefore = count(dcLiveData);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long wakeUps = threadWakeUps(gVisDaemon->threadId()) - before;
    const int ticks = count(dcLiveData) - ticksBefore;
    EXPECT_GE(ticks, 5);
    EXPECT_LE(wakeUps, 2 * ticks + 4) << ticks << " ticks";
}

// Each tick marks the display branch and the four counters for reading with
// priority 1 and wakes the device daemon; absent nodes keep their mark, but
// only present ones are collected.
TEST_F(LiveDaemonTest, MarksTheLiveNodesAndWakesTheDeviceDaemon) {
    struct Case {
        const char* what;
        unsigned version;   // 0: none applied, every node present
        std::vector<cElement*> collected;
    };
    auto& gl = tree.config.gasLevelSensor;
    auto& adv = tree.calib.advanced;
    const Case cases[] = {
        // Collected in the tree's order: config, calib, display.
        {"all present", 0, {&gl.rawGasLevel, &gl.litersCntr, &adv.counter1, &adv.counter2, &tree.display}},
        {"1220000", 1220000, {&gl.rawGasLevel, &gl.litersCntr, &adv.counter1, &adv.counter2, &tree.display}},
        {"1101336", 1101336, {&gl.rawGasLevel, &tree.display}},
        {"1100000", 1100000, {&tree.display}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.lock();
        if (c.version) tree.setVersion(c.version);
        tree.setReadRequest(0);
        tree.setWriteRequest(0);
        for (cElement* n : std::vector<cElement*>{&gl.rawGasLevel, &gl.litersCntr, &adv.counter1, &adv.counter2}) {
            n->setReadRequest(0);   // absent ones too
        }
        tree.unlock();
        tree.changeEvent()->reset();
        const int before = count(dcLiveData);
        startLive();
        ASSERT_TRUE(waitForCode(dcLiveData, before + 1));
        // The change event is set by the tick's unlockAndNotify.
        EXPECT_EQ(tree.changeEvent()->wait(1000), errOk);
        stopVisDaemon();

        tree.lock();
        cElementList reads;
        tree.collectReadRequests(reads);
        cElementList writes;
        tree.collectWriteRequests(writes);
        EXPECT_EQ(reads, c.collected);
        EXPECT_TRUE(writes.empty());
        cElementList leaves;
        tree.display.getLeaves(leaves);
        for (cElement* leaf : leaves) EXPECT_EQ(leaf->getReadRequest(), 1) << leaf->getPath();
        for (cElement* n : std::vector<cElement*>{&gl.rawGasLevel, &gl.litersCntr, &adv.counter1, &adv.counter2}) {
            EXPECT_EQ(n->getReadRequest(), 1) << n->getPath();
        }
        EXPECT_EQ(tree.config.engine.cylCount.getReadRequest(), 0);
        tree.unlock();
    }
}

TEST_F(LiveDaemonTest, ReportsWithoutALiveTree) {
    gDevice = nullptr;
    startLive();
    EXPECT_TRUE(waitForCode(dcLiveData, 2));
}

// A stop is honoured within a 10 ms pass: the grace is not used up, and the
// windows get dcFinished with 0 last.
TEST_F(LiveDaemonTest, StopsWithinTheGrace) {
    startLive();
    ASSERT_TRUE(waitForCode(dcLiveData, 2));
    const auto t0 = Clock::now();
    EXPECT_EQ(gVisDaemon->stop(visDaemonStopGraceMs, threadAbortedExitCode), errOk);
    EXPECT_LT(msSince(t0), visDaemonStopGraceMs);
    EXPECT_EQ(gVisDaemon->exitCode(), 0);
    stopVisDaemon();
    EXPECT_EQ(gVisDaemon, nullptr);
    const auto c = codes();
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c.front(), dcStarted);
    EXPECT_EQ(c.back(), dcFinished);
    for (std::size_t i = 1; i + 1 < c.size(); ++i) EXPECT_EQ(c[i], dcLiveData);
}

TEST_F(LiveDaemonTest, NotResumedDoesNotTickAndDeletesAtOnce) {
    auto* d = new cDirectVisDaemon;
    d->addSlot(new cSimpleSignalSlot(window.handle()));
    d->setMessageId(visDaemonMessageId);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto t0 = Clock::now();
    delete d;
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_TRUE(window.messages().empty());
}

// startVisDaemon registers the windows in order; a new daemon replaces the
// one held, which is stopped first; stopVisDaemon clears the pointer.
TEST_F(LiveDaemonTest, StartAndStopThroughTheGlobal) {
    RecordingWindow second, third;
    startLive({window.handle(), second.handle()});
    cVisDaemon* first = gVisDaemon;
    ASSERT_TRUE(waitForCode(dcLiveData, 1));
    ASSERT_TRUE(second.waitFor(2));
    EXPECT_EQ(second.messages()[0].message, WM_VIS_DAEMON);

    startVisDaemon(new cDirectVisDaemon, {third.handle()});
    EXPECT_NE(gVisDaemon, first);
    EXPECT_EQ(codes().back(), dcFinished);
    EXPECT_EQ(codes(second).back(), dcFinished);
    ASSERT_TRUE(third.waitFor(2));

    stopVisDaemon();
    EXPECT_EQ(gVisDaemon, nullptr);
    EXPECT_EQ(codes(third).back(), dcFinished);
    stopVisDaemon();   // nothing held: nothing happens
}

// isLive answers the device daemon's readiness: false without one and during
// its connection pass, true from its initial read on, false again once its
// thread has ended. Meanwhile the ticks' marks bring the controller's changing
// live values into the tree.
TEST_F(LiveDaemonTest, IsLiveFollowsTheDeviceDaemon) {
    startLive();
    EXPECT_FALSE(gVisDaemon->isLive());

    connect();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(gVisDaemon->isLive());
    ASSERT_TRUE(waitForDevCode(dcInitialReadDone, 20000));
    EXPECT_TRUE(gVisDaemon->isLive());

    const unsigned short first = liveRpm();
    const auto t0 = Clock::now();
    while (liveRpm() == first && msSince(t0) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(liveRpm(), first) << "the live values did not move";
    EXPECT_TRUE(gVisDaemon->isLive());

    EXPECT_EQ(gDevDaemon->stop(200, threadAbortedExitCode), errOk);
    EXPECT_FALSE(gVisDaemon->isLive());   // ended, not yet deleted
    delete gDevDaemon;
    gDevDaemon = nullptr;
    EXPECT_FALSE(gVisDaemon->isLive());
    EXPECT_GT(count(dcLiveData), 0);
}
