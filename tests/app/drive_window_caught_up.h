#pragma once

// Whether the drive calibration window has had every identification and
// read report of the device daemon that the main window has. It lets
// reports of reads wait (and those after them), so it may see a connection
// after the main window does: a run started before it has would be cut off
// by a connection made before the run.

#include "app/Gui_main.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "framework/Ipc_daemon_messages.h"
#include "startup_fixture.h"

inline bool driveWindowCaughtUp(const startup_test::ReportRecorder& recorder) {
    for (const int code : {int(dcIdentifying), int(dcInitialReadDone)}) {
        long inMain = 0, inDrive = 0;
        for (QObject* w : recorder.receivers(WM_DEV_DAEMON, code)) {
            inMain += w == MainForm;
            inDrive += w == AutoDriveForm;
        }
        if (inMain == 0 || inDrive != inMain) return false;
    }
    return true;
}
