// A drive calibration in the whole program against the emulated controller:
// the fuel it asks for on the wire, the restore of every saved node on the
// wire, the program's end with a calibration running, and a replay started
// while one runs.

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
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
#include "elapsed_ms.h"
#include "scoped_line_allowance.h"
#include "framework/Bs_result.h"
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

    // Waits, without running the window thread (so without a tick of its
    // timers, and nothing more is asked), until the controller has got
    // `count` fuel commands: those asked for so far, still on their way.
    bool waitForCommandsOnTheWire(std::size_t count) const {
        const auto t0 = std::chrono::steady_clock::now();
        while (writesTo(*emulator, "controller.control").size() < count) {
            if (msSince(t0) > 10000) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    sDriveCalibStubFactory stubs;
    std::unique_ptr<cConnectionWatch> watch;
    // Every run here must keep its line: a stall of the machine must not
    // pass for a lost one.
    cScopedLineAllowance stallProof_;
};

// A tick of the drive window's fuel timer: when (ms after the test set up
// its watch) and how many answers the run had given by then.
struct sFuelTimerTick {
    double ms;
    std::size_t answers;
};

}  // namespace

TEST_F(DriveCalibProgram, TheFuelCommandGoesOutEveryTwoSecondsUntilTheControllerRunsOnGas) {
    emulator->set("controller.control", 0x80);
    // The controller waits on its own until the test brings the gas.
    controllerReactions(*emulator).setFuelWaitTicks(100000);
    running();
    if (HasFatalFailure()) return;
    // The run's answers to "fuel reached?" (the stub is asked nowhere but on
    // the runner's fuel timer). Shared: the run outlives this body.
    auto reached = std::make_shared<std::vector<bool>>();
    // When the run was asked: its own ticks of the fuel timer.
    auto askedAt = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    stubs.prepare = [reached, askedAt](cDriveCalibStub& s) {
        s.fuelReached = [reached, askedAt] {
            askedAt->push_back(std::chrono::steady_clock::now());
            reached->push_back(liveFuel() == 2);
            return reached->back();
        };
    };
    // Each tick of the window's fuel timer, with the answers given by then:
    // this handler comes after the window's own, so it sees each tick once
    // the runner has acted on it.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<sFuelTimerTick> ticks;
    QObject tickWatch;
    QObject::connect(AutoDriveForm->SwitchFuelTM, &QTimer::timeout, &tickWatch,
                     [&] { ticks.push_back({msBetween(t0, std::chrono::steady_clock::now()), reached->size()}); });
    auto commandsAsked = [&] { return static_cast<std::size_t>(std::count(reached->begin(), reached->end(), false)); };
    auto sentCommands = [&] { return writesTo(*emulator, "controller.control"); };
    // What the timer did and what went out, for a failure.
    auto record = [&] {
        std::string text = "\nthe fuel timer's ticks (ms after the watch began, answers by then):";
        for (const sFuelTimerTick& t : ticks) {
            text += " " + std::to_string(std::lround(t.ms)) + " (" + std::to_string(t.answers) + ")";
        }
        text += "\nthe run's answers, reached or not:";
        for (const bool r : *reached) text += r ? " yes" : " no";
        text += "\nthe commands on the wire (ms after the watch began):";
        for (const sTransaction& t : sentCommands()) text += " " + std::to_string(std::lround(msBetween(t0, t.at)));
        return text + "\n" + trafficDump(*emulator);
    };

    emulator->set("display.currFuel", 3);   // petrol
    ASSERT_TRUE(pacedWaitUntil([] { return liveFuel() == 3; }, 10000));
    emulator->clearRequests();
    watch->step("the run asks for gas");
    startedFromTheChartPage();
    const std::size_t ticksBeforeTheRun = ticks.size();
    // Four ticks of the timer in the run, and four commands on the wire.
    const bool fourCommands = pacedWaitUntil(
        [&] { return watch->lost() || (ticks.size() >= ticksBeforeTheRun + 4 && sentCommands().size() >= 4); }, 40000);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(fourCommands) << record();
    ASSERT_TRUE(runOn());

    // Every command went out on a tick: the run was asked once per tick and
    // nowhere else, and the wire carries one command per "not reached".
    auto expectOneAnswerPerTick = [&] {
        for (std::size_t i = ticksBeforeTheRun; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].answers, i - ticksBeforeTheRun + 1) << "answers by tick " << i << record();
        }
    };
    expectOneAnswerPerTick();
    EXPECT_TRUE(waitForCommandsOnTheWire(commandsAsked())) << record();
    EXPECT_EQ(sentCommands().size(), commandsAsked()) << record();
    for (const sTransaction& t : sentCommands()) EXPECT_EQ(t.bytesOf("controller.control"), Bytes{0x81});

    // On gas: the ticks go on, and no more commands.
    watch->step("the controller runs on gas");
    emulator->set("display.currFuel", 2);
    ASSERT_TRUE(pacedWaitUntil([&] { return watch->lost() || liveFuel() == 2; }, 10000));
    const std::size_t ticksOnGas = ticks.size();
    const bool twoTicksOnGas = pacedWaitUntil([&] { return watch->lost() || ticks.size() >= ticksOnGas + 2; }, 30000);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(twoTicksOnGas) << record();
    EXPECT_TRUE(runOn());
    ASSERT_GE(reached->size(), 2u) << record();
    EXPECT_TRUE(reached->back() && (*reached)[reached->size() - 2]) << "answered on gas" << record();
    expectOneAnswerPerTick();
    EXPECT_TRUE(waitForCommandsOnTheWire(commandsAsked())) << record();
    EXPECT_EQ(sentCommands().size(), commandsAsked()) << record();
    // The run was asked every two seconds: on average over its ticks, so
    // that a machine that let one tick go late (a late tick never brings
    // the next one forward) cannot make half the interval look right.
    ASSERT_GE(askedAt->size(), 6u) << record();
    const double meanMs = msBetween(askedAt->front(), askedAt->back()) / static_cast<double>(askedAt->size() - 1);
    EXPECT_GE(meanMs, 1500.0) << record();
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
    // The end's writes went out before the daemon stopped: the masks as
    // they were before the run, which the program's end leaves (not those
    // its stop puts for the fuel the controller runs on).
    ASSERT_EQ(writesTo(*emulator, "config.injector.enableMaskOnPet").size(), 1u) << trafficDump(*emulator);
    EXPECT_EQ(writesTo(*emulator, "config.injector.enableMaskOnPet")[0].bytesOf("config.injector.enableMaskOnPet"),
              Bytes{0x00});
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), Bytes{0x00});
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnGas"), Bytes{0x0F});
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
    // The run's k on the controller, its answer taken: the device daemon's
    // stop at the play then cuts no write of it short, which would show in
    // the tree what the controller held before.
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*emulator);
    gDevice->lock();
    const unsigned k = *gDevice->calib.autoCalib.k.constValue();
    gDevice->unlock();
    ASSERT_EQ(emulator->get("calib.autoCalib.k"), k);

    // The tree as the run was left, looked at while the file is chosen: the
    // run was dropped by then, and the replay, whose thread writes its
    // records into the tree, has not begun.
    struct {
        int abandons = -1;
        unsigned k = 0;
        int kWriteRequest = -1;
    } atTheChoice;
    FileDialogHook fixtureHook;
    fixtureHook = setFileDialogHook([&](const sFileDialogRequest& request) {
        atTheChoice.abandons = stubs.log.count("abandon");
        gDevice->lock();
        atTheChoice.k = *gDevice->calib.autoCalib.k.constValue();
        atTheChoice.kWriteRequest = gDevice->calib.autoCalib.k.getWriteRequest();
        gDevice->unlock();
        return fixtureHook(request);
    });
    dialogAnswer = QString::fromStdString(file.path());
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay);
    setFileDialogHook(fixtureHook);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    EXPECT_FALSE(AutoDriveForm->IsCalibrating());
    EXPECT_EQ(stubs.log.count("abandon"), 1);
    EXPECT_EQ(stubs.log.count("stop"), 0);
    EXPECT_EQ(atTheChoice.abandons, 1);
    EXPECT_EQ(atTheChoice.k, k);   // nothing restored
    EXPECT_EQ(atTheChoice.kWriteRequest, 0);
}

