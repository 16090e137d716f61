#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "calib/Calib_run_interruption.h"

class cQuitRecord;

// The program's last writes, while the live tree and the device daemon still
// exist: every window that still owes the controller a write makes it (a
// running drive or idle calibration ends as its user ends it, so that the
// settings from before it go back, asked in the write ledger for the close's
// box), then one bounded flush carries it all to the controller. endProgram
// runs it before the application object stops the daemons. Window thread.
void finishWritesBeforeShutdown();

// The end of the program's writes: finishWritesBeforeShutdown, then
// stopThreads stops the program's threads (the device daemon among them, so
// nothing is on its way any more), then, when the user answered the quit
// question with Yes, one box names every edit of the user's that the
// controller was not seen to take, as record kept them (none without a
// record). Window thread, while the windows and the live tree exist.
void endWrites(cQuitRecord* record, const std::function<void()>& stopThreads);

// The controllers that calibrations cut off by the line still owe a
// write-back, which waits for them to be connected: a quit now leaves the
// runs' settings on them. Each once, in the order the windows keep them.
std::vector<sControllerIdentity> controllersKeepingCalibrationSettings();

// The quit question's words for the drive or idle calibrations that run,
// shown or hidden: each run, and what Yes does to it and leaves on the
// controller (finishWritesBeforeShutdown ends it so). Empty when none runs.
QString runningCalibrationsText();
