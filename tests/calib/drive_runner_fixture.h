#pragma once

// The drive calibration window's control side on a tree of the test's, with
// stub calibrations and a recording window, for the tests of runs that end
// without the user's stop: cut off by the line, or ended by a refusal. The
// lines' texts as both instruction lines show them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/App_globals.h"
#include "calib/Calib_drive_runner.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "calib_form_tree.h"
#include "device/Dev_velmora.h"
#include "drive_calib_stub.h"
#include "drive_calib_view_recorder.h"
#include "obd/Obd_petrol_ecu.h"
#include "scoped_write_ledger.h"

namespace drive_runner_test {

using IrCalls = std::vector<std::string>;

const std::string irLost = "The calibration stopped because the connection to the controller was lost.";
const std::string irWaiting = irLost + "\nThe controller keeps the calibration's settings until it is connected again.";
const std::string irWriting =
    irLost +
    "\nThe controller is connected again: the settings from before the calibration are being written back.";
const std::string irRestored =
    irLost + "\nThe controller is connected again: the settings from before the calibration were written back.";
const std::string irWritingResult =
    irLost + "\nThe controller is connected again: the result of the points found so far is being written to it.";
const std::string irResult =
    irLost + "\nThe controller is connected again: the result of the points found so far was written to it.";
const std::string irLostAgain = irLost +
                                "\nThe connection was lost again during the write-back: it is repeated once the same "
                                "controller is connected again.";
const std::string irOther = irLost +
                             "\nAnother controller is connected: it gets nothing of the stopped calibration, which "
                             "waits for its own controller.";
// The run's controller (firmware 1.22.00) read with the firmware now, named
// whole as the main window shows it.
inline std::string irReflashedTo(const std::string& now) {
    return irLost + "\nThe controller now runs firmware " + now +
           ", not 1.22.00: the stopped calibration's settings are not written to it.";
}
const std::string irStartRefused =
    irLost + "\nA new calibration can start once the settings of the stopped one are written back to its controller.";

// A stub whose stop would write nothing (the first generation's).
class cQuietStopStub : public cDriveCalibStub {
public:
    using cDriveCalibStub::cDriveCalibStub;
    bool stopWritesNow() override { return false; }
};

class DriveRunInterruption : public ::testing::Test {
protected:
    void SetUp() override {
        savedDevice_ = gDevice;
        savedPetEcu_ = gPetEcu;
        savedVelmora_ = gVelmora;
        gDevice = &live;
        gPetEcu = &petEcu;
        gVelmora = &velmora;
        fresh();
    }
    void TearDown() override {
        runner.reset();
        gDevice = savedDevice_;
        gPetEcu = savedPetEcu_;
        gVelmora = savedVelmora_;
    }

    // A runner, window and controller as at the start, for each case of a table.
    void fresh() {
        runner.reset();
        stubs.log = {};
        stubs.last = nullptr;
        window.labels.clear();
        window.events.clear();
        quietStop = false;
        lineReady = false;
        setFirmware(live, 1220000);
        *live.controller.serialNo.value() = 4711;
        *live.calib.autoCalib.k.value() = 1234;
        *live.calib.autoCalib.tau.value() = -120;
        *live.display.currFuel.value() = 2;
        settle(live);
        // The controller's values as the daemon read them.
        if (gWriteLedger) daemonReadController(*gWriteLedger, live);
        runner.emplace(window, [this](eDriveCalibKind kind, iDriveCalibView& view) -> std::unique_ptr<cDriveCalib> {
            if (quietStop) {
                auto stub = std::make_unique<cQuietStopStub>(&view, stubs.log);
                stubs.last = stub.get();
                return stub;
            }
            return stubs.make()(kind, view);
        });
        runner->setLineReady([this] { return lineReady; });
    }

    // A run from the chart page that has changed k and the masks.
    cDriveCalibStub& chartRunUnderWay() {
        runner->chartPageButton(4);
        cDriveCalibStub& stub = *stubs.last;
        // Its stop puts the masks for the tree's fuel, as the unified one does.
        stub.onStop = [this](cDriveCalibStub&) {
            live.lock();
            const bool gas = *live.display.currFuel.value() == 2;
            *live.config.injector.enableMaskOnPet.value() = gas ? 0x00 : 0xFF;
            *live.config.injector.enableMaskOnGas.value() = gas ? 0xFF : 0x00;
            live.config.injector.enableMaskOnPet.setWriteRequest(1);
            live.config.injector.enableMaskOnGas.setWriteRequest(1);
            live.unlockAndNotify();
        };
        setDriveK(live, 0.5f);
        daemonWroteAll();
        window.events.clear();
        stubs.log.calls.clear();
        return stub;
    }

    // The daemon has read a controller into the tree: the run's k is gone,
    // the controller's own values are there.
    void controllerReadAgain(unsigned serialNo, unsigned firmware, unsigned fuel) {
        setFirmware(live, firmware);
        *live.controller.serialNo.value() = serialNo;
        *live.display.currFuel.value() = fuel;
        *live.calib.autoCalib.k.value() = 500;
        *live.config.injector.enableMaskOnPet.value() = 0xFF;
        *live.config.injector.enableMaskOnGas.value() = 0x00;
        settle(live);
        if (gWriteLedger) daemonReadController(*gWriteLedger, live);
        lineReady = true;
    }

    // The daemon's write phase took what the tree holds, and the controller
    // acknowledged it.
    void daemonWroteAll() {
        settle(live);
        if (gWriteLedger) daemonWrote(*gWriteLedger, live);
    }

    std::string line(eDriveLabel label) { return window.labels[label]; }

    // The daemon's next write phase: every node asked for or changed goes
    // out, reported here as one branch, the whole tree.
    void daemonWritesEverything() {
        live.setWriteRequest(0);
        runner->elementWritten(reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live)));
        runner->elementWritten(0);
    }

    // An OBD-page run whose stop writes its result (k), or nothing.
    void obdRunUnderWay(bool quiet) {
        quietStop = quiet;
        setFirmware(live, 10600);
        runner->obdPageButton();
        ASSERT_TRUE(runner->isCalibrating());
        stubs.last->onStop = [this](cDriveCalibStub&) { setDriveK(live, 1.2f); };
        setDriveK(live, 0.5f);
        daemonWroteAll();
        stubs.log.calls.clear();
    }

    cDevTarvos live;
    cPetEcu petEcu;
    cVelmora velmora;
    cDriveCalibViewRecorder window{&live};
    sDriveCalibStubFactory stubs;
    bool quietStop = false;
    bool lineReady = false;
    std::optional<cDriveCalibRunner> runner;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cPetEcu* savedPetEcu_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
};

}  // namespace drive_runner_test