// "Factory settings" while a calibration runs would be undone by the run's
// end ("No" writes the settings the run began with): it is refused, with a
// word to end the run first, and nothing reaches the controller. Once the
// run has ended, the factory settings are restored and stay.
TEST_F(DriveCalibProgram, FactorySettingsWaitForTheRunsEnd) {
    const char* const k = "calib.autoCalib.k";
    const Bytes factoryK = emulator->bytes(k);
    controllerReactions(*emulator).keepAsFactorySettings();
    Bytes sessionK = factoryK;
    sessionK.back() ^= 0x01;
    emulator->setBytes(k, sessionK);
    running();
    if (HasFatalFailure()) return;
    startedFromTheChartPage();
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    emulator->clearRequests();

    watch->step("factory settings during the run");
    boxes.clear();
    MainForm->RestoreBtnClick(MainForm->RestoreBtn);
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(
                         "The factory settings are not restored while a calibration runs: end the calibration first.")}));
    ASSERT_TRUE(runOn());
    ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk);
    EXPECT_TRUE(writesTo(*emulator, "controller.eepromMemSet").empty()) << trafficDump(*emulator);

    watch->step("the run ends with No");
    AutoDriveForm->TBmaxCalibStartBtnClick();
    ASSERT_FALSE(AutoDriveForm->IsCalibrating());
    ASSERT_TRUE(pacedWaitUntil([&] { return !writesTo(*emulator, k).empty(); }, 10000)) << trafficDump(*emulator);
    ASSERT_EQ(emulator->bytes(k), sessionK);

    watch->step("factory settings after the run");
    boxes.clear();
    const MessageBoxHook previous = setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    MainForm->RestoreBtnClick(MainForm->RestoreBtn);
    const bool restored = pacedWaitUntil([&] { return emulator->bytes(k) == factoryK && boxes.size() >= 2; }, 20000);
    setMessageBoxHook(previous);
    ASSERT_TRUE(restored) << trafficDump(*emulator);
    ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk);
    EXPECT_EQ(emulator->bytes(k), factoryK);
    EXPECT_FALSE(watch->lost()) << watch->report(*emulator);
}
