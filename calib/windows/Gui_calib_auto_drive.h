#pragma once

#include <cstdint>

#include "calib/Calib_drive.h"
#include "platform/Msw_form.h"
#include "ui_Gui_calib_auto_drive.h"

// The automatic calibration window in drive mode: a tool window created at
// start-up. Every device daemon, the live daemon and the replay daemon
// report to it, so that a replayed recording drives a calibration as live
// data do.
class TAutoDriveForm : public TForm, public Ui::TAutoDriveForm {
    Q_OBJECT
public:
    explicit TAutoDriveForm(QWidget* owner = nullptr);

    void FormCreate();
    // Shows the window for a calibration mode (4: idle and drive combined).
    void Open(int mode);

    // The running drive calibration, none while no calibration runs.
    cDriveCalib* calib = nullptr;

protected:
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // Advances a running calibration, once per live tick while live data flow.
    virtual void StepCalibration() {}
};

extern TAutoDriveForm* AutoDriveForm;
