#pragma once

#include <cstdint>

#include "calib/Calib_idle.h"
#include "platform/Msw_form.h"
#include "ui_Gui_calib_auto_idle.h"

// The automatic calibration window in idle mode, created at start-up. Every
// device daemon, the live daemon and the replay daemon report to it.
class TAutoIdleForm : public TForm, public Ui::TAutoIdleForm {
    Q_OBJECT
public:
    explicit TAutoIdleForm(QWidget* owner = nullptr);

    void FormCreate();

    // The running idle calibration, none while no calibration runs.
    cIdleCalib* calib = nullptr;

protected:
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live display, once per live tick while live data flow.
    virtual void RefreshLive() {}
};

extern TAutoIdleForm* AutoIdleForm;
