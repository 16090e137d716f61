// A run's write-back kept over a lost line goes to the same controller only.

#include <gtest/gtest.h>

#include "calib/Calib_run_interruption.h"
#include "calib_form_tree.h"

namespace {

class PendingWriteBack : public ::testing::Test {
protected:
    PendingWriteBack() {
        setFirmware(tree, 1220000);
        settle(tree);
        *tree.controller.serialNo.value() = 4711;
    }
    void readAs(unsigned serialNo, unsigned firmware) {
        *tree.controller.serialNo.value() = serialNo;
        *tree.controller.softwareVer.value() = firmware;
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

TEST_F(PendingWriteBack, GoesOnceToTheSameControllerAndNeverToAnother) {
    struct sCase {
        unsigned serialNo, firmware;
        cPendingWriteBack::eOutcome outcome;
        int writes;
    };
    const sCase cases[] = {
        {4711, 1220000, cPendingWriteBack::eOutcome::writtenBack, 1},
        {4712, 1220000, cPendingWriteBack::eOutcome::otherController, 0},
        {4711, 1220001, cPendingWriteBack::eOutcome::otherController, 0},
        {4711, 0, cPendingWriteBack::eOutcome::otherController, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serialNo << " / " << c.firmware);
        readAs(4711, 1220000);
        writes = 0;
        pending.arm(*controllerIdentityOf(tree), [this] { ++writes; });
        EXPECT_TRUE(pending.isArmed());
        readAs(c.serialNo, c.firmware);
        EXPECT_EQ(pending.onControllerRead(tree), c.outcome);
        EXPECT_EQ(writes, c.writes);
        // Whatever the outcome, it is over: a later read finds nothing.
        EXPECT_FALSE(pending.isArmed());
        readAs(4711, 1220000);
        EXPECT_EQ(pending.onControllerRead(tree), cPendingWriteBack::eOutcome::none);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(PendingWriteBack, ADroppedWriteBackIsNeverWritten) {
    pending.arm(*controllerIdentityOf(tree), [this] { ++writes; });
    pending.drop();
    EXPECT_EQ(pending.onControllerRead(tree), cPendingWriteBack::eOutcome::none);
    EXPECT_EQ(writes, 0);
}
