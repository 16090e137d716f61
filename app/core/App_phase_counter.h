#pragma once

// The phase number of the capture records: the visualisation window's Space
// adds 1, a running calibration adds 1 for each point it keeps, and both
// set it back to 0. Window thread only.
extern int phaseCounter;
