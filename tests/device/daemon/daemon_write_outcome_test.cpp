// What becomes of a write beyond "written": the controller's refusal is
// reported with its node and costs nothing else, and edits a window takes
// back after a new pass began never reach the controller.

#include <algorithm>
#include <cstring>

#include "comm/Cm_data_buf.h"
#include "comm/Cm_link_hdlc.h"
#include "controller_emulator_reactions.h"
#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

// A reply frame with this payload, as the line carries it.
Bytes replyFrame(const Bytes& payload) {
    cDataBuf body(static_cast<unsigned>(payload.size()));
    for (std::size_t i = 0; i < payload.size(); ++i) body.at(static_cast<int>(i)) = payload[i];
    cDataBuf frame;
    cHdlc::buildFrame(frame, body);
    return Bytes(frame.data(), frame.data() + frame.size());
}

class WriteOutcome : public DaemonFixture {
protected:
    // A new daemon on a new controller; the window keeps the reports of
    // those before.
    void connected() {
        const int reads = count(dcInitialReadDone, 0);
        connect(eMaVersion::V1, 1220000, fillDistinct);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, reads + 1));
        daemon->setWriteThreshold(1);
        ASSERT_TRUE(emu->waitUntilIdle(1000));
        emu->clearRequests();
    }

    // The index of the first message with this code (and value) from `from`
    // on, or -1.
    int indexOf(int code, std::optional<std::intptr_t> value = std::nullopt, int from = 0) const {
        const auto all = messages();
        for (int i = from; i < static_cast<int>(all.size()); ++i) {
            if (all[i].code == code && (!value || all[i].value == *value)) return i;
        }
        return -1;
    }

    // Takes back unsent edits of the node as a cut-off window does, under the
    // tree's lock.
    void withdraw(cElement& node) {
        ASSERT_EQ(live.lock(), errOk);
        daemon->withdrawUnsentEdits({&node});
        live.unlock();
    }
};

}  // namespace

// A refusal costs nothing else: it is reported with its node, the tree shows
// the controller's value again, the other writes of the same phase reach the
// controller, and no new pass begins (the line works).
TEST_F(WriteOutcome, ARefusedWriteIsReportedTheRestOfThePhaseIsWrittenAndNoPassBegins) {
    connected();
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("calib.autoCalib.kB");
    const Bytes kBBefore = controllerValue("calib.autoCalib.kB");
    const int passes = count(dcIdentifying);
    edit([](cDevTarvos& t) {
        *t.calib.autoCalib.kB.value() = 1234;
        t.calib.autoCalib.kB.setWriteRequest(1);
        *t.config.engine.cylCount.value() = 3;
    });
    ASSERT_TRUE(waitForMessage(dcElementRefused, ptr(&live.calib.autoCalib.kB)));
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.config.engine.cylCount))) << trafficDump(*emu);
    ASSERT_TRUE(emu->waitUntilIdle(1000));

    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{3});
    EXPECT_EQ(liveValue("config.engine.cylCount"), Bytes{3});
    EXPECT_EQ(controllerValue("calib.autoCalib.kB"), kBBefore);
    EXPECT_EQ(liveValue("calib.autoCalib.kB"), kBBefore);
    EXPECT_EQ(count(dcElementWritten, ptr(&live.calib.autoCalib.kB)), 0);
    EXPECT_EQ(count(dcElementRefused), 1);
    EXPECT_EQ(count(dcIdentifying), passes);
    // The refused value is not sent again by itself: another wake-up writes
    // nothing of it.
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 4; });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.config.engine.cylCount), 2));
    ASSERT_TRUE(emu->waitUntilIdle(1000));
    EXPECT_EQ(writesTo(*emu, "calib.autoCalib.kB").size(), 1u) << trafficDump(*emu);
    EXPECT_EQ(count(dcIdentifying), passes);
}

