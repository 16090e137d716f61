// A run's write-back kept over a lost line goes to the same controller only,
// and counts as written only once the daemon has reported every node of it
// written; a line lost before that has it wait for the same controller again.

#include <gtest/gtest.h>

#include "calib/Calib_run_interruption.h"
#include "calib_form_tree.h"

namespace {

using eOutcome = cPendingWriteBack::eOutcome;

class PendingWriteBack : public ::testing::Test {
protected:
    PendingWriteBack() {
        setFirmware(tree, 1220000);
        settle(tree);
        *tree.controller.serialNo.value() = 4711;
        *tree.calib.autoCalib.k.value() = 1257;
        *tree.config.injector.enableMaskOnPet.value() = 0xFF;
    }
    void readAs(unsigned serialNo, unsigned firmware) {
        *tree.controller.serialNo.value() = serialNo;
        *tree.controller.softwareVer.value() = firmware;
    }
    // The stop of a drive run: k back without a request (the daemon finds it
    // by its image), the masks with one.
    void armTheStop() {
        pending.arm(*controllerIdentityOf(tree), [this] {
            ++writes;
            tree.lock();
            *tree.calib.autoCalib.k.value() = 1100;
            *tree.config.injector.enableMaskOnPet.value() = 0x00;
            tree.config.injector.enableMaskOnPet.setWriteRequest(1);
            tree.unlockAndNotify();
        });
    }
    // The controller read again, with the run's values the tree held before.
    eOutcome controllerRead() {
        *tree.calib.autoCalib.k.value() = 1257;
        *tree.config.injector.enableMaskOnPet.value() = 0xFF;
        settle(tree);
        tree.lock();
        const eOutcome outcome = pending.onControllerRead(tree);
        tree.unlock();
        return outcome;
    }
    // The daemon took the node for a write phase and reports it written.
    eOutcome daemonWrote(cElement& node) {
        node.setWriteRequest(0);
        return pending.onElementWritten(tree, &node);
    }

    cDevTarvos tree;
    cPendingWriteBack pending;
    int writes = 0;
};

}  // namespace

TEST_F(PendingWriteBack, TheIdentityIsTheTreesSerialNumberAndFirmwareAndNoneBeforeARead) {
    const auto id = controllerIdentityOf(tree);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->serialNo, 4711u);
    EXPECT_EQ(id->firmware, 1220000u);
    readAs(4711, 0);
    EXPECT_FALSE(controllerIdentityOf(tree));
}

TEST_F(PendingWriteBack, GoesToTheSameControllerAndNeverToAnother) {
    struct sCase {
        unsigned serialNo, firmware;
        eOutcome outcome;
        int writes;
    };
    const sCase cases[] = {
        {4711, 1220000, eOutcome::writing, 1},
        {4712, 1220000, eOutcome::otherController, 0},
        {4711, 1220001, eOutcome::otherController, 0},
        {4711, 0, eOutcome::otherController, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serialNo << " / " << c.firmware);
        readAs(4711, 1220000);
        writes = 0;
        armTheStop();
        EXPECT_TRUE(pending.isArmed());
        EXPECT_TRUE(pending.waitsForLine());
        readAs(c.serialNo, c.firmware);
        EXPECT_EQ(controllerRead(), c.outcome);
        EXPECT_EQ(writes, c.writes);
        EXPECT_FALSE(pending.waitsForLine());
        // A later read writes nothing more.
        readAs(4711, 1220000);
        EXPECT_EQ(controllerRead(), eOutcome::none);
        EXPECT_EQ(writes, c.writes);
        pending.drop();
    }
}

TEST_F(PendingWriteBack, IsWrittenOnlyOnceEveryNodeItChangedOrAskedForIsReported) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_TRUE(pending.isArmed());
    // Other nodes, and the end of a phase, are not the write-back.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.tau), eOutcome::none);
    EXPECT_EQ(pending.onElementWritten(tree, nullptr), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::none);
    // k changed without a request: the daemon writes it by its image, here as
    // part of the whole branch.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib), eOutcome::writtenBack);
    EXPECT_FALSE(pending.isArmed());
    EXPECT_EQ(writes, 1);
}

TEST_F(PendingWriteBack, ANodeAskedForAgainBeforeItsReportIsNotInYet) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    // A phase that took the mask before the write-back marked it reports the
    // older value: the request still waits.
    ASSERT_NE(tree.config.injector.enableMaskOnPet.getWriteRequest(), 0);
    EXPECT_EQ(pending.onElementWritten(tree, &tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::writtenBack);
}

TEST_F(PendingWriteBack, ALineLostDuringTheWriteBackHasItWaitForTheSameControllerAgain) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_EQ(pending.onLineLost(), eOutcome::lostAgain);
    EXPECT_TRUE(pending.waitsForLine());
    // Reports of the lost pass count no more.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    // Another controller still gets nothing.
    readAs(4712, 1220000);
    EXPECT_EQ(controllerRead(), eOutcome::otherController);
    EXPECT_EQ(writes, 1);

    // The same one gets the whole write-back again, the nodes written before
    // the loss included.
    readAs(4711, 1220000);
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    ASSERT_EQ(pending.onLineLost(), eOutcome::lostAgain);
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::writtenBack);
    // Lost afterwards: nothing waits.
    EXPECT_EQ(pending.onLineLost(), eOutcome::none);
    EXPECT_FALSE(pending.isArmed());
}

TEST_F(PendingWriteBack, AWriteBackThatChangesNothingIsWrittenAtOnce) {
    pending.arm(*controllerIdentityOf(tree), [this] { ++writes; });
    EXPECT_EQ(controllerRead(), eOutcome::writtenBack);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(pending.isArmed());
}

TEST_F(PendingWriteBack, ADroppedWriteBackIsNeverWritten) {
    armTheStop();
    pending.drop();
    EXPECT_EQ(controllerRead(), eOutcome::none);
    EXPECT_EQ(writes, 0);
}

TEST_F(PendingWriteBack, ACutOffRunWithdrawsTheCalibrationsUnsentWritesAndNothingElse) {
    tree.controller.control.setWriteRequest(1);
    tree.config.injector.enableMaskOnGas.setWriteRequest(1);
    tree.calib.autoCalib.kB.setWriteRequest(1);
    tree.calib.userMap.setWriteRequest(1);
    tree.config.engine.cylCount.setWriteRequest(1);   // a user's edit elsewhere
    withdrawCalibrationWrites(tree);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"config.engine.cylCount"});
}
