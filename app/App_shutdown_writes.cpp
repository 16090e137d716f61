#include "app/App_shutdown_writes.h"

#include <algorithm>

#include "app/core/App_shutdown_flush.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

void finishWritesBeforeShutdown() {
    if (AutoDriveForm) AutoDriveForm->stopCalibrationAtExit();
    if (AutoIdleForm) AutoIdleForm->stopCalibrationAtExit();
    flushPendingWrites();
}

std::vector<sControllerIdentity> controllersKeepingCalibrationSettings() {
    std::vector<sControllerIdentity> all;
    if (AutoDriveForm) all = AutoDriveForm->controllersWaiting();
    if (AutoIdleForm) {
        for (const sControllerIdentity& c : AutoIdleForm->controllersWaiting()) all.push_back(c);
    }
    std::vector<sControllerIdentity> once;
    for (const sControllerIdentity& c : all) {
        if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
    }
    return once;
}
