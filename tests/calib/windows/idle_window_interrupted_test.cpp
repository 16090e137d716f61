// The idle calibration window when the line is lost mid-run: the run ends
// without a write and is no longer stepped, the window says so, and once a
// controller has been read again the same one gets what the run's stop puts
// back while another gets nothing. On a live tree of the test's own.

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
#include "calib/Calib_run_interruption.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "device/Dev_tarvos.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "test_application.h"
#include "tree_firmware.h"

namespace {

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

std::vector<std::string> writeRequestsOf(cDevTarvos& tree) {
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
    void settleTree() {
        live.setWriteRequest(0);
        live.setReadRequest(0);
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
std::string cutOffText(const char* second) {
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
const std::string idleStartRefused = cutOffText(run_interruption_text::startRefused);

const std::vector<std::string> behemothWriteBack = {
    "calib.autoCalib.k",           "calib.autoCalib.tau",
    "config.engine.nozzleDiameter", "config.injector.enableMaskOnGas",
    "config.injector.enableMaskOnPet", "config.injector.injCharacteristic",
    "config.injector.type",        "controller.control"};

}  // namespace

TEST_F(IdleWindowInterrupted, TheLostLineEndsTheRunWithoutAWriteAndSaysSo) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    *live.config.injector.enableMaskOnPet.value() = 0x00;   // a request the daemon has not sent
    live.config.injector.enableMaskOnPet.setWriteRequest(1);
    lineLost();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_TRUE(form->hasInterruptedRun());
    EXPECT_FALSE(form->SwitchFuelTM->isActive());
    EXPECT_TRUE(writeRequestsOf(live).empty());
    EXPECT_EQ(runEnd(), idleWaiting);
    EXPECT_EQ(form->StartBtn->text().toStdString(), "Start");
    EXPECT_TRUE(form->writeBackWaitsForLine());

    // Not stepped while the line is down: reads change nothing.
    form->display(&live.display);
    EXPECT_TRUE(writeRequestsOf(live).empty());
    // Further reports of the reconnection keep the run and the text.
    form->tree(dcIdentifying);
    form->tree(dcFinished);
    EXPECT_TRUE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), idleWaiting);
    // A read that failed is no read of the controller.
    form->tree(dcInitialReadDone, -3);
    EXPECT_TRUE(form->hasInterruptedRun());
}

// The serial number and firmware taken at the start decide, not the tree as
// a reconnection left it.
TEST_F(IdleWindowInterrupted, TheSameControllerGetsTheStopsWriteBackAnotherNothing) {
    const struct {
        const char* name;
        unsigned serial;
        unsigned firmware;
        bool same;
    } cases[] = {
        {"the same controller", runSerial, behemothFw, true},
        {"another serial number", runSerial + 1, behemothFw, false},
        {"another firmware", runSerial, behemothFw + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controllerAsBefore(behemothFw);
        settleTree();
        behemothRunMovedK();
        if (HasFatalFailure()) return;
        lineLost();
        readAgain(c.serial, c.firmware);
        EXPECT_FALSE(form->IsCalibrating());
        if (c.same) {
            EXPECT_EQ(writeRequestsOf(live), behemothWriteBack);
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
            EXPECT_EQ(*live.calib.autoCalib.tau.value(), 77);
            EXPECT_EQ(*live.config.engine.nozzleDiameter.value(), 20);
            EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
            EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0x00);
            EXPECT_EQ(*live.controller.control.value() & 0x01, 0x01);   // on gas: back to petrol
            // In the tree is not on the controller: written once the daemon says so.
            EXPECT_EQ(runEnd(), idleWriting);
            EXPECT_TRUE(form->hasInterruptedRun());
            daemonWritesEverything();
            EXPECT_EQ(runEnd(), idleWritten);
        } else {
            EXPECT_TRUE(writeRequestsOf(live).empty());
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1300);
            EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0xFF);
            EXPECT_EQ(runEnd(), idleOther);
            // The run waits on for its own controller, and gets it then.
            EXPECT_TRUE(form->hasInterruptedRun());
            EXPECT_TRUE(form->writeBackWaitsForLine());
            lineLost();
            EXPECT_EQ(runEnd(), idleWaiting);
            readAgain(runSerial, behemothFw);
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
            EXPECT_EQ(runEnd(), idleWriting);
            daemonWritesEverything();
            EXPECT_EQ(runEnd(), idleWritten);
        }
        EXPECT_FALSE(form->hasInterruptedRun());
        // Once only: a next read of the same controller writes nothing.
        settleTree();
        form->tree(dcInitialReadDone, 0);
        EXPECT_TRUE(writeRequestsOf(live).empty());
        // A later loss: "connected" would no longer be true.
        lineLost();
        EXPECT_EQ(runEnd(), "");
    }
}

