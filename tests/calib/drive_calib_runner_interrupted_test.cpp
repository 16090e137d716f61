// The drive calibration window's control side when the connection is lost
// during a run: the run ends unstepped and unstopped, the instruction lines
// say so, and what a stop would write waits for the controller the run
// began on; the tree is written only while the daemon serves the tree it
// has read.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/App_globals.h"
#include "calib/Calib_drive_runner.h"
#include "calib/Calib_run_interruption.h"
#include "calib_form_tree.h"
#include "device/Dev_velmora.h"
#include "drive_calib_stub.h"
#include "drive_calib_view_recorder.h"
#include "obd/Obd_petrol_ecu.h"

namespace {

using IrCalls = std::vector<std::string>;

const std::string irLost = "The calibration stopped because the connection to the controller was lost.";
const std::string irRestored =
    irLost + "\nThe controller is connected again: the settings from before the calibration were written back.";
const std::string irResult =
    irLost + "\nThe controller is connected again: the result of the points found so far was written to it.";
const std::string irNothing =
    irLost + "\nThe controller is connected again: the stopped calibration had nothing to write back.";
const std::string irOther =
    irLost + "\nAnother controller is connected: nothing of the stopped calibration was written to it.";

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
        settle(live);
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
        lineReady = true;
    }

    std::string line(eDriveLabel label) { return window.labels[label]; }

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

}  // namespace

TEST_F(DriveRunInterruption, TheRunEndsUnstoppedAndBothLinesSaySoUntilTheControllerIsBack) {
    chartRunUnderWay();
    runner->interrupt();
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(runner->calib(), nullptr);
    EXPECT_EQ(stubs.log.actions(), IrCalls{});   // neither stopped nor abandoned, nor deleted
    EXPECT_EQ(stubs.log.alive, 1);
    EXPECT_FALSE(window.running);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLost);
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irLost);
    EXPECT_TRUE(runner->writeBackWaiting());
    EXPECT_FALSE(runner->saved());
    // Nothing goes into the tree without a connection.
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_FALSE(live.changeEvent()->isSet());

    // Not stepped, asked for fuel, nor written meanwhile, also when a read
    // is reported while the daemon does not serve the tree yet.
    runner->step();
    runner->fuelTimer();
    runner->controllerRead();
    runner->interrupt();
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_EQ(window.count("fuel switch"), 0);
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLost);
    EXPECT_TRUE(runner->writeBackWaiting());
}

TEST_F(DriveRunInterruption, TheControllerReadAgainGetsTheStopOnlyWhenItIsTheOneTheRunBeganOn) {
    struct Case {
        const char* name;
        unsigned serialNo, firmware;
        bool same;
    };
    const Case cases[] = {
        {"the same controller", 4711, 1220000, true},
        {"another serial number", 4712, 1220000, false},
        {"other firmware", 4711, 1230000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        chartRunUnderWay();
        runner->interrupt();
        // Read again on petrol: the masks must be petrol's.
        controllerReadAgain(c.serialNo, c.firmware, 3);
        runner->controllerRead();
        EXPECT_FALSE(runner->writeBackWaiting());
        EXPECT_EQ(stubs.log.alive, 0);
        if (c.same) {
            EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "deleted"}));
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);   // the saved k
            EXPECT_EQ(*live.calib.autoCalib.tau.value(), -120);
            EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 1);
            EXPECT_EQ(live.calib.userMap.getWriteRequest(), 1);
            EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
            EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0x00);
            EXPECT_EQ(live.config.injector.enableMaskOnPet.getWriteRequest(), 1);
            EXPECT_TRUE(live.changeEvent()->isSet());
            EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irRestored);
            EXPECT_EQ(window.count("calib window reloaded"), 1);
        } else {
            EXPECT_EQ(stubs.log.actions(), IrCalls{"deleted"});
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
            EXPECT_EQ(live.getWriteRequest(), 0);
            EXPECT_FALSE(live.changeEvent()->isSet());
            EXPECT_EQ(line(eDriveLabel::CommandLL), irOther);
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irOther);
        }
        // A second read writes nothing more.
        settle(live);
        runner->controllerRead();
        EXPECT_EQ(live.getWriteRequest(), 0);
    }
}

