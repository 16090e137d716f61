#pragma once

#include <vector>

#include "framework/Ipc_window_handle.h"

// The windows the visualisation daemons report to, in registration order,
// as the application shell lists them (sShellHooks::visDaemonWindows); a
// window that does not exist is passed over.

// The live daemon's ten: main, configuration, calibration, visualisation,
// idle and drive calibration, diagnostics, debug, precalibration and the
// variable watch window.
std::vector<WindowHandle> liveVisDaemonWindows();
// The replay daemon's eight: the live daemon's first eight.
std::vector<WindowHandle> replayVisDaemonWindows();

// A new live daemon in gVisDaemon (whatever was there stopped and deleted),
// reporting to its ten windows as WM_VIS_DAEMON, ticking.
void startLiveVisDaemon();
