#include "app/App_calibration_runs.h"

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

bool calibrationRuns() {
    return (AutoDriveForm && AutoDriveForm->IsCalibrating()) || (AutoIdleForm && AutoIdleForm->IsCalibrating());
}