// A line lost while the stop's writes go out: the same controller gets the
// whole stop again when it is back, another one nothing, and the window
// says at each step what is true.
TEST_F(IdleWindowInterrupted, ALineLostDuringTheWriteBackHasItRepeatedForTheSameControllerOnly) {
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same);
        controllerAsBefore(behemothFw);
        settleTree();
        behemothRunMovedK();
        if (HasFatalFailure()) return;
        lineLost();
        readAgain(runSerial, behemothFw);
        ASSERT_EQ(runEnd(), idleWriting);
        // The petrol mask went out, then the line dropped.
        live.config.injector.enableMaskOnPet.setWriteRequest(0);
        form->tree(dcElementWritten, reinterpret_cast<std::intptr_t>(&live.config.injector.enableMaskOnPet));
        lineLost();
        EXPECT_EQ(runEnd(), idleLostAgain);
        EXPECT_TRUE(form->hasInterruptedRun());
        EXPECT_TRUE(form->writeBackWaitsForLine());
        connected = false;
        form->StartBtnClick();
        EXPECT_FALSE(form->IsCalibrating());
        connected = true;

        if (!same) {
            readAgain(runSerial + 1, behemothFw);
            EXPECT_TRUE(writeRequestsOf(live).empty());
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1300);
            EXPECT_EQ(runEnd(), idleOther);
            EXPECT_TRUE(form->hasInterruptedRun());
            lineLost();
        }
        // Its own controller gets the stop again; what it holds already (the
        // injector settings went out before the loss) is not written twice.
        readAgain(runSerial, behemothFw);
        EXPECT_EQ(writeRequestsOf(live),
                  (std::vector<std::string>{"calib.autoCalib.k", "calib.autoCalib.tau", "config.engine.nozzleDiameter",
                                            "config.injector.enableMaskOnGas", "config.injector.enableMaskOnPet",
                                            "controller.control"}));
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
        EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
        EXPECT_EQ(runEnd(), idleWriting);
        daemonWritesEverything();
        EXPECT_EQ(runEnd(), idleWritten);
        EXPECT_FALSE(form->hasInterruptedRun());
    }
}

TEST_F(IdleWindowInterrupted, NoWriteBackWithoutALiveConnection) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    lineLost();
    connected = false;
    readAgain(runSerial, behemothFw);
    EXPECT_TRUE(writeRequestsOf(live).empty());
    EXPECT_TRUE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), idleWaiting);
    connected = true;
    form->tree(dcInitialReadDone, 0);
    EXPECT_EQ(writeRequestsOf(live), behemothWriteBack);
}

// The text stays over the gate's reads and the window's closing until the
// next Start. Start settles a cut-off run first and is refused until its
// write-back is in: the new run saves the controller's own settings, not
// what the other left.
TEST_F(IdleWindowInterrupted, StartIsRefusedUntilTheWriteBackIsIn) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    form->Show();
    lineLost();
    for (int i = 0; i < 3; ++i) form->display(&live.display);
    form->Close();
    form->Show();
    EXPECT_EQ(runEnd(), idleWaiting);

    // The controller is back, but its read has not been reported yet.
    setFirmware(live, behemothFw);
    *live.calib.autoCalib.k.value() = 1300;
    settleTree();
    form->StartBtnClick();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), idleStartRefused);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    daemonWritesEverything();
    EXPECT_EQ(runEnd(), idleWritten);

    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_FALSE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), "");
    *live.calib.autoCalib.k.value() = 1500;
    form->StartBtnClick();   // the user's stop puts back what the new run saved
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    form->Close();
}