// A branch sent whole and refused because of one leaf goes again leaf by
// leaf: every other leaf reaches the controller, and only the one it will not
// take is reported refused.
TEST_F(WriteOutcome, ARefusedBranchIsWrittenLeafByLeafAndOnlyTheRefusedLeafDropsOut) {
    connected();
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("calib.autoCalib.kB");
    const Bytes kBBefore = controllerValue("calib.autoCalib.kB");
    edit([](cDevTarvos& t) {
        *t.calib.autoCalib.k.value() = 1111;
        *t.calib.autoCalib.kB.value() = 2222;
        *t.calib.autoCalib.bMax.value() = 3333;
        t.calib.autoCalib.setWriteRequest(1);
    });
    ASSERT_TRUE(waitForMessage(dcElementRefused, ptr(&live.calib.autoCalib.kB)))
        << ::testing::PrintToString(messages()) << trafficDump(*emu);
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.calib.autoCalib.bMax)));
    ASSERT_TRUE(emu->waitUntilIdle(1000));

    const auto asU16 = [](std::uint16_t v) {
        Bytes b(2);
        std::memcpy(b.data(), &v, 2);
        return b;
    };
    EXPECT_EQ(liveValue("calib.autoCalib.k"), asU16(1111));
    EXPECT_EQ(controllerValue("calib.autoCalib.k"), liveValue("calib.autoCalib.k"));
    EXPECT_EQ(controllerValue("calib.autoCalib.bMax"), liveValue("calib.autoCalib.bMax"));
    EXPECT_EQ(liveValue("calib.autoCalib.bMax"), asU16(3333));
    EXPECT_EQ(controllerValue("calib.autoCalib.kB"), kBBefore);
    EXPECT_EQ(liveValue("calib.autoCalib.kB"), kBBefore);
    EXPECT_EQ(count(dcElementRefused), 1);
    EXPECT_EQ(count(dcElementRefused, ptr(&live.calib.autoCalib)), 0);
    EXPECT_EQ(count(dcElementWritten, ptr(&live.calib.autoCalib.k)), 1);
}

// A controller that holds another speed code and refuses the new one: the
// pass goes on at the speed the line works at and reads the tree, once.
TEST_F(WriteOutcome, AControllerThatRefusesTheSpeedCodeIsReadAtTheSpeedThatWorks) {
    startController(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        fillDistinct(t);
        *t.controller.sciBaudrate.value() = 4;
    });
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("controller.sciBaudrate");
    startDaemon(true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 10000)) << ::testing::PrintToString(messages());
    EXPECT_EQ(count(dcIdentifying), 1);
    EXPECT_EQ(count(dcElementRefused, ptr(&live.controller.sciBaudrate)), 1);
    EXPECT_EQ(count(dcBaudRateChanged), 0);
    EXPECT_EQ(controllerValue("controller.sciBaudrate"), Bytes{4});
    EXPECT_EQ(liveValue("controller.sciBaudrate"), Bytes{4});
    EXPECT_EQ(liveValue("config.engine.cylCount"), Bytes{6});
    EXPECT_TRUE(daemon->isReady());
}

