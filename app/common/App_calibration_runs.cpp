/*
 * Answers from the shell's hooks unless a test query is set, which then replaces both hooks.
 */
#include "app/common/App_calibration_runs.h"

#include "app/common/App_shell_hooks_registry.h"

namespace {

bool (*testQuery)() = nullptr;

bool idleCalibrationRuns() { return shellHooksFor("idleCalibrates").idleCalibrates(); }

}  // namespace

bool driveCalibrationRuns() { return shellHooksFor("driveCalibrates").driveCalibrates(); }

bool calibrationRuns() {
    if (testQuery) return testQuery();
    // The idle hook is asked only when no drive calibration runs.
    return driveCalibrationRuns() || idleCalibrationRuns();
}

void setCalibrationRunsForTests(bool (*query)()) { testQuery = query; }
