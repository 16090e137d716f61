/*
 * Picks one calibration multiplier from the two windows, answering 1 when neither window exists or
 * holds a calibration.
 */
#include "calib/windows/Gui_calib_factor.h"

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

double calibMultiplierFactor() {
    if (AutoIdleForm && AutoIdleForm->calib) return AutoIdleForm->calib->multiplierFactor();
    if (AutoDriveForm && AutoDriveForm->calib()) return AutoDriveForm->calib()->multiplierFactor();
    return 1.0;
}

double idleCalibrationFactor() {
    return AutoIdleForm && AutoIdleForm->calib ? AutoIdleForm->calib->multiplierFactor() : 1.0;
}

// The drive calibration is asked first here: with idle 0.9 and drive 1.2 this gives 1.2,
// calibMultiplierFactor 0.9.
double recordedCalibrationRatio() {
    if (AutoDriveForm && AutoDriveForm->calib()) return AutoDriveForm->calib()->multiplierFactor();
    return idleCalibrationFactor();
}