// Only the controller's refusal names a node: any other answer it cannot
// use, or none, starts the new pass without that report.
TEST_F(WriteOutcome, OtherFailuresOfAWriteNameNoNode) {
    const struct {
        const char* name;
        std::function<void(cControllerEmulator&)> fault;
    } cases[] = {
        {"an unknown answer", [](cControllerEmulator& e) { e.injectReplacedReply(replyFrame({0x42})); }},
        {"a corrupt frame", [](cControllerEmulator& e) { e.injectCorruptCrc(); }},
        {"no answer", [](cControllerEmulator& e) { e.injectSilence(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connected();
        if (HasFatalFailure()) return;
        const int passes = count(dcIdentifying);
        c.fault(*emu);
        edit([](cDevTarvos& t) { t.config.engine.cylCount.setWriteRequest(1); });
        ASSERT_TRUE(waitForMessage(dcIdentifying, std::nullopt, passes + 1, 10000)) << trafficDump(*emu);
        EXPECT_EQ(count(dcElementRefused), 0);
        stopDaemon();
        emu->stop();
    }
}

// A window that hears of a new pass late takes back what its run changed
// without a request: the value goes back to what the controller holds, and
// nothing of it is written.
TEST_F(WriteOutcome, AWithdrawnEditGoesBackToTheControllersValueUnwritten) {
    connected();
    if (HasFatalFailure()) return;
    const Bytes kBefore = controllerValue("calib.autoCalib.k");
    edit([](cDevTarvos& t) { *t.calib.autoCalib.k.value() = 1300; }, false);
    withdraw(live.calib.autoCalib);
    if (HasFatalFailure()) return;
    // Another edit wakes the daemon: a write phase with both in the tree.
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 3; });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.config.engine.cylCount)));
    ASSERT_TRUE(emu->waitUntilIdle(1000));
    EXPECT_EQ(liveValue("calib.autoCalib.k"), kBefore);
    EXPECT_EQ(controllerValue("calib.autoCalib.k"), kBefore);
    EXPECT_TRUE(writesTo(*emu, "calib.autoCalib.k").empty()) << trafficDump(*emu);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{3});
}

// A value set after the withdrawal (the write-back) is its own: kept and
// written, whether with a request or found by its difference.
TEST_F(WriteOutcome, AValueSetAfterTheWithdrawalIsWritten) {
    for (const bool request : {true, false}) {
        SCOPED_TRACE(request ? "with a request" : "without a request");
        connected();
        if (HasFatalFailure()) return;
        edit([](cDevTarvos& t) { *t.calib.autoCalib.k.value() = 1300; }, false);
        withdraw(live.calib.autoCalib);
        if (HasFatalFailure()) return;
        const int written = count(dcElementWritten, ptr(&live.calib.autoCalib.k));
        edit([request](cDevTarvos& t) {
            *t.calib.autoCalib.k.value() = 1111;
            if (request) t.calib.autoCalib.k.setWriteRequest(1);
        });
        ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.calib.autoCalib.k), written + 1));
        ASSERT_TRUE(emu->waitUntilIdle(1000));
        live.lock();
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 1111);
        live.unlock();
        EXPECT_EQ(controllerValue("calib.autoCalib.k"), liveValue("calib.autoCalib.k"));
        stopDaemon();
        emu->stop();
    }
}

// Withdrawn while the initial read is on the line: whether the read took the
// node before or after the edit, the tree holds the controller's value by
// the first phase after the read, and nothing of the edit is written.
TEST_F(WriteOutcome, AnEditWithdrawnDuringTheInitialReadLeavesTheControllersValue) {
    startController(eMaVersion::V1, 1220000, fillDistinct);
    if (HasFatalFailure()) return;
    const Bytes kController = controllerValue("calib.autoCalib.k");
    emu->injectDelay(30);
    startDaemon(true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForMessage(dcInitialReadStarted, 0, 1, 10000));
    ASSERT_TRUE(waitForMessage(dcElementRead, std::nullopt, 2, 10000));
    // The run's edit and the window's withdrawal, as a cut-off run leaves
    // them (the read may end between two holds of the lock).
    edit([this](cDevTarvos& t) {
        *t.calib.autoCalib.k.value() = 1300;
        daemon->withdrawUnsentEdits({&t.calib.autoCalib});
    }, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 30000));
    daemon->setWriteThreshold(1);
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 3; });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.config.engine.cylCount), 1, 10000));
    EXPECT_EQ(liveValue("calib.autoCalib.k"), kController);
    EXPECT_TRUE(writesTo(*emu, "calib.autoCalib.k").empty()) << trafficDump(*emu);
    EXPECT_EQ(controllerValue("calib.autoCalib.k"), kController);
}
