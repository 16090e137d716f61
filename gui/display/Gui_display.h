#pragma once

#include <cstdint>

#include "device/Dev_tarvos.h"
#include "platform/Msw_form.h"
#include "ui_Gui_display.h"

// The visualisation workspace: a full-screen, borderless, maximised window
// created at start-up. The main window lays its meters out after every
// initial read and shows it from its tool bar and F4; the device daemons and
// the live and replay daemons report to it.
class TDisplayForm : public TForm, public Ui::TDisplayForm {
    Q_OBJECT
public:
    explicit TDisplayForm(QWidget* owner = nullptr);

    void FormCreate();
    // Lays the meters out for the connected controller from the window's own
    // copy of the live tree.
    void SetupMeters();
    // The copy of the live tree that the last set-up read.
    const cDevTarvos& treeSnapshot() const { return device_; }

protected:
    void FormShow() override;
    // Only dcLiveData counts; the daemon's start and end are ignored.
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live display, once per live tick while live data flow.
    virtual void RefreshLive() {}

private:
    cDevTarvos device_;
};

extern TDisplayForm* DisplayForm;
