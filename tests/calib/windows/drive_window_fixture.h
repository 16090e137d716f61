#pragma once

// The drive calibration window below a calibration window, on a live tree of
// its own, with stub calibrations, recorded message boxes and the globals
// the windows read.

#include <QLocale>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "drive_calib_stub.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"
#include "tree_firmware.h"

namespace drive_window_test {

// The window with its protected handlers in reach.
class TestDriveForm : public TAutoDriveForm {
public:
    void tree(int code) {
        std::intptr_t value = 0;
        OnTreeSignal(code, value);
    }
    void tick() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
};

// A visualisation daemon whose answer the test sets; its thread never runs.
class StubVisDaemon : public cVisDaemon {
public:
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return live; }
    bool live = true;
};

class DriveWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        savedVelmora_ = gVelmora;
        savedVis_ = gVisDaemon;
        savedCalibForm_ = CalibForm;
        gDevice = &live;
        gVelmora = &velmora;
        gVisDaemon = &vis;
        setFirmware(live, 1220000);
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            boxes.push_back(r);
            if (onBox) onBox(r);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return r.buttons == TMsgButtons::YesNo ? int(mrYes) : int(mrOk);
        });
        calibForm = std::make_unique<TCalibForm>();
        CalibForm = calibForm.get();
        form = std::make_unique<TestDriveForm>();
        form->setCalibFactory(stubs.make());
        settle();
    }

    void TearDown() override {
        form.reset();
        CalibForm = savedCalibForm_;
        calibForm.reset();
        setMessageBoxHook(previousHook_);
        gDevice = savedDevice_;
        gVelmora = savedVelmora_;
        gVisDaemon = savedVis_;
    }

    // Clears every request and the change event, as after a daemon's pass.
    void settle() {
        live.setWriteRequest(0);
        live.setReadRequest(0);
        live.changeEvent()->isSet();
    }

    // The stop question's text.
    static QString stopQuestion() {
        return QStringLiteral(
            "Stopping calibration now\nwill restore previous settings.\nWould you like to continue calibration?");
    }

    ScopedLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    cDevTarvos live;
    cVelmora velmora;
    StubVisDaemon vis;
    sDriveCalibStubFactory stubs;
    std::unique_ptr<TCalibForm> calibForm;
    std::unique_ptr<TestDriveForm> form;
    std::vector<sMessageBoxRequest> boxes;
    std::deque<int> answers;
    std::function<void(const sMessageBoxRequest&)> onBox;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
    cVisDaemon* savedVis_ = nullptr;
    TCalibForm* savedCalibForm_ = nullptr;
    MessageBoxHook previousHook_;
};

}  // namespace drive_window_test
