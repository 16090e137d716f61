// A drive calibration in the whole program against the emulated controller:
// the fuel it asks for on the wire, the restore of every saved node on the
// wire, the program's end with a calibration running, and a replay started
// while one runs.

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/core/App_globals.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "capture_file_builder.h"
#include "connection_watch.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "drive_calib_stub.h"
#include "gui/display/Gui_display.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every node a chart-page start saves for the user's "No".
const char* const savedNodes[] = {
    "calib.autoCalib.k",          "calib.autoCalib.tau",           "calib.autoCalib.kB",
    "calib.autoCalib.bMax",       "calib.changeOver.pressOffTab",  "config.injector.injCharacteristic",
    "config.injector.typeOfAlgorithm", "calib.userMap",
};

class DriveCalibProgram : public StartupFixture {
protected:
    // The program running and connected, a stub factory in the window.
    void running() {
        watch = std::make_unique<cConnectionWatch>([] { return static_cast<QObject*>(AutoDriveForm); });
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        // The daemon may be ready before the window has handled the
        // connection's reports; its identification would drop a run started
        // before.
        ASSERT_TRUE(pacedWaitUntil([&] { return watch->connectionHandled(); }, 10000));
        AutoDriveForm->setCalibFactory(stubs.make());
    }

    // A run started from the chart page as "Autocalibration" opens it.
    void startedFromTheChartPage() {
        AutoDriveForm->Open(4);
        AutoDriveForm->TBmaxCalibStartBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    }

    static unsigned liveFuel() {
        gDevice->lock();
        const unsigned fuel = *gDevice->display.currFuel.constValue();
        gDevice->unlock();
        return fuel;
    }

    // The run is on; a new identification would drop it.
    bool runOn() const { return stubs.log.alive > 0 && AutoDriveForm->IsCalibrating(); }
    // The stub of the run on, once it has taken a sample.
    bool sampled() const { return runOn() && stubs.last->samples > 0; }

    sDriveCalibStubFactory stubs;
    std::unique_ptr<cConnectionWatch> watch;
};

}  // namespace

TEST_F(DriveCalibProgram, TheFuelCommandGoesOutEveryTwoSecondsUntilTheControllerRunsOnGas) {
    emulator->set("controller.control", 0x80);
    // The controller waits on its own until the test brings the gas.
    controllerReactions(*emulator).setFuelWaitTicks(100000);
    running();
    if (HasFatalFailure()) return;
    stubs.prepare = [](cDriveCalibStub& s) { s.fuelReached = [] { return liveFuel() == 2; }; };
    emulator->set("display.currFuel", 3);   // petrol
    ASSERT_TRUE(pacedWaitUntil([] { return liveFuel() == 3; }, 10000));
    emulator->clearRequests();
    watch->step("the run asks for gas");
    startedFromTheChartPage();
    const bool twoCommands = pacedWaitUntil(
        [&] { return watch->lost() || writesTo(*emulator, "controller.control").size() >= 2; }, 15000);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(twoCommands) << trafficDump(*emulator);
    ASSERT_TRUE(runOn());
    const auto sent = writesTo(*emulator, "controller.control");
    for (const sTransaction& t : sent) EXPECT_EQ(t.bytesOf("controller.control"), Bytes{0x81});
    // Paced by the 2000 ms timer (a loaded line may delay a write).
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(sent[1].at - sent[0].at).count();
    EXPECT_GE(gap, 1000);

    // On gas: no more commands.
    watch->step("the controller runs on gas");
    emulator->set("display.currFuel", 2);
    ASSERT_TRUE(pacedWaitUntil([&] { return watch->lost() || liveFuel() == 2; }, 10000));
    const std::size_t onGas = writesTo(*emulator, "controller.control").size();
    pacedWaitUntil([&] { return watch->lost(); }, 4500);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    EXPECT_TRUE(runOn());
    EXPECT_EQ(writesTo(*emulator, "controller.control").size(), onGas) << trafficDump(*emulator);
}

