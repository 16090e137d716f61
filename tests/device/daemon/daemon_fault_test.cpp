// Faults on the line: silence, refusal, bad replies in the middle of the
// initial read, the line closing, and a stop while a read is on the line.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <span>

#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

// A controller that knows no address: every read is refused with 0x67.
class NoMemory : public cEmulatedMemory {
public:
    std::span<std::uint8_t> locate(const cMibAddress&) override { return {}; }
};

// Requests answered normally before a fault: the version read, the speed
// code, and a few blocks of the initial read.
constexpr int kAnsweredBeforeFault = 2 + 5;

void answerNormally(cControllerEmulator& emu, int requests) {
    for (int i = 0; i < requests; ++i) emu.injectDelay(0);
}

}  // namespace

namespace {

class Unanswered : public DaemonFixture, public ::testing::WithParamInterface<eMaVersion> {};

}  // namespace

TEST_P(Unanswered, ASilentControllerGetsThreeIdentificationsThenConnectFails) {
    startController(GetParam(), 1220000);
    emu->injectSilence(1000);
    replyWaitMs = programReplyWaitMs;
    startDaemon(GetParam() == eMaVersion::V1);
    ASSERT_TRUE(waitForFinished());
    const auto elapsed = msSince(started_);

    EXPECT_EQ(messages(), (std::vector<Message>{{dcStarted, 0},
                                                {dcIdentifying, 0},
                                                {dcIdentifying, 0},
                                                {dcIdentifying, 0},
                                                {dcConnectFailed, 0},
                                                {dcFinished, 3}}));
    // One reply time-out (about 200 ms) per attempt.
    EXPECT_GE(elapsed, 450);
    EXPECT_LT(elapsed, 3000);
    const auto tx = transactions();
    ASSERT_EQ(tx.size(), 3u);
    for (const auto& t : tx) EXPECT_EQ(t.address, "5.3.0");
    EXPECT_FALSE(daemon->isReady());
}

TEST_P(Unanswered, ARefusedIdentificationEndsAtOnce) {
    emu = std::make_unique<cControllerEmulator>(std::make_unique<NoMemory>(), GetParam(), 1220000);
    ASSERT_EQ(emu->start(), errOk);
    startDaemon(GetParam() == eMaVersion::V1);
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(messages(), (std::vector<Message>{{dcStarted, 0},
                                                {dcIdentifying, 0},
                                                {dcConnectFailed, errRefused},
                                                {dcFinished, 3}}));
    EXPECT_EQ(transactions().size(), 1u);
    EXPECT_FALSE(daemon->isReady());
}

INSTANTIATE_TEST_SUITE_P(Versions, Unanswered, ::testing::Values(eMaVersion::V0, eMaVersion::V1),
                         [](const auto& info) { return std::string(versionName(info.param)); });

namespace {

struct BadReply {
    const char* name;
    sEmulatorFault fault;
};

class BadReplyInInitialRead : public DaemonFixture, public ::testing::WithParamInterface<BadReply> {};

}  // namespace

