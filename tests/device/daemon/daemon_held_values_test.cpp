// What each controller was last seen to hold of the watched leaves, as the
// daemon records it beside the write ledger: the initial read, the writes the
// controller acknowledged, nothing for a refused write, a doubt for a write
// whose answer never came, kept per controller across passes.

#include "controller_emulator_reactions.h"
#include "daemon_fixture.h"
#include "device/Dd_held_values.h"

using namespace daemon_test;

namespace {

class HeldValues : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        ledger = std::make_unique<cWriteLedger>(cWriteLedger::tIsCommand{}, [this] {
            return cHeldValues::keyOf(*live.controller.serialNo.constValue(), *live.controller.softwareVer.constValue());
        });
        ledger->heldValues().watch({&live.calib.autoCalib.k, &live.calib.autoCalib.kB});
        writeLedger = ledger.get();
    }

    // The controller of distinct values on the line, its initial read in.
    void connected(unsigned serialNo) {
        const int reads = count(dcInitialReadDone, 0);
        connect(eMaVersion::V1, 1220000, [serialNo](cDevTarvos& t) {
            fillDistinct(t);
            *t.controller.serialNo.value() = serialNo;
        });
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, reads + 1));
        daemon->setWriteThreshold(1);
        ASSERT_TRUE(emu->waitUntilIdle(1000));
        emu->clearRequests();
    }

    std::optional<cHeldValues::sHeld> held(unsigned serialNo, const cElement& leaf) {
        return ledger->heldValues().heldBy(cHeldValues::keyOf(serialNo, 1220000), &leaf);
    }

    // k as the daemon's image holds it: in the live tree's byte order, under
    // its lock (the daemon works on it).
    std::vector<unsigned char> imageOfK(unsigned k) {
        cElement& leaf = live.calib.autoCalib.k;
        std::vector<unsigned char> bytes(leaf.getSize());
        EXPECT_EQ(live.lock(), errOk);
        const unsigned short was = *live.calib.autoCalib.k.value();
        *live.calib.autoCalib.k.value() = static_cast<unsigned short>(k);
        leaf.storeToImage(bytes.data());
        *live.calib.autoCalib.k.value() = was;
        live.unlock();
        return bytes;
    }

    void writeK(unsigned k) {
        edit([k](cDevTarvos& t) {
            *t.calib.autoCalib.k.value() = static_cast<unsigned short>(k);
            t.calib.autoCalib.k.setWriteRequest(1);
        });
    }

    std::unique_ptr<cWriteLedger> ledger;
};

}  // namespace

TEST_F(HeldValues, TheReadAndEveryAcknowledgedWriteAreWhatTheControllerHolds) {
    connected(4711);
    if (HasFatalFailure()) return;
    const unsigned readK = static_cast<unsigned>(emu->get("calib.autoCalib.k"));
    ASSERT_TRUE(held(4711, live.calib.autoCalib.k).has_value());
    EXPECT_EQ(held(4711, live.calib.autoCalib.k)->value, imageOfK(readK));
    EXPECT_FALSE(held(4711, live.calib.autoCalib.k)->unknown);
    // A leaf nobody watches is not recorded.
    EXPECT_FALSE(ledger->heldValues().heldBy(cHeldValues::keyOf(4711, 1220000), &live.calib.autoCalib.tau));

    writeK(1300);
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.calib.autoCalib.k))) << trafficDump(*emu);
    EXPECT_EQ(held(4711, live.calib.autoCalib.k)->value, imageOfK(1300));
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1300);

    // Refused: the controller keeps what it held, and so does the record.
    controllerReactions(*emu).refuseWritesTo("calib.autoCalib.k");
    writeK(1000);
    ASSERT_TRUE(waitForMessage(dcElementRefused, ptr(&live.calib.autoCalib.k))) << trafficDump(*emu);
    EXPECT_EQ(held(4711, live.calib.autoCalib.k)->value, imageOfK(1300));
    EXPECT_FALSE(held(4711, live.calib.autoCalib.k)->unknown);
}

// A write whose answer never came: the controller holds the old value or the
// new, until it is read again; another controller read meanwhile keeps a
// record of its own.
TEST_F(HeldValues, AWriteWithoutAnAnswerIsInDoubtUntilTheSameControllerIsReadAgain) {
    connected(4711);
    if (HasFatalFailure()) return;
    writeK(1300);
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.calib.autoCalib.k))) << trafficDump(*emu);
    const int passes = count(dcIdentifying);
    // The controller takes what it is sent and answers nothing.
    emu->injectSilence(1000000, true);
    writeK(1000);
    ASSERT_TRUE(waitForMessage(dcIdentifying, std::nullopt, passes + 1)) << trafficDump(*emu);
    const std::optional<cHeldValues::sHeld> doubt = held(4711, live.calib.autoCalib.k);
    ASSERT_TRUE(doubt.has_value());
    EXPECT_TRUE(doubt->unknown);
    EXPECT_EQ(doubt->value, imageOfK(1300));
    EXPECT_EQ(doubt->sent, imageOfK(1000));
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1000) << "the controller took it without a word";

    // Another controller on the line: its own record, the first one's doubt stays.
    stopDaemon();
    emu->stop();
    connected(4712);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(held(4711, live.calib.autoCalib.k)->unknown);
    EXPECT_FALSE(held(4712, live.calib.autoCalib.k)->unknown);

    // The first controller read again: what it holds is known.
    stopDaemon();
    emu->stop();
    connected(4711);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(held(4711, live.calib.autoCalib.k)->unknown);
}