TEST_F(DriveCalibProgram, NoWritesEverySavedNodeWithItsSavedBytesEvenWhereTheControllerHoldsThem) {
    running();
    if (HasFatalFailure()) return;
    std::vector<std::string> present;
    for (const char* path : savedNodes) {
        if (emulator->has(path)) present.push_back(path);
    }
    ASSERT_GE(present.size(), 6u);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    std::vector<Bytes> before;
    for (const std::string& path : present) before.push_back(emulator->bytes(path));

    watch->step("the run changes k and bMax");
    startedFromTheChartPage();
    // The run changes k and bMax; the daemon writes them.
    stubs.last->onSampleDo = [](cDriveCalibStub& s) {
        s.view()->SetK(0.5f);
        s.view()->SetBMax(2.5f);
    };
    pacedWaitUntil([&] { return watch->lost() || (sampled() && emulator->bytes("calib.autoCalib.k") != before[0]); },
                   15000);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(runOn());
    stubs.last->onSampleDo = {};
    ASSERT_NE(emulator->bytes("calib.autoCalib.k"), before[0]);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    emulator->clearRequests();

    // The stop question, answered No.
    watch->step("the stop writes every saved node");
    boxes.clear();
    AutoDriveForm->TBmaxCalibStartBtnClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(AutoDriveForm->IsCalibrating());
    EXPECT_EQ(stubs.log.count("stop"), 1);
    for (std::size_t i = 0; i < present.size(); ++i) {
        SCOPED_TRACE(present[i]);
        ASSERT_TRUE(pacedWaitUntil([&] { return !writesTo(*emulator, present[i]).empty(); }, 10000))
            << trafficDump(*emulator);
        EXPECT_EQ(writesTo(*emulator, present[i]).back().bytesOf(present[i]), before[i]);
        EXPECT_EQ(emulator->bytes(present[i]), before[i]);
    }
    EXPECT_FALSE(watch->lost()) << watch->report(*emulator);
}

TEST_F(DriveCalibProgram, AtTheEndARunningCalibrationsStopReachesTheControllerBeforeTheDaemonStops) {
    emulator->set("config.injector.enableMaskOnPet", 0x00);
    emulator->set("config.injector.enableMaskOnGas", 0x0F);
    running();
    if (HasFatalFailure()) return;
    // Its stop puts the masks back, as the unified calibration's does.
    stubs.prepare = [](cDriveCalibStub& s) {
        s.onStop = [](cDriveCalibStub&) {
            gDevice->lock();
            *gDevice->config.injector.enableMaskOnPet.value() = 0x0F;
            *gDevice->config.injector.enableMaskOnGas.value() = 0x00;
            gDevice->config.injector.enableMaskOnPet.setWriteRequest(1);
            gDevice->config.injector.enableMaskOnGas.setWriteRequest(1);
            gDevice->unlockAndNotify();
        };
    };
    watch->step("the run goes on with its window closed");
    startedFromTheChartPage();
    AutoDriveForm->Close();   // it runs on with the window closed
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    emulator->clearRequests();
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(runOn());

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(stubs.log.actions(), (std::vector<std::string>{"start", "stop", "deleted"}));
    EXPECT_EQ(stubs.log.alive, 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), Bytes{0x0F}) << trafficDump(*emulator);
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnGas"), Bytes{0x00});
    EXPECT_EQ(writesTo(*emulator, "config.injector.enableMaskOnPet").size(), 1u);
}

TEST_F(DriveCalibProgram, AReplayStartedWhileACalibrationRunsDropsIt) {
    TempCaptureFile file;
    sCaptureSample s;
    s.rpm = 1500;
    ASSERT_TRUE(CaptureFileBuilder().header().record(s).writeTo(file.path()));
    running();
    if (HasFatalFailure()) return;
    watch->step("the run takes a sample");
    startedFromTheChartPage();
    stubs.last->onSampleDo = [](cDriveCalibStub& c) { c.view()->SetK(0.6f); };
    pacedWaitUntil([&] { return watch->lost() || sampled(); }, 15000);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(sampled());
    stubs.last->onSampleDo = {};
    stubs.log.calls.clear();
    gDevice->lock();
    const unsigned k = *gDevice->calib.autoCalib.k.constValue();
    gDevice->unlock();

    dialogAnswer = QString::fromStdString(file.path());
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    EXPECT_FALSE(AutoDriveForm->IsCalibrating());
    EXPECT_EQ(stubs.log.count("abandon"), 1);
    EXPECT_EQ(stubs.log.count("stop"), 0);
    gDevice->lock();
    EXPECT_EQ(*gDevice->calib.autoCalib.k.constValue(), k);   // nothing restored
    gDevice->unlock();
}
