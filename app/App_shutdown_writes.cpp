#include "app/App_shutdown_writes.h"

#include "app/core/App_shutdown_flush.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

void finishWritesBeforeShutdown() {
    if (AutoDriveForm) AutoDriveForm->stopCalibrationAtExit();
    if (AutoIdleForm) AutoIdleForm->stopCalibrationAtExit();
    flushPendingWrites();
}

bool quitLeavesCalibrationSettings() {
    return (AutoDriveForm && AutoDriveForm->writeBackWaitsForLine()) ||
           (AutoIdleForm && AutoIdleForm->writeBackWaitsForLine());
}
