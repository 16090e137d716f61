// The idle calibration window when the controller refuses a write of the
// running calibration: the line works, so the run ends as the user's stop
// ends it and what that stop puts back goes out at once; RunEndLL names the
// refused setting and never speaks of the connection; a refusal of the
// stop's own writes drops out and ends nothing else. And a kept stop that
// still reads when the window closes leaves Start free.

#include "idle_window_fixture.h"
#include "scoped_write_ledger.h"

using namespace idle_window_test;

namespace {

class IdleWindowRefused : public IdleWindowInterrupted {
protected:
    // The daemon took the node into a write phase, the controller refused
    // it, and the tree shows the controller's value again.
    void daemonRefuses(cElement& node, const std::function<void()>& controllersValue = {}) {
        node.setWriteRequest(0);
        if (controllersValue) controllersValue();
        form->tree(dcElementRefused, reinterpret_cast<std::intptr_t>(&node));
    }
};

const std::string kRefused = "The calibration stopped: the controller refused \"Correction value\".";

}  // namespace

TEST_F(IdleWindowRefused, ARefusedWriteOfTheRunEndsItWithTheUsersStopAndSaysWhy) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    // The search's k: refused, so the controller keeps its own 1000.
    daemonRefuses(live.calib.autoCalib.k, [this] { *live.calib.autoCalib.k.value() = 1000; });
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), kRefused + "\nThe settings from before the calibration are being written back.");
    EXPECT_EQ(form->StartBtn->text().toStdString(), "Start");
    // What the user's stop puts back, now; the refused k is not sent again.
    const std::vector<std::string> asked = writeRequestsOf(live);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "calib.autoCalib.tau"), asked.end());
    EXPECT_EQ(std::find(asked.begin(), asked.end(), "calib.autoCalib.k"), asked.end());
    EXPECT_EQ(*live.calib.autoCalib.tau.value(), 77);
    daemonWritesEverything();
    EXPECT_EQ(runEnd(), kRefused + "\nThe settings from before the calibration were written back.");
    EXPECT_FALSE(form->hasInterruptedRun());
    // It stays through a brief loss, until the next Start.
    lineLost();
    setFirmware(live, behemothFw);
    form->tree(dcInitialReadDone, 0);
    EXPECT_EQ(runEnd(), kRefused + "\nThe settings from before the calibration were written back.");
    form->StartBtnClick();
    EXPECT_TRUE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), "");
}

// The stop's own write refused: it drops out, the rest goes out, the line
// names it, and no other stop follows.
TEST_F(IdleWindowRefused, ARefusalOfTheStopsOwnWriteDropsOutAndEndsNothingElse) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    *live.config.engine.nozzleDiameter.value() = 9;   // the run's nozzle too
    daemonRefuses(live.calib.autoCalib.k, [this] { *live.calib.autoCalib.k.value() = 1000; });
    ASSERT_NE(live.calib.autoCalib.tau.getWriteRequest(), 0);
    ASSERT_NE(live.config.engine.nozzleDiameter.getWriteRequest(), 0);
    daemonRefuses(live.calib.autoCalib.tau, [this] { *live.calib.autoCalib.tau.value() = 0; });
    const std::string refusedToo = kRefused + "\nThe controller refused \"offset [ms]\"; the other settings from before ";
    EXPECT_EQ(runEnd(), refusedToo + "are being written back.");
    EXPECT_EQ(live.calib.autoCalib.tau.getWriteRequest(), 0);
    daemonWritesEverything();
    EXPECT_EQ(runEnd(), refusedToo + "were written back.");
    EXPECT_TRUE(writeRequestsOf(live).empty());
    EXPECT_FALSE(form->hasInterruptedRun());
}

TEST_F(IdleWindowRefused, ARefusalOfANodeNoCalibrationWritesLeavesTheRunGoing) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    daemonRefuses(live.config.engine.cylCount);
    EXPECT_TRUE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), "");
}

// The user's own edit of a calibration setting, made in another window
// during the run and refused there: that window tells of it, and the run
// goes on.
TEST_F(IdleWindowRefused, ARefusalOfAnEditTheUserMadeInAnotherWindowLeavesTheRunGoing) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    cScopedWriteLedger record;
    const int workspace = 0;
    *live.calib.autoCalib.tau.value() = 55;
    record.askedAndRefused(&workspace, live.calib.autoCalib.tau);
    daemonRefuses(live.calib.autoCalib.tau);
    EXPECT_TRUE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), "");
}

// The first generation's controller-side stop goes on as the window's
// calibration while it reads the controller's arrays; closing the window
// ends that: the write-back is over with what it wrote, and Start is free.
TEST_F(IdleWindowRefused, ClosingTheWindowWhileAKeptStopReadsLeavesStartFree) {
    controllerAsBefore(10950);
    settleTree();
    form->Show();
    ASSERT_NO_FATAL_FAILURE(controllerSideRunStoppedOnItsReturn());
    ASSERT_TRUE(form->IsCalibrating());   // the stop reads the arrays
    form->Close();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_FALSE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), idleStopped);
    form->Show();
    form->StartBtnClick();
    EXPECT_TRUE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), "");
    form->Close();
}
