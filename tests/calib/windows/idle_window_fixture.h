#pragma once

// The idle calibration window on a live tree of the test's, for the tests of
// runs that end without the user's stop: cut off by the line, or ended by a
// refusal. RunEndLL's texts as the window shows them.

#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "device/Dev_tarvos.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "scoped_write_ledger.h"
#include "test_application.h"
#include "tree_firmware.h"

namespace idle_window_test {

class InterruptedIdleForm : public TAutoIdleForm {
public:
    void tree(int code, std::intptr_t value = 0) { OnTreeSignal(code, value); }
    void display(cElement* element) { tree(dcElementRead, reinterpret_cast<std::intptr_t>(element)); }
};

class QuietVisDaemon : public cVisDaemon {
public:
    ~QuietVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

inline std::vector<std::string> writeRequestsOf(cDevTarvos& tree) {
    cElementList leaves;
    tree.getLeaves(leaves);
    std::vector<std::string> out;
    for (cElement* e : leaves) {
        if (e->getWriteRequest() != 0) out.push_back(e->getPath());
    }
    std::sort(out.begin(), out.end());
    return out;
}

constexpr unsigned runSerial = 4711;
constexpr unsigned behemothFw = 1220000;

class IdleWindowInterrupted : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        savedVis_ = gVisDaemon;
        savedCalibForm_ = CalibForm;
        gDevice = &live;
        gVisDaemon = &vis;
        controllerAsBefore(behemothFw);
        calibForm = std::make_unique<TCalibForm>();
        CalibForm = calibForm.get();
        form = std::make_unique<InterruptedIdleForm>();
        AutoIdleForm = form.get();
        form->connectionLive = [this] { return connected; };
        form->fuelSwitch = [this] { switchFuel(live); };
        form->railRefresh = [] {};
        settleTree();
    }
    void TearDown() override {
        AutoIdleForm = nullptr;
        form.reset();
        CalibForm = savedCalibForm_;
        calibForm.reset();
        gDevice = savedDevice_;
        gVisDaemon = savedVis_;
    }

    // The controller's own settings, as read before a run.
    void controllerAsBefore(unsigned firmware) {
        setFirmware(live, firmware);
        *live.controller.serialNo.value() = runSerial;
        *live.controller.hardwareVer.value() = 3;
        *live.config.engine.cylCount.value() = 4;
        *live.calib.autoCalib.k.value() = 1000;
        *live.calib.autoCalib.tau.value() = 77;
        *live.config.engine.nozzleDiameter.value() = 20;
        *live.config.injector.type.value() = 2;
        *live.config.injector.enableMaskOnPet.value() = 0x0F;
        *live.config.injector.enableMaskOnGas.value() = 0xF0;
        *live.display.currFuel.value() = 3;
        *live.display.rpm.value() = 800;
        *live.display.reducerTemp.value() = 60;
    }
    // The daemon wrote what the tree holds, or read it: the controller holds it.
    void settleTree() {
        live.setWriteRequest(0);
        live.setReadRequest(0);
        if (gWriteLedger) daemonReadController(*gWriteLedger, live);
    }
    // What the daemon does on a new connection before the window hears of
    // it: the tree's version goes to 0; then dcIdentifying.
    void lineLost() {
        live.setVersion(0);
        form->tree(dcIdentifying);
    }
    // A controller read again, as the run left it (on gas, its gas masks,
    // the run's k and tau), reported as read.
    void readAgain(unsigned serial, unsigned firmware) {
        setFirmware(live, firmware);
        *live.controller.serialNo.value() = serial;
        *live.calib.autoCalib.k.value() = 1300;
        *live.calib.autoCalib.tau.value() = 0;
        *live.config.engine.nozzleDiameter.value() = 9;
        *live.config.injector.enableMaskOnPet.value() = 0x00;
        *live.config.injector.enableMaskOnGas.value() = 0xFF;
        *live.display.currFuel.value() = 2;
        // The controller clears the fuel switch's bit once it has switched.
        *live.controller.control.value() &= static_cast<unsigned char>(~1u);
        settleTree();
        form->tree(dcInitialReadDone, 0);
    }
    // A current-generation run that wrote its petrol masks and moved k.
    void behemothRunMovedK() {
        form->StartBtnClick();
        ASSERT_NE(dynamic_cast<cBehemothIdleCalib*>(form->calib), nullptr);
        for (int i = 0; i < 3; ++i) form->display(&live.display);
        ASSERT_TRUE(dynamic_cast<cBehemothIdleCalib*>(form->calib)->masksUsed());
        *live.calib.autoCalib.k.value() = 1300;
        *live.calib.autoCalib.tau.value() = 0;
        settleTree();
    }
    // A first-generation run the controller carries out, cut off, and the
    // same controller read again: the stop is written and reads the arrays.
    void controllerSideRunStoppedOnItsReturn() {
        form->StartBtnClick();
        ASSERT_NE(dynamic_cast<cObsoleteIdleCalib*>(form->calib), nullptr);
        lineLost();
        setFirmware(live, 10950);
        settleTree();
        form->tree(dcInitialReadDone, 0);
        daemonWritesEverything();
    }
    std::string runEnd() const { return form->RunEndLL->isHidden() ? "" : form->RunEndLL->text().toStdString(); }
    // The daemon's next write phase: every node asked for or changed goes
    // out, reported here as one branch, the whole tree.
    void daemonWritesEverything() {
        live.setWriteRequest(0);
        form->tree(dcElementWritten, reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&live)));
        form->tree(dcElementWritten, 0);
    }

    cDevTarvos live;
    QuietVisDaemon vis;
    std::unique_ptr<TCalibForm> calibForm;
    std::unique_ptr<InterruptedIdleForm> form;
    bool connected = true;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVisDaemon* savedVis_ = nullptr;
    TCalibForm* savedCalibForm_ = nullptr;
};

// RunEndLL's two lines.
inline std::string cutOffText(const char* second) {
    return std::string(run_interruption_text::connectionLost) + (second ? std::string("\n") + second : "");
}
const std::string idleLost = cutOffText(nullptr);
const std::string idleWaiting = cutOffText(run_interruption_text::waitingForController);
const std::string idleWriting = cutOffText(run_interruption_text::writingBack);
const std::string idleWritten = cutOffText(run_interruption_text::writtenBack);
const std::string idleLostAgain = cutOffText(run_interruption_text::lostAgain);
const std::string idleStopping = cutOffText(run_interruption_text::writingControllerStop);
const std::string idleStopped = cutOffText(run_interruption_text::controllerStopped);
const std::string idleStoppedWithResult = cutOffText(run_interruption_text::controllerStoppedWithResult);
const std::string idleOther = cutOffText(run_interruption_text::otherController);
// The run's firmware (behemothFw) and a release candidate of it, each named whole.
const std::string idleReflashed = cutOffText(
    "The controller now runs firmware 1.22.00rc1, not 1.22.00: the stopped calibration's settings are not written to "
    "it.");
const std::string idleStartRefused = cutOffText(run_interruption_text::startRefused);

// What the stop puts back that the controller, read again, does not hold:
// the injector's characteristic and type it still has are not written again.
const std::vector<std::string> behemothWriteBack = {
    "calib.autoCalib.k",           "calib.autoCalib.tau",
    "config.engine.nozzleDiameter", "config.injector.enableMaskOnGas",
    "config.injector.enableMaskOnPet", "controller.control"};

}  // namespace idle_window_test
