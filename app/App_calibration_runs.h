#pragma once

// Whether an automatic drive or idle calibration runs. Its end writes
// settings of its own (the ones it saved at its start, or its result) over
// whatever reached the controller meanwhile, so a command that replaces the
// controller's settings waits until it has ended. Window thread.
bool calibrationRuns();
