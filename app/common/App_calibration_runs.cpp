#include "app/common/App_calibration_runs.h"

namespace {

bool (*testQuery)() = nullptr;
bool (*driveWindowQuery)() = nullptr;
bool (*idleWindowQuery)() = nullptr;

bool idleCalibrationRuns() { return idleWindowQuery && idleWindowQuery(); }

}  // namespace

bool driveCalibrationRuns() { return driveWindowQuery && driveWindowQuery(); }

bool calibrationRuns() {
    if (testQuery) return testQuery();
    return driveCalibrationRuns() || idleCalibrationRuns();
}

void setCalibrationRunsForTests(bool (*query)()) { testQuery = query; }

void setCalibrationWindowQueries(bool (*driveRuns)(), bool (*idleRuns)()) {
    driveWindowQuery = driveRuns;
    idleWindowQuery = idleRuns;
}
