/*
 * Asks the two calibration windows afresh on each call, unless a test query is set; a null window
 * variable counts as no run.
 */
#include "app/App_calibration_runs.h"

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

namespace {

bool (*testQuery)() = nullptr;

bool idleCalibrationRuns() { return AutoIdleForm && AutoIdleForm->IsCalibrating(); }

}  // namespace

bool driveCalibrationRuns() { return AutoDriveForm && AutoDriveForm->IsCalibrating(); }

bool calibrationRuns() {
    if (testQuery) return testQuery();
    return driveCalibrationRuns() || idleCalibrationRuns();
}

void setCalibrationRunsForTests(bool (*query)()) { testQuery = query; }
