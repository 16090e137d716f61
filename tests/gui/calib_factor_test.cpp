// The running calibration's multiplier factor: the idle calibration's first,
// then the drive calibration's, else 1.

#include <gtest/gtest.h>

#include <memory>

#include "calib/Calib_idle_obsolete.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "calib/windows/Gui_calib_factor.h"
#include "idle_calib_view_recorder.h"
#include "test_application.h"

namespace {

// Stands in for a running drive calibration. Its 1.25 is exact in binary, as is the idle stub's
// 0.75, so the float factors can be compared with EXPECT_EQ without a tolerance.
class FixedDrive : public cDriveCalib {
public:
    FixedDrive() : cDriveCalib(nullptr) {}
    void start() override {}
    void stop() override {}
    void onSample() override {}
    float multiplierFactor() override { return 1.25f; }
};

// Its factor differs from both 1.25 and the default 1, so each expected value shows which source
// supplied it.
class FixedIdle : public cIdleCalib {
public:
    FixedIdle() : cIdleCalib(nullptr) {}
    void start() override {}
    void stop() override {}
    void onTreeChange(cElement*) override {}
    bool isFuelReached() override { return true; }
    float multiplierFactor() override { return 0.75f; }
};

}  // namespace

TEST(CalibMultiplierFactor, IdleFirstThenDriveElseOne) {
    testApplication();
    TAutoDriveForm drive;
    TAutoIdleForm idle;
    AutoDriveForm = &drive;
    AutoIdleForm = &idle;
    // Has to be set before the first click on start, so that the form gets the stub with the known
    // factor.
    drive.setCalibFactory([](eDriveCalibKind, iDriveCalibView&) { return std::make_unique<FixedDrive>(); });
    // Declared after the form, so destroyed before it: idle.calib is a plain pointer and must be
    // cleared before the test returns.
    FixedIdle idleCalib;

    EXPECT_EQ(calibMultiplierFactor(), 1.0);
    drive.StartCDBtnClick();   // starts
    ASSERT_TRUE(drive.IsCalibrating());
    EXPECT_EQ(calibMultiplierFactor(), 1.25);
    // Both calibrations are now present, so 0.75 rather than 1.25 proves that idle takes
    // precedence.
    idle.calib = &idleCalib;
    EXPECT_EQ(calibMultiplierFactor(), 0.75);
    drive.StartCDBtnClick();   // stops
    ASSERT_FALSE(drive.IsCalibrating());
    EXPECT_EQ(calibMultiplierFactor(), 0.75);

    // The globals outlive these local forms and would dangle. The last check also covers the case
    // with no forms at all.
    idle.calib = nullptr;
    AutoDriveForm = nullptr;
    AutoIdleForm = nullptr;
    EXPECT_EQ(calibMultiplierFactor(), 1.0);
}

// A first-generation idle calibration keeps no factor: every reader shows the
// plain gas time, and the drive calibration's factor goes only to the ratio.
TEST(CalibMultiplierFactor, AFirstGenerationIdleCalibrationReadsAsOne) {
    testApplication();
    TAutoDriveForm drive;
    TAutoIdleForm idle;
    AutoDriveForm = &drive;
    AutoIdleForm = &idle;
    drive.setCalibFactory([](eDriveCalibKind, iDriveCalibView&) { return std::make_unique<FixedDrive>(); });
    cIdleCalibViewRecorder view;
    cObsoleteIdleCalib obsolete(&view);
    idle.calib = &obsolete;
    // Baseline without a drive calibration: all three readers give 1, so the later 1.25 can only
    // come from the drive stub.
    EXPECT_EQ(calibMultiplierFactor(), 1.0);
    EXPECT_EQ(idleCalibrationFactor(), 1.0);
    EXPECT_EQ(recordedCalibrationRatio(), 1.0);
    drive.StartCDBtnClick();   // starts
    ASSERT_TRUE(drive.IsCalibrating());
    EXPECT_EQ(calibMultiplierFactor(), 1.0);
    EXPECT_EQ(idleCalibrationFactor(), 1.0);
    EXPECT_EQ(recordedCalibrationRatio(), 1.25);
    drive.StartCDBtnClick();   // stops

    idle.calib = nullptr;
    AutoDriveForm = nullptr;
    AutoIdleForm = nullptr;
}
