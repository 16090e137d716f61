#pragma once

// The process-wide objects the visualisation daemons use (the live tree, the
// petrol-controller record, the device daemon slot), set up on test-owned
// objects and restored afterwards, with recording windows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "obd/Obd_petrol_ecu.h"
#include "recording_window.h"
#include "elapsed_ms.h"

namespace vis_test {

using Clock = std::chrono::steady_clock;

using ::msSince;

class VisDaemonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gDevice, gPetEcu, gDevDaemon, gVisDaemon, gVelmora};
        gDevice = &tree;
        gPetEcu = &petEcu;
        gDevDaemon = nullptr;
        gVisDaemon = nullptr;
        gVelmora = &velmora;
    }

    void TearDown() override {
        stopVisDaemon();
        if (gDevDaemon) {
            gDevDaemon->stop(200, threadAbortedExitCode);
            delete gDevDaemon;
        }
        gDevice = saved_.device;
        gPetEcu = saved_.petEcu;
        gDevDaemon = saved_.devDaemon;
        gVisDaemon = saved_.visDaemon;
        gVelmora = saved_.velmora;
    }

    // The codes the window received, all on WM_VIS_DAEMON.
    std::vector<int> codes(const RecordingWindow& w) const {
        std::vector<int> out;
        for (const auto& m : w.messages()) {
            EXPECT_EQ(m.message, WM_VIS_DAEMON);
            EXPECT_EQ(m.value, 0);
            out.push_back(m.code);
        }
        return out;
    }
    std::vector<int> codes() const { return codes(window); }

    int count(int code) const {
        int n = 0;
        for (int c : codes()) n += c == code;
        return n;
    }

    // Waits for the n-th report with this code; false after the time-out.
    bool waitForCode(int code, int n = 1, int timeoutMs = 5000) const {
        const auto t0 = Clock::now();
        while (count(code) < n) {
            if (msSince(t0) > timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    cDevTarvos tree;
    cPetEcu petEcu;
    cVelmora velmora;
    RecordingWindow window;

private:
    struct Saved {
        cDevTarvos* device;
        cPetEcu* petEcu;
        cDevDaemon* devDaemon;
        cVisDaemon* visDaemon;
        cVelmora* velmora;
    } saved_{};
};

}  // namespace vis_test
