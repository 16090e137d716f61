#pragma once

// Whether an automatic drive or idle calibration runs, its window shown or
// hidden. Its end writes settings of its own (the ones it saved at its
// start, or its result) over whatever reached the controller meanwhile, so a
// command that replaces the controller's settings waits until it has ended;
// and it moves the engine between fuels through the gas enable masks, which
// the other windows leave alone meanwhile. The shell asks the calibration
// windows (sShellHooks::driveCalibrates, idleCalibrates). Window thread.
bool calibrationRuns();

// Whether the drive calibration runs (a capture record notes it).
bool driveCalibrationRuns();

// Tests answer calibrationRuns() in place of the calibration windows, with
// or without the shell's hooks; null gives the answer back to them.
void setCalibrationRunsForTests(bool (*query)());
