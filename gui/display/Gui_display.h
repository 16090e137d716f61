#pragma once

#include <cstdint>

#include "device/Dev_tarvos.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_form.h"
#include "ui_Gui_display.h"
#include "widgets/Wg_navigator.h"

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

    // ---- replay of a recording ----
    // What the capture and replay controls are doing.
    enum CaptureState : unsigned char { csReplaying = 0, csRecording = 1, csLive = 2 };
    CaptureState captureState = csLive;
    // The recording to replay.
    TOpenDialog OpenDlg{this};

    // The player: play replays a chosen capture file in place of the live
    // data (live state only): the live daemon and the device daemon are
    // stopped and deleted first, and the replay daemon reports to eight
    // windows. Stop acts as btnStopClick. Other buttons do nothing.
    void VrNavigator1oldButtonClick(QObject* sender, cNavigator::ButtonType button);
    // Stop: resets the phase counter and its labels; after a replay the
    // live daemon runs again as at start-up and a connection attempt follows.
    void btnStopClick(QObject* sender = nullptr);

protected:
    void FormShow() override;
    // Only dcLiveData counts; the daemon's start and end are ignored.
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live display, once per live tick while live data flow.
    virtual void RefreshLive() {}

private:
    void playRecording();
    // The live state as at start-up: the live daemon with its windows and a
    // connection attempt on the chosen interface.
    void resumeLive();

    cDevTarvos device_;
};

extern TDisplayForm* DisplayForm;

// The phase number of the capture records.
extern int phaseCounter;
