#pragma once

#include <cstdint>

#include "device/Dev_tarvos.h"
#include "platform/Msw_form.h"
#include "ui_Gui_calib.h"

// The calibration workspace: a full-screen, maximised window created at
// start-up. The main window fills it after every initial read and shows it
// from its tool bar and F3; the device daemons and the live and replay
// daemons report to it.
class TCalibForm : public TForm, public Ui::TCalibForm {
    Q_OBJECT
public:
    explicit TCalibForm(QWidget* owner = nullptr);

    void FormCreate();
    // Fills the window's controls from its own copy of the live tree.
    void LoadFromDevice();
    // The copy of the live tree that the last load read.
    const cDevTarvos& treeSnapshot() const { return device_; }

protected:
    void FormShow() override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live strip, once per live tick while live data flow.
    virtual void RefreshLive() {}

private:
    cDevTarvos device_;
};

extern TCalibForm* CalibForm;