TEST_P(BadReplyInInitialRead, StartsANewPassThatReadsEverythingAgain) {
    startController(eMaVersion::V0, 1220000, fillDistinct);
    answerNormally(*emu, kAnsweredBeforeFault);
    emu->inject(GetParam().fault);
    startDaemon(false);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));

    const auto m = messages();
    // The broken read ends its phase without an end notification.
    const auto done = std::find(m.begin(), m.end(), Message{dcInitialReadDone, errBadReply});
    ASSERT_NE(done, m.end());
    EXPECT_NE(*(done - 1), (Message{dcElementRead, 0}));
    EXPECT_EQ(std::count(m.begin(), done, Message{dcElementRead, 0}), 1);   // the speed code's
    EXPECT_EQ(std::count(m.begin(), done, Message{dcInitialReadStarted, 0}), 1);
    EXPECT_EQ(*(done + 1), (Message{dcIdentifying, 0}));
    // A loaded machine can make one identification of the new pass miss its
    // reply time; what matters is that the new pass reads everything again.
    EXPECT_GE(count(dcIdentifying), 2);
    EXPECT_EQ(count(dcInitialReadStarted), 2);

    EXPECT_TRUE(daemon->isReady());
    for (const char* path : {"config", "calib", "passport"}) EXPECT_EQ(liveValue(path), controllerValue(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Faults, BadReplyInInitialRead,
                         ::testing::Values(BadReply{"CorruptCrc", [] { sEmulatorFault f; f.kind = sEmulatorFault::CorruptCrc; return f; }()},
                                           BadReply{"CutOff", [] { sEmulatorFault f; f.kind = sEmulatorFault::CutOff; return f; }()},
                                           BadReply{"WrongEcho", [] { sEmulatorFault f; f.kind = sEmulatorFault::WrongEcho; return f; }()},
                                           BadReply{"PreviousReply", [] { sEmulatorFault f; f.kind = sEmulatorFault::PreviousReply; return f; }()}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A second window that asks the daemon whether it is ready as each
// notification arrives (on the daemon's thread, as a window would on its own).
class ReadinessProbe : public cWindowMessageSink {
public:
    ReadinessProbe() : handle_(registerWindowSink(this)) {}
    ~ReadinessProbe() override { unregisterWindowSink(handle_); }
    WindowHandle handle() const { return handle_; }
    void watch(cDevDaemon* daemon) { daemon_ = daemon; }

    bool deliver(const sPostedMessage& m) override {
        cDevDaemon* d = daemon_.load();
        const bool ready = d && d->isReady();
        std::lock_guard<std::mutex> g(mutex_);
        seen_.push_back({{m.code, m.value}, ready});
        return true;
    }

    std::vector<std::pair<Message, bool>> seen() const {
        std::lock_guard<std::mutex> g(mutex_);
        return seen_;
    }

private:
    WindowHandle handle_;
    std::atomic<cDevDaemon*> daemon_{nullptr};
    mutable std::mutex mutex_;
    std::vector<std::pair<Message, bool>> seen_;
};

}  // namespace

TEST_F(DaemonFixture, IsReadyOnlyFromTheEndOfAnInitialReadUntilTheNextIdentification) {
    startController(eMaVersion::V1, 1220000, fillDistinct);
    answerNormally(*emu, kAnsweredBeforeFault);
    emu->injectCorruptCrc();
    ReadinessProbe probe;
    startDaemon(true, 9600, nullptr, false);
    probe.watch(daemon);
    daemon->addSlot(new cSimpleSignalSlot(probe.handle()));
    resumeDaemon();
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
    EXPECT_TRUE(daemon->isReady());
    EXPECT_EQ(stopDaemonOnceItsThreadHasEnded(), errOk);

    // Two passes: the first ends in a bad reply (its initial read still ends
    // and counts), the second reads everything; after the stop nobody is served.
    const auto seen = probe.seen();
    ASSERT_FALSE(seen.empty());
    int initialReadsDone = 0;
    bool expectReady = false;
    for (const auto& [message, ready] : seen) {
        if (message.code == dcIdentifying || message.code == dcFinished) expectReady = false;
        if (message.code == dcInitialReadDone) {
            expectReady = true;
            ++initialReadsDone;
        }
        EXPECT_EQ(ready, expectReady) << message;
    }
    EXPECT_EQ(initialReadsDone, 2);
    EXPECT_EQ(seen.back(), (std::pair<Message, bool>{{dcFinished, 0}, false}));
}

TEST_F(DaemonFixture, TheLineClosingWhileIdleEndsTheThread) {
    connect(eMaVersion::V1, 1220000);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
    emu->closeLine();
    // The keep-alive finds out within its interval.
    ASSERT_TRUE(waitForFinished(cDevDaemon::keepAliveIntervalMs + 3000));
    EXPECT_NE(messages().back().value, 0);
    EXPECT_FALSE(daemon->isReady());
    const auto t0 = Clock::now();
    EXPECT_EQ(stopDaemon(), errOk);
    EXPECT_LT(msSince(t0), 1000);   // already ended: no grace is spent
}

TEST_F(DaemonFixture, TheLineClosingDuringTheInitialReadEndsTheThread) {
    startController(eMaVersion::V0, 1220000);
    answerNormally(*emu, kAnsweredBeforeFault);
    emu->injectCloseLine();
    startDaemon(false);
    ASSERT_TRUE(waitForFinished());
    EXPECT_NE(messages().back().value, 0);
    EXPECT_FALSE(daemon->isReady());
}

TEST_F(DaemonFixture, AStopWhileAReadIsOnTheLineEndsWithinTheGrace) {
    startController(eMaVersion::V1, 1220000);
    answerNormally(*emu, kAnsweredBeforeFault);
    emu->injectDelay(180);   // the next reply is late, but within the port's wait
    startDaemon(true);
    ASSERT_TRUE(emu->waitForRequests(kAnsweredBeforeFault + 1, 3000));

    const auto t0 = Clock::now();
    EXPECT_EQ(daemon->stop(200, -1), errOk);
    EXPECT_LT(msSince(t0), 150);
    EXPECT_EQ(daemon->exitCode(), 0);
    EXPECT_FALSE(daemon->isReady());
    // The read phase ends with its end notification, the initial read is
    // reported done, and the thread ends with 0.
    const auto m = messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(std::vector<Message>(m.end() - 3, m.end()),
              (std::vector<Message>{{dcElementRead, 0}, {dcInitialReadDone, 0}, {dcFinished, 0}}));
}

TEST_F(DaemonFixture, ANeverResumedDaemonIsDeletedWithoutReports) {
    startController(eMaVersion::V1, 1220000);
    startDaemon(true, 9600, nullptr, false);
    EXPECT_FALSE(daemon->isReady());
    delete daemon;
    daemon = nullptr;
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(transactions().empty());
}
