#pragma once

#include <vector>

#include "framework/Ipc_window_handle.h"

class TForm;
class cVisDaemon;

// The windows the visualisation daemons report to, in registration order;
// a window that does not exist is passed over.

// The live daemon's ten: main, configuration, calibration, visualisation,
// idle and drive calibration, diagnostics, debug, precalibration and the
// variable watch window.
std::vector<WindowHandle> liveVisDaemonWindows();
// The replay daemon's eight: the live daemon's first eight.
std::vector<WindowHandle> replayVisDaemonWindows();

// A new live daemon in gVisDaemon (whatever was there stopped and deleted),
// reporting to its ten windows as WM_VIS_DAEMON, ticking.
void startLiveVisDaemon();

// The live daemon's ten windows in their order, a missing one null, as the
// application shell lists them; registered when it creates the windows.
// Until then the daemons report to no window.
void setVisDaemonWindows(std::vector<TForm*> (*windows)());