TEST_F(DriveRunInterruption, AnOBDPageRunGetsItsStopAloneAndTheLineSaysWhatItWrote) {
    struct Case {
        const char* name;
        bool quiet;
        const std::string& text;
    };
    const Case cases[] = {{"a stop that writes a result", false, irResult},
                          {"a stop that writes nothing", true, irNothing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        quietStop = c.quiet;
        setFirmware(live, 10600);
        runner->obdPageButton();
        ASSERT_TRUE(runner->isCalibrating());
        setDriveK(live, 0.5f);
        settle(live);
        stubs.log.calls.clear();
        runner->interrupt();
        controllerReadAgain(4711, 10600, 2);
        runner->controllerRead();
        EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "deleted"}));
        // Nothing of before the run is put back.
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
        EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 0);
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), c.text);
        EXPECT_EQ(line(eDriveLabel::CommandLL), c.text);
    }
}

TEST_F(DriveRunInterruption, HeldBackByTheCalibrationsQuestionItEndsOnceTheStepReturns) {
    cDriveCalibStub& stub = chartRunUnderWay();
    stub.onSampleDo = [](cDriveCalibStub& s) { s.view()->askHandOver("Calibration on idle finished."); };
    window.handOverAnswer = [&](const std::string&) {
        runner->interrupt();
        EXPECT_TRUE(runner->isCalibrating());   // its step is still on the stack
        // The controller is back before the user answers.
        controllerReadAgain(4711, 1220000, 2);
        runner->controllerRead();
        EXPECT_EQ(live.getWriteRequest(), 0);
        return true;
    };
    runner->step();
    EXPECT_FALSE(runner->isCalibrating());
    // The read came first: the write-back went in as the run ended.
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"onSample", "stop", "deleted"}));
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0x00);   // gas
    EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0xFF);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
}

TEST_F(DriveRunInterruption, ANoToTheStopQuestionAfterTheLineWentRestoresNothingAndKeepsTheWord) {
    chartRunUnderWay();
    window.stopAnswer = [&] {
        runner->interrupt();
        return true;   // No: stop
    };
    runner->chartPageButton(4);
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLost);
    EXPECT_TRUE(runner->writeBackWaiting());

    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
}

TEST_F(DriveRunInterruption, TheNextStartForgetsTheWaitingWriteBackAndClearsTheLines) {
    chartRunUnderWay();
    runner->interrupt();
    runner->chartPageButton(4);
    EXPECT_TRUE(runner->isCalibrating());
    EXPECT_FALSE(runner->writeBackWaiting());
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"deleted", "start"}));
    EXPECT_EQ(line(eDriveLabel::CommandLL), "Press 'Start' to begin");
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), "");
    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(live.getWriteRequest(), 0);
}

TEST_F(DriveRunInterruption, AReplayLeavesAWaitingWriteBackForItsController) {
    chartRunUnderWay();
    runner->interrupt();
    runner->abandon();
    EXPECT_TRUE(runner->writeBackWaiting());
    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
}

TEST_F(DriveRunInterruption, AtExitAWriteBackGoesInOnlyWithItsControllerConnected) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        fresh();
        chartRunUnderWay();
        runner->interrupt();
        if (connected) controllerReadAgain(4711, 1220000, 2);
        runner->stopAtExit();
        EXPECT_FALSE(runner->writeBackWaiting());
        EXPECT_EQ(stubs.log.alive, 0);
        EXPECT_EQ(stubs.log.count("stop"), connected ? 1 : 0);
        EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), connected ? 1 : 0);
    }
}

TEST_F(DriveRunInterruption, ARunBegunBeforeAnyControllerWasReadLeavesNothingWaiting) {
    setFirmware(live, 0);
    runner->chartPageButton(4);
    ASSERT_TRUE(runner->isCalibrating());
    runner->interrupt();
    EXPECT_FALSE(runner->writeBackWaiting());
    EXPECT_EQ(stubs.log.alive, 0);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLost);
}