// The first generation's controller-side run: its stop tells the controller
// to stop calibrating (and from firmware 10800 reads and evaluates its drive
// arrays, and writes the result they give); nothing of it goes out while the
// line is down, and the window says what the stop did only once it is done
// and its writes are in.
TEST_F(IdleWindowInterrupted, AControllerSideRunIsToldToStopOnTheSameControllerAndSaysWhatItDid) {
    const struct {
        const char* name;
        unsigned firmware;
        bool arrays;   // the stop reads the drive arrays
        bool points;   // they hold points that give k and tau
        const std::string& said;
    } cases[] = {
        {"before the drive arrays", 10700, false, false, idleStopped},
        {"arrays without points", 10950, true, false, idleStopped},
        {"arrays with points", 10950, true, true, idleStoppedWithResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controllerAsBefore(c.firmware);
        settleTree();
        form->StartBtnClick();
        auto* obsolete = dynamic_cast<cObsoleteIdleCalib*>(form->calib);
        ASSERT_NE(obsolete, nullptr);
        ASSERT_EQ(obsolete->way(), cObsoleteIdleCalib::eWay::controllerSide);
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 1);

        lineLost();
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 1);   // no stop while the line is down
        EXPECT_EQ(live.drivePetrol.getReadRequest(), 0);

        setFirmware(live, c.firmware);
        *live.calib.autoCalib.k.value() = 1000;
        settleTree();
        form->tree(dcInitialReadDone, 0);
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 0);
        EXPECT_EQ(runEnd(), idleStopping);
        daemonWritesEverything();
        if (c.arrays) {
            // The arrays are asked for; the run takes the reads until they
            // are in, and the stop is not over before.
            EXPECT_EQ(runEnd(), idleStopping);
            EXPECT_TRUE(form->hasInterruptedRun());
            EXPECT_TRUE(form->IsCalibrating());
            EXPECT_NE(live.drivePetrol.getReadRequest(), 0);
            EXPECT_EQ(form->readReports(), eReadReports::prompt);
            // The controller's arrays: petrol, gas and speed per entry, the
            // first all-zero entry ends them.
            const unsigned short entries[][3] = {{3000, 0, 1500}, {4000, 0, 2500}, {0, 3600, 2000}};
            for (int i = 0; i < 75; ++i) {
                const bool point = c.points && i < 3;
                live.drivePetrol.value()[i] = point ? entries[i][0] : 0;
                live.driveGas.value()[i] = point ? entries[i][1] : 0;
                live.driveRpm.value()[i] = point ? entries[i][2] : 0;
            }
            form->display(&live.drivePetrol);
            form->display(&live.driveGas);
            form->display(&live.driveRpm);
            EXPECT_FALSE(form->IsCalibrating());
            if (c.points) {
                // k and tau are in the tree, not on the controller yet.
                EXPECT_EQ(*live.calib.autoCalib.k.value(), 828);   // (3.6 - 0.7) / 3.5
                EXPECT_NE(*live.calib.autoCalib.tau.value(), 0);
                EXPECT_EQ(runEnd(), idleStopping);
                daemonWritesEverything();
            }
        }
        EXPECT_EQ(runEnd(), c.said);
        EXPECT_FALSE(form->hasInterruptedRun());
        EXPECT_FALSE(form->writeBackWaitsForLine());
    }
}

// Lost once the arrays gave their result but before it was written: the
// same controller gets that result when it is back, and only then does the
// window say it was written.
TEST_F(IdleWindowInterrupted, AControllerSideResultLostBeforeItWasWrittenGoesOutOnTheReturn) {
    controllerAsBefore(10950);
    settleTree();
    form->StartBtnClick();
    ASSERT_NE(dynamic_cast<cObsoleteIdleCalib*>(form->calib), nullptr);
    lineLost();
    setFirmware(live, 10950);
    settleTree();
    form->tree(dcInitialReadDone, 0);
    daemonWritesEverything();
    const unsigned short entries[][3] = {{3000, 0, 1500}, {4000, 0, 2500}, {0, 3600, 2000}};
    for (int i = 0; i < 3; ++i) {
        live.drivePetrol.value()[i] = entries[i][0];
        live.driveGas.value()[i] = entries[i][1];
        live.driveRpm.value()[i] = entries[i][2];
    }
    form->display(&live.drivePetrol);
    form->display(&live.driveGas);
    form->display(&live.driveRpm);
    ASSERT_FALSE(form->IsCalibrating());
    ASSERT_EQ(*live.calib.autoCalib.k.value(), 828);

    lineLost();
    EXPECT_EQ(runEnd(), idleLostAgain);
    EXPECT_TRUE(form->hasInterruptedRun());
    // Back with the controller's own k: the result goes in again.
    setFirmware(live, 10950);
    *live.calib.autoCalib.k.value() = 1000;
    settleTree();
    form->tree(dcInitialReadDone, 0);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 828);
    EXPECT_NE(live.calib.autoCalib.k.getWriteRequest(), 0);
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), idleStopping);
    daemonWritesEverything();
    EXPECT_EQ(runEnd(), idleStoppedWithResult);
    EXPECT_FALSE(form->hasInterruptedRun());
}

TEST_F(IdleWindowInterrupted, TheEndDoesNotWaitForAControllerThatIsNotConnected) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    lineLost();
    connected = false;
    form->stopCalibrationAtExit();
    EXPECT_FALSE(form->hasInterruptedRun());
    connected = true;
    readAgain(runSerial, behemothFw);
    EXPECT_TRUE(writeRequestsOf(live).empty());
}

TEST_F(IdleWindowInterrupted, TheEndWritesBackToTheSameControllerReadButNotReported) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    lineLost();
    setFirmware(live, behemothFw);
    settleTree();
    form->stopCalibrationAtExit();
    EXPECT_FALSE(form->hasInterruptedRun());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    const auto paths = writeRequestsOf(live);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "calib.autoCalib.k"), paths.end());
}
