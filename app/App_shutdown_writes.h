#pragma once

// The program's last writes, while the live tree and the device daemon still
// exist: every window that still owes the controller a write makes it (a
// running drive or idle calibration is stopped, so that what its stop puts
// back goes out), then one bounded flush carries it all to the controller. endProgram
// runs it before the application object stops the daemons. Window thread.
void finishWritesBeforeShutdown();

// A calibration cut off by the line still owes its controller a write-back
// that waits for the line: a quit now leaves the run's settings on the
// controller.
bool quitLeavesCalibrationSettings();
