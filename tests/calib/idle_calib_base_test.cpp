// The contract every idle calibration keeps with its window.

#include <gtest/gtest.h>

#include "calib/Calib_idle.h"
#include "idle_calib_view_recorder.h"

namespace {

// Implements just enough of the base class to be created, with the done flag set by start and stop
// alone, so that the initial done state and the multiplier factor of 1.0 seen below come from
// cIdleCalib.
class MinimalIdle : public cIdleCalib {
public:
    using cIdleCalib::cIdleCalib;
    void start() override { done = false; }
    void stop() override { done = true; }
    void onTreeChange(cElement*) override {}
    bool isFuelReached() override { return true; }
};

}  // namespace

TEST(IdleCalibBase, DoneUntilStartedAndNoFactorOfItsOwn) {
    cIdleCalibViewRecorder view;
    MinimalIdle calib(&view);
    EXPECT_TRUE(calib.isDone());
    EXPECT_EQ(calib.multiplierFactor(), 1.0f);
    calib.start();
    EXPECT_FALSE(calib.isDone());
    EXPECT_EQ(calib.multiplierFactor(), 1.0f);
}
