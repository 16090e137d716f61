// One quit question holds the runs of both calibration windows, and its No
// lets each of them go on as a run never held: each window keeps its own
// hold.

#include <memory>

#include <gtest/gtest.h>

#include "app/App_quit.h"
#include "drive_window_fixture.h"
#include "idle_window_fixture.h"

namespace {

using namespace drive_window_test;

// An idle calibration that records how its window drives it.
class cBothHeldIdleStub : public cIdleCalib {
public:
    explicit cBothHeldIdleStub(iIdleCalibView* owner) : cIdleCalib(owner) { done = false; }
    void start() override {}
    void stop() override { done = true; }
    void onTreeChange(cElement*) override { ++steps; }
    bool isFuelReached() override { return true; }
    void goOnAfterHold() override { ++goneOn; }
    int steps = 0;
    int goneOn = 0;
};

class BothWindowsHeld : public DriveWindow {
protected:
    void SetUp() override {
        DriveWindow::SetUp();
        savedDrive_ = AutoDriveForm;
        savedIdle_ = AutoIdleForm;
        idle = std::make_unique<idle_window_test::InterruptedIdleForm>();
        idle->connectionLive = [] { return true; };
        idle->fuelSwitch = [] {};
        idle->railRefresh = [] {};
        AutoDriveForm = form.get();
        AutoIdleForm = idle.get();
    }
    void TearDown() override {
        AutoDriveForm = savedDrive_;
        AutoIdleForm = savedIdle_;
        idle.reset();
        DriveWindow::TearDown();
    }

    // A live tick for each window: the drive run samples, the idle run
    // takes the display's read.
    void tickBoth() {
        form->tick();
        idle->display(&live.display);
    }

    std::unique_ptr<idle_window_test::InterruptedIdleForm> idle;

private:
    TAutoDriveForm* savedDrive_ = nullptr;
    TAutoIdleForm* savedIdle_ = nullptr;
};

}  // namespace

TEST_F(BothWindowsHeld, OneQuestionHoldsBothRunsAndNoLetsEachGoOn) {
    form->Open(4);
    form->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    cDriveCalibStub& drive = *stubs.last;
    auto* idleRun = new cBothHeldIdleStub(idle.get());
    idle->calib = idleRun;
    tickBoth();
    ASSERT_EQ(drive.samples, 1);
    ASSERT_EQ(idleRun->steps, 1);
    {
        // The question is open: neither run takes a sample.
        const cCalibrationsHeld heldByTheQuestion;
        for (int i = 0; i < 3; ++i) tickBoth();
        EXPECT_EQ(drive.samples, 1);
        EXPECT_EQ(idleRun->steps, 1);
    }
    // No: each run measures again, then steps on.
    EXPECT_EQ(stubs.log.count("goOnAfterHold"), 1);
    EXPECT_EQ(idleRun->goneOn, 1);
    tickBoth();
    EXPECT_EQ(drive.samples, 2);
    EXPECT_EQ(idleRun->steps, 2);
    // Either window holding on its own holds only its own run.
    idle->holdForQuit();
    tickBoth();
    EXPECT_EQ(drive.samples, 3);
    EXPECT_EQ(idleRun->steps, 2);
    idle->letGoAfterQuit();
    EXPECT_EQ(idleRun->goneOn, 2);
    EXPECT_EQ(stubs.log.count("goOnAfterHold"), 1);
}
