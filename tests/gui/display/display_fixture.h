#pragma once

// The visualisation window on its own: a live tree, capabilities, the petrol
// controller's record and a live visualisation daemon of the test's, the
// live pass's unit state from zero, and daemon reports handed to the window.

#include <QCoreApplication>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "gui/display/Gui_display.h"
#include "obd/Obd_petrol_ecu.h"
#include "test_application.h"

namespace display_test {

// A visualisation daemon whose answer the test sets; its thread never runs.
class StubVisDaemon : public cVisDaemon {
public:
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return live; }
    bool live = true;
};

// The window with its capture hooks recorded.
class RecordingDisplayForm : public TDisplayForm {
public:
    struct sLogged {
        float lastLambda;
        unsigned short rpm;
    };
    void LogSample(const cDevTarvos& snapshot) override {
        logged.push_back({lastLambda, *snapshot.display.rpm.constValue()});
    }
    void btnCaptureClick(QObject*) override { ++captureClicks; }

    std::vector<sLogged> logged;
    int captureClicks = 0;
};

class DisplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        saved_ = {gDevice, gVelmora, gPetEcu, gVisDaemon};
        gDevice = &live;
        gVelmora = &velmora;
        gPetEcu = &petEcu;
        gVisDaemon = &visDaemon;
        lastLambda = 0;
        displayRpmRings = {};
        displayGasLedBlinkCount = 0;
        phaseCounter = 0;
        *live.controller.softwareVer.value() = 1220000;
        window = std::make_unique<RecordingDisplayForm>();
    }

    void TearDown() override {
        window.reset();
        gDevice = saved_.device;
        gVelmora = saved_.velmora;
        gPetEcu = saved_.petEcu;
        gVisDaemon = saved_.visDaemon;
    }

    // A daemon report, handled by the window as the window thread does.
    void report(unsigned message, int code) {
        ASSERT_TRUE(postWindowMessage(window->Handle(), {message, code, 0, 0}));
        QCoreApplication::processEvents();
    }
    void liveTick() { report(WM_VIS_DAEMON, dcLiveData); }

    // Shown as the tool bar shows it.
    void show() {
        window->Show();
        QCoreApplication::processEvents();
    }

    cDevTarvos live;
    cVelmora velmora;
    cPetEcu petEcu;
    StubVisDaemon visDaemon;
    std::unique_ptr<RecordingDisplayForm> window;

private:
    struct Saved {
        cDevTarvos* device;
        cVelmora* velmora;
        cPetEcu* petEcu;
        cVisDaemon* visDaemon;
    } saved_{};
};

}  // namespace display_test
