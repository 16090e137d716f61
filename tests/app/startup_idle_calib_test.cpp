// The idle calibration in the whole program against the emulated controller:
// the temperature gate, the user's stop on gas and the program's end with a
// run going, as the controller sees them on the wire.

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/core/App_firmware_version.h"
#include "app/core/App_globals.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "framework/Bs_tick.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "capture_file_builder.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "gui/display/Gui_display.h"
#include "platform/Msw_number_format.h"
#include "connection_watch.h"
#include "controller_emulator_idle_k_plant.h"
#include "scoped_line_allowance.h"
#include "scoped_live_tick.h"
#include "display_report_clock.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a user's stop before the results puts back.
const char* const idleSavedNodes[] = {"calib.autoCalib.k", "calib.autoCalib.tau", "config.injector.injCharacteristic",
                                  "config.injector.type", "config.engine.nozzleDiameter"};

class IdleCalibProgram : public StartupFixture {
protected:
    // fuelWaitTicks: the controller's switch from petrol to gas in live
    // ticks of its own; by default it changes fuel only when the test says so.
    void running(int fuelWaitTicks = 100000) {
        emulator->set("display.reducerTemp", 60);
        emulator->set("display.currFuel", 3);
        emulator->set("display.rpm", 800);
        emulator->set("controller.hardwareVer", 3);
        emulator->set("config.engine.cylCount", 4);
        emulator->set("calib.autoCalib.tau", 77);
        emulator->set("calib.autoCalib.k", startK);
        emulator->set("config.injector.enableMaskOnPet", 0x0F);
        emulator->set("config.injector.enableMaskOnGas", 0xF0);
        controllerReactions(*emulator).setFuelWaitTicks(fuelWaitTicks);
        watch = std::make_unique<cConnectionWatch>([] { return static_cast<QObject*>(AutoIdleForm); });
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        // The daemon may be ready before the window has handled the
        // connection's reports; its identification would end a run started
        // before.
        ASSERT_TRUE(pacedWaitUntil([&] { return watch->connectionHandled(); }, 10000));
        ASSERT_TRUE(pacedWaitUntil([] { return liveFuel() == 3; }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (const char* path : idleSavedNodes) before.push_back(emulator->bytes(path));
    }

    static unsigned liveFuel() {
        gDevice->lock();
        const unsigned fuel = *gDevice->display.currFuel.constValue();
        gDevice->unlock();
        return fuel;
    }

    // A run that has written its masks and moved k, as its search would.
    // The connection must hold meanwhile: a new identification would end
    // the run.
    void runMovedK() {
        watch->step("the run starts and writes its masks");
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        const bool masks = pacedWaitUntil(
            [&] { return watch->lost() || !writesTo(*emulator, "config.injector.enableMaskOnGas").empty(); }, 10000);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_TRUE(masks) << trafficDump(*emulator);
        ASSERT_TRUE(AutoIdleForm->IsCalibrating()) << AutoIdleForm->InfoLL->text().toStdString();

        watch->step("the run moves k");
        gDevice->lock();
        *gDevice->calib.autoCalib.k.value() = static_cast<unsigned short>(before0() + 300);
        gDevice->unlockAndNotify();
        const bool moved =
            pacedWaitUntil([&] { return watch->lost() || emulator->bytes("calib.autoCalib.k") != before[0]; }, 10000);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_TRUE(moved) << trafficDump(*emulator);
        ASSERT_TRUE(AutoIdleForm->IsCalibrating()) << AutoIdleForm->InfoLL->text().toStdString();
    }

    // The program running, a run that has moved k, and the line quiet:
    // what reaches the controller from now on is the test's.
    void runGoingQuietly() {
        running();
        if (HasFatalFailure()) return;
        runMovedK();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        emulator->clearRequests();
    }

    // The masks a user's stop leaves (every cylinder on petrol), and those
    // the program's end leaves: as they were before the run.
    enum class eMasksAfter { petrol, asBefore };
    Bytes maskAfter(const char* path, eMasksAfter masks) const {
        if (masks == eMasksAfter::asBefore) {
            return Bytes{std::string(path) == "config.injector.enableMaskOnPet" ? std::uint8_t{0x0F} : std::uint8_t{0xF0}};
        }
        return Bytes{std::string(path) == "config.injector.enableMaskOnPet" ? std::uint8_t{0xFF} : std::uint8_t{0x00}};
    }

    bool allRestored(eMasksAfter masks) const {
        for (std::size_t i = 0; i < std::size(idleSavedNodes); ++i) {
            if (emulator->bytes(idleSavedNodes[i]) != before[i]) return false;
        }
        return emulator->bytes("config.injector.enableMaskOnPet") == maskAfter("config.injector.enableMaskOnPet", masks) &&
               emulator->bytes("config.injector.enableMaskOnGas") == maskAfter("config.injector.enableMaskOnGas", masks);
    }

    void expectRestored(eMasksAfter masks = eMasksAfter::petrol) {
        pacedWaitUntil([&] { return allRestored(masks); }, 10000);
        for (std::size_t i = 0; i < std::size(idleSavedNodes); ++i) {
            EXPECT_EQ(emulator->bytes(idleSavedNodes[i]), before[i]) << idleSavedNodes[i] << trafficDump(*emulator);
        }
        for (const char* mask : {"config.injector.enableMaskOnPet", "config.injector.enableMaskOnGas"}) {
            EXPECT_EQ(emulator->bytes(mask), maskAfter(mask, masks)) << mask;
        }
    }

    unsigned before0() const { return (unsigned(before[0][0]) << 8) | before[0][1]; }

    std::vector<Bytes> before;
    unsigned startK = 1000;
    std::unique_ptr<cConnectionWatch> watch;
    // Every run here must keep its line: a stall of the machine must not
    // pass for a lost one.
    std::optional<cScopedLineAllowance> stallProof_{std::in_place};
};

}  // namespace

TEST_F(IdleCalibProgram, StartFollowsTheReducerTemperature) {
    running();
    if (HasFatalFailure()) return;
    emulator->set("display.reducerTemp", 40);
    EXPECT_TRUE(pacedWaitUntil([] { return !AutoIdleForm->StartBtn->isEnabled(); }, 10000));
    EXPECT_EQ(AutoIdleForm->InfoLL->text(), QString::fromUtf8("Engine's temperature (40°C) is too low (min. 50°C)"));
    emulator->set("display.reducerTemp", 55);
    EXPECT_TRUE(pacedWaitUntil([] { return AutoIdleForm->StartBtn->isEnabled(); }, 10000));
    EXPECT_EQ(AutoIdleForm->InfoLL->text(), QStringLiteral("Press Start to begin."));
}

TEST_F(IdleCalibProgram, StopOnGasSwitchesOnceAndPutsEverythingBack) {
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    watch->step("the controller changes to gas");
    emulator->set("display.currFuel", 2);
    ASSERT_TRUE(pacedWaitUntil([&] { return watch->lost() || liveFuel() == 2; }, 10000));
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    emulator->clearRequests();

    watch->step("the user's stop puts everything back");
    AutoIdleForm->StartBtnClick();
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    ASSERT_TRUE(pacedWaitUntil([&] { return emulator->bytes("calib.autoCalib.k") == before[0]; }, 10000))
        << trafficDump(*emulator);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    expectRestored();
    pacedWaitUntil([&] { return watch->lost(); }, 1500);   // the fuel timer is off: no repeat
    EXPECT_FALSE(watch->lost()) << watch->report(*emulator);
    const auto control = writesTo(*emulator, "controller.control");
    ASSERT_EQ(control.size(), 1u) << trafficDump(*emulator);
    EXPECT_EQ(control[0].bytesOf("controller.control")[0] & 0x01, 0x01);
}

TEST_F(IdleCalibProgram, QuittingMidRunPutsEverythingBackBeforeTheDaemonStops) {
    runGoingQuietly();
    if (HasFatalFailure()) return;
    // The run is still on when the program ends.
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    // The settings from before the run, its masks as they were then.
    expectRestored(eMasksAfter::asBefore);
}

// "Factory settings" during an idle run would be undone by the run's end:
// it is refused with a word to end the run first, and nothing is sent.
TEST_F(IdleCalibProgram, FactorySettingsAreRefusedWhileARunGoes) {
    runGoingQuietly();
    if (HasFatalFailure()) return;

    boxes.clear();
    MainForm->RestoreBtnClick(MainForm->RestoreBtn);
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(
                         "The factory settings are not restored while a calibration runs: end the calibration first.")}));
    ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk);
    EXPECT_TRUE(writesTo(*emulator, "controller.eepromMemSet").empty()) << trafficDump(*emulator);
    EXPECT_TRUE(AutoIdleForm->IsCalibrating());
    EXPECT_FALSE(watch->lost()) << watch->report(*emulator);
}

TEST_F(IdleCalibProgram, AReplayStartedMidRunEndsItWithoutAWrite) {
    TempCaptureFile file;
    sCaptureSample sample;
    sample.rpm = 800;
    ASSERT_TRUE(CaptureFileBuilder().header().record(sample).writeTo(file.path()));
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    // The moved k on the controller, its answer taken: the device daemon's
    // stop at the play then cuts no write of it short, which would show in
    // the tree what the controller held before.
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*emulator);
    gDevice->lock();
    const unsigned k = *gDevice->calib.autoCalib.k.constValue();
    gDevice->unlock();
    ASSERT_EQ(emulator->get("calib.autoCalib.k"), k);

    // The tree as the run was left, looked at while the file is chosen: the
    // run was ended by then, and the replay, whose thread writes its records
    // into the tree, has not begun.
    struct {
        bool calibrating = true;
        unsigned k = 0;
        int kWriteRequest = -1;
    } atTheChoice;
    FileDialogHook fixtureHook;
    fixtureHook = setFileDialogHook([&](const sFileDialogRequest& request) {
        atTheChoice.calibrating = AutoIdleForm->IsCalibrating();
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
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    EXPECT_FALSE(AutoIdleForm->SwitchFuelTM->isActive());
    EXPECT_FALSE(atTheChoice.calibrating);
    EXPECT_EQ(atTheChoice.k, k);   // nothing put back
    EXPECT_EQ(atTheChoice.kWriteRequest, 0);
}

TEST_F(IdleCalibProgram, ALineClosedMidRunWritesNothingUntilTheSameControllerIsBackThenPutsItBack) {
    // The port by a name that outlives the line, so that the program can
    // connect again once the controller is back.
    ASSERT_EQ(emulator->linkPortName((root / "ttyEMU0").string()), 0);
    ::setenv("KARSOLIN_EXTRA_PORTS", emulator->portName().c_str(), 1);
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(emulator->waitUntilIdle(5000));

    emulator->closeLine();
    ASSERT_TRUE(pacedWaitUntil([] { return !AutoIdleForm->IsCalibrating(); }, 15000));
    // The program finds the controller again at its own allowance: an
    // attempt in the other protocol version, which the controller leaves
    // unanswered, waits the allowance out three times.
    stallProof_.reset();
    EXPECT_FALSE(AutoIdleForm->SwitchFuelTM->isActive());
    // Nothing of the run waits in the tree for a next connection.
    gDevice->lock();
    for (cElement* node : std::initializer_list<cElement*>{
             &gDevice->controller.control, &gDevice->config.injector.enableMaskOnPet,
             &gDevice->config.injector.enableMaskOnGas, &gDevice->calib.autoCalib.k, &gDevice->calib.autoCalib.tau,
             &gDevice->config.injector.injCharacteristic}) {
        EXPECT_EQ(node->getWriteRequest(), 0) << node->getPath();
    }
    gDevice->unlock();

    EXPECT_EQ(AutoIdleForm->RunEndLL->text(), QString::fromUtf8(run_interruption_text::connectionLost) +
                                                   QStringLiteral("\n") +
                                                   QString::fromUtf8(run_interruption_text::waitingForController));

    // The same controller back on the line: the program connects again and
    // puts back what a stop at that point of the run would have, once; the
    // run itself does not go on, not even after two turns of the fuel timer.
    emulator->clearRequests();
    ASSERT_EQ(emulator->reopenLine(), 0);
    ASSERT_TRUE(pacedWaitUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 30000)) << trafficDump(*emulator);
    ASSERT_TRUE(waitConnected());
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    expectRestored();
    pacedWaitUntil([] { return false; }, 2500);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_TRUE(writesTo(*emulator, "controller.control").empty()) << trafficDump(*emulator);   // still on petrol
    EXPECT_EQ(writesTo(*emulator, "calib.autoCalib.k").size(), 1u) << trafficDump(*emulator);
    EXPECT_FALSE(readsOf(*emulator, "display.rpm").empty());   // live again
    // Said once the daemon has reported the writes in.
    const QString written = QString::fromUtf8(run_interruption_text::connectionLost) + QStringLiteral("\n") +
                            QString::fromUtf8(run_interruption_text::writtenBack);
    EXPECT_TRUE(pacedWaitUntil([&] { return AutoIdleForm->RunEndLL->text() == written; }, 10000))
        << AutoIdleForm->RunEndLL->text().toStdString();
}

namespace {

const int runLimitMs = 240000;   // a loaded machine; about 8 s here

class IdleCalibFullRun : public IdleCalibProgram {
protected:
    // The car of the full runs: P0 3000 us, kTrue 1.10, 800 rpm, 60 C,
    // gas pressure raw 86 on sensor type 2; k 1000 unless said.
    void runningFast(unsigned firmware, unsigned sensorEmulation, unsigned k0 = 1000) {
        emulator = makeTarvosControllerEmulator(eMaVersion::V1, firmware);
        ASSERT_EQ(emulator->start(), 0);
        ::setenv("KARSOLIN_EXTRA_PORTS", emulator->portName().c_str(), 1);
        plantLog = attachIdleMultiplierPlant(*emulator, sIdleMultiplierPlant{});
        emulator->set("config.pressSensor.sensorType", 2);
        emulator->set("config.engine.engineType", 0);
        emulator->set("calib.autoCalib.bMax", 0);
        if (emulator->has("config.engine.sensorEmulation")) {
            emulator->set("config.engine.sensorEmulation", sensorEmulation);
        }
        startK = k0;
        running(1);
        if (HasFatalFailure()) return;
        ASSERT_EQ(liveK(), k0);
        AutoIdleForm->Show();
        clock = std::make_unique<cDisplayReportClock>(AutoIdleForm, 7'000'000);
        ASSERT_TRUE(pacedWaitUntil([&] { return clock->reports >= 3; }, 10000));
        emulator->clearRequests();
        startedAt = std::chrono::steady_clock::now();
    }

    // Starts a run and waits until it has ended, or is at the state given;
    // the connection must hold meanwhile.
    void runUntil(const std::string& step, IdleCalibState at = icsNone) {
        watch->step(step);
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        waitForRun(at);
    }
    void waitForRun(IdleCalibState at = icsNone) {
        const bool reached = pacedWaitUntil(
            [&] { return watch->lost() || !AutoIdleForm->IsCalibrating() || (at != icsNone && state() == at); },
            runLimitMs);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_TRUE(reached) << trafficDump(*emulator);
        if (at != icsNone) {
            ASSERT_EQ(state(), at) << "the run ended: " << AutoIdleForm->InfoLL->text().toStdString();
        }
    }

    static unsigned liveK() {
        gDevice->lock();
        const unsigned k = *gDevice->calib.autoCalib.k.constValue();
        gDevice->unlock();
        return k;
    }
    static IdleCalibState state() {
        auto* c = dynamic_cast<cBehemothIdleCalib*>(AutoIdleForm->calib);
        return c ? c->currentState() : icsNone;
    }

    // On the wire: on gas, the gas masks (on every step of the gas phases;
    // the daemon may join two steps' requests); fuel requests towards gas
    // first, back to petrol at the end, none in between that moved the car
    // off gas (idle: the gas phase of the idle measurement counts too).
    void expectWritesFollowTheFuel(bool idle) {
        int gasMasks = 0;
        std::vector<unsigned> switchedFrom;
        emulator->withModel([&](cControllerModel&) {
            for (const sIdleNotedWrite& w : plantLog->writes) {
                if (w.node == "controller.control") {
                    if (w.value & 0x01) switchedFrom.push_back(w.fuel);
                    continue;
                }
                if (w.fuel != 2) continue;
                ++gasMasks;
                EXPECT_EQ(w.value, w.node == "config.injector.enableMaskOnPet" ? 0x00u : 0xFFu) << w.node;
            }
        });
        // Four gas phases at least, each about 150 steps.
        EXPECT_GE(gasMasks, idle ? 100 : 80);
        ASSERT_GE(switchedFrom.size(), 2u);
        EXPECT_NE(switchedFrom.front(), 2u);
        EXPECT_EQ(switchedFrom.back(), 2u);
        std::size_t firstOnGas = 0;
        while (firstOnGas < switchedFrom.size() && switchedFrom[firstOnGas] != 2) ++firstOnGas;
        for (std::size_t i = firstOnGas; i < switchedFrom.size(); ++i) {
            EXPECT_EQ(switchedFrom[i], 2u) << "request " << i << " of " << switchedFrom.size();
        }
    }

    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    }

    cScopedLiveTick fastTick_{5};
    std::shared_ptr<sIdleMultiplierLog> plantLog;
    std::unique_ptr<cDisplayReportClock> clock;
    std::chrono::steady_clock::time_point startedAt;
};

}  // namespace

TEST_F(IdleCalibFullRun, FindsKThenMeasuresIdleAndWritesTheResults) {
    runningFast(1220000, 0);
    if (HasFatalFailure()) return;
    ASSERT_EQ(emulator->get("calib.autoCalib.tau"), 77);

    // What the window and the controller show at the prompt.
    struct sAtPrompt {
        long long k = 0;
        std::size_t pairs = 0;
        bool idlePage = false, okShown = false, idleResultsWritten = true;
    } atPrompt;
    runUntil("the search until the idle prompt", icsAwaitIdle);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    pacedWaitUntil([&] { return emulator->get("calib.autoCalib.k") == 1100; }, 10000);
    atPrompt.k = emulator->get("calib.autoCalib.k");
    atPrompt.pairs = dynamic_cast<cBehemothIdleCalib*>(AutoIdleForm->calib)->searchPairs().size();
    atPrompt.idlePage = AutoIdleForm->BehemothPhasePC->currentWidget() == AutoIdleForm->BehemothPostcalibTS;
    atPrompt.okShown = AutoIdleForm->OkBtn->isVisible();
    atPrompt.idleResultsWritten = !writesTo(*emulator, "config.engine.pgNom").empty() ||
                                  !writesTo(*emulator, "calib.changeOver.pressOffTab").empty();

    watch->step("the idle measurement after the prompt");
    QTest::keyClick(AutoIdleForm, Qt::Key_F5);
    waitForRun();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    const double took = seconds();
    // The run's last writes (the petrol masks) may still wait for the daemon
    // on a loaded machine, after a quiet spell on the line.
    ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk);

    EXPECT_EQ(atPrompt.k, 1100);
    EXPECT_EQ(atPrompt.pairs, 5u);
    EXPECT_TRUE(atPrompt.idlePage);
    EXPECT_TRUE(atPrompt.okShown);
    EXPECT_FALSE(atPrompt.idleResultsWritten);   // nothing before the OK

    EXPECT_EQ(emulator->get("calib.autoCalib.bMax"), 13475);
    EXPECT_EQ(emulator->getAll("calib.changeOver.pressOffTab"),
              (std::vector<long long>{0, 0, 0, 11, 19, 26, 34, 41, 49, 56, 63, 71, 78, 86, 93}));
    EXPECT_EQ(emulator->get("config.engine.pgNom"), 156);
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1100);
    EXPECT_EQ(emulator->get("display.currFuel"), 3);
    EXPECT_EQ(AutoIdleForm->StartBtn->text(), QStringLiteral("F7 Start"));
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnPet"), 0xFF);
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnGas"), 0x00);
    // The rail refreshed at the start and again after the write-back.
    EXPECT_EQ(writesTo(*emulator, "calib.autoCalib.tau").size(), 2u);
    EXPECT_GE(writesTo(*emulator, "config.injector.injCharacteristic").size(), 2u);
    EXPECT_EQ(emulator->get("calib.autoCalib.tau"), 0);
    std::vector<long long> characteristic;
    gDevice->lock();
    for (int i = 0; i < 41; ++i) characteristic.push_back(gDevice->config.injector.injCharacteristic.constValue()[i]);
    gDevice->unlock();
    EXPECT_EQ(emulator->getAll("config.injector.injCharacteristic"), characteristic);

    std::cout << "[ full run ] " << clock->reports << " display reports, the run " << took << " s\n";
    expectWritesFollowTheFuel(true);
}

// Emulated gas pressure: the search ends without the idle prompt (the run
// could not end without an OK otherwise) and without an idle result.
TEST_F(IdleCalibFullRun, EmulatedGasPressureEndsAfterTheSearch) {
    runningFast(1101401, 0x08, 1100);
    if (HasFatalFailure()) return;

    runUntil("the search");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    // Ended by itself: the search's final k went out.
    EXPECT_FALSE(writesTo(*emulator, "calib.autoCalib.k").empty()) << trafficDump(*emulator);
    const double took = seconds();
    std::cout << "[ search only ] " << clock->reports << " display reports, the run " << took << " s\n";

    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1100);
    EXPECT_TRUE(writesTo(*emulator, "calib.autoCalib.bMax").empty());
    EXPECT_TRUE(writesTo(*emulator, "config.engine.pgNom").empty());
    EXPECT_TRUE(writesTo(*emulator, "calib.changeOver.pressOffTab").empty());
    EXPECT_EQ(emulator->get("calib.autoCalib.bMax"), 0);
    EXPECT_EQ(emulator->get("display.currFuel"), 3);
    EXPECT_FALSE(AutoIdleForm->OkBtn->isVisible());
    EXPECT_EQ(AutoIdleForm->StartBtn->text(), QStringLiteral("F7 Start"));
    expectWritesFollowTheFuel(false);
}

namespace {

// A car out of the search's reach: from k 1000 it needs 3.0, so the search
// takes 1.2, 1.44 and 1.728, and 2.07 is refused. The car is a second plant
// over the full runs' own; the emulator runs its hooks in the order they
// were added, so this one's petrol time is the one the controller reports.
class IdleCalibOutOfReach : public IdleCalibFullRun {
protected:
    void runningOutOfReach() {
        runningFast(1220000, 0);
        if (HasFatalFailure()) return;
        sIdleMultiplierPlant needy;
        needy.kTrue = 3.0;
        attachIdleMultiplierPlant(*emulator, needy);
    }

    static std::string infoText() { return AutoIdleForm->InfoLL->text().toStdString(); }

    // A run until its search is refused and it has ended on petrol.
    void runUntilRefusedAndEnded() { runUntil("the search until its refusal and the way back to petrol"); }
};

}  // namespace

TEST_F(IdleCalibOutOfReach, ARefusedStepPutsEverythingBackAndItsReasonStays) {
    runningOutOfReach();
    if (HasFatalFailure()) return;
    runUntilRefusedAndEnded();
    if (HasFatalFailure()) return;
    EXPECT_EQ(infoText(), "The correction value is out of range");
    ASSERT_TRUE(emulator->waitUntilIdle(5000));

    // The search's steps went out before the refusal; all of it is back.
    std::vector<long long> ks;
    for (const sTransaction& t : writesTo(*emulator, "calib.autoCalib.k")) {
        const Bytes b = t.bytesOf("calib.autoCalib.k");
        ks.push_back((b[0] << 8) | b[1]);
    }
    ASSERT_FALSE(ks.empty()) << trafficDump(*emulator);
    EXPECT_EQ(ks.back(), 1000) << trafficDump(*emulator);
    EXPECT_NE(std::find(ks.begin(), ks.end(), 1728), ks.end()) << trafficDump(*emulator);
    expectRestored();
    EXPECT_EQ(emulator->get("calib.autoCalib.tau"), 77);
    EXPECT_EQ(emulator->get("display.currFuel"), 3);
    EXPECT_TRUE(writesTo(*emulator, "config.engine.pgNom").empty());
    EXPECT_EQ(AutoIdleForm->StartBtn->text().toStdString(), "F7 Start");
    EXPECT_EQ(AutoIdleForm->StatusLL->text().toStdString(), "Press Start to begin.");
    EXPECT_EQ(AutoIdleForm->KED->text().toStdString(), FormatFloat("0.00", 1.0).toStdString());

    // The reason stays over the temperature gate's reads of a warm engine.
    const long long seen = clock->reports;
    ASSERT_TRUE(pacedWaitUntil([&] { return clock->reports >= seen + 40; }, 30000));
    EXPECT_EQ(infoText(), "The correction value is out of range");
    EXPECT_TRUE(AutoIdleForm->StartBtn->isEnabled());

    // Leaving the window ends it; shown again, the gate's text is back.
    AutoIdleForm->Close();
    AutoIdleForm->Show();
    const long long reopened = clock->reports;
    ASSERT_TRUE(pacedWaitUntil([&] { return clock->reports >= reopened + 5; }, 30000));
    EXPECT_EQ(infoText(), "Press Start to begin.");
}

TEST_F(IdleCalibOutOfReach, StartingAgainEndsTheReason) {
    runningOutOfReach();
    if (HasFatalFailure()) return;
    runUntilRefusedAndEnded();
    if (HasFatalFailure()) return;

    AutoIdleForm->StartBtnClick();
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());
    EXPECT_EQ(infoText(), "Do not move the throttle pedal");
    AutoIdleForm->StartBtnClick();   // the user's stop
    ASSERT_FALSE(AutoIdleForm->IsCalibrating());
    const long long seen = clock->reports;
    ASSERT_TRUE(pacedWaitUntil([&] { return clock->reports >= seen + 5; }, 30000));
    EXPECT_EQ(infoText(), "Press Start to begin.");
}

namespace {

// An engine that settles after every change of what it burns (the fuel, the
// masks): its petrol time starts 30 % high and comes down over 100 reads of
// the display, 10 s of the run's clock, which the phases' settling waits
// out. A hook over the full runs' plant (hooks run in the order added).
void attachSettlingAfterChanges(cControllerEmulator& emu) {
    struct sSettling {
        long long fuel = -1, maskPet = -1, maskGas = -1;
        int readsSince = 0;
    };
    auto s = std::make_shared<sSettling>();
    const auto scale = [s](cControllerModel& m) {
        const double left = std::max(0.0, 1.0 - s->readsSince / 100.0);
        m.set("display.petInjTime", std::llround(m.get("display.petInjTime") * (1.0 + 0.3 * left)));
    };
    sModelHook hook;
    hook.onTick = scale;
    hook.beforeRead = [s, scale](cControllerModel& m, const sNodeAccess& a) {
        if (!a.touches("display.petInjTime")) return;
        const long long fuel = m.get("display.currFuel");
        const long long pet = m.get("config.injector.enableMaskOnPet");
        const long long gas = m.get("config.injector.enableMaskOnGas");
        if (fuel != s->fuel || pet != s->maskPet || gas != s->maskGas) {
            *s = sSettling{fuel, pet, gas, 0};
        } else {
            ++s->readsSince;
        }
        scale(m);
    };
    emu.addHook(std::move(hook));
}

class IdleCalibHeldByTheQuit : public IdleCalibFullRun {
protected:
    // The search alone (emulated gas pressure), on the settling engine.
    void settlingEngine() {
        runningFast(1101401, 0x08);
        if (HasFatalFailure()) return;
        attachSettlingAfterChanges(*emulator);
    }

    // The run started, and its petrol phase this many reports in.
    void intoThePetrolPhase(long reports) {
        watch->step("the run into its petrol phase");
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        waitForRun(icsPetrolPhase);
        if (HasFatalFailure()) return;
        const long from = clock->reports;
        const bool in = pacedWaitUntil(
            [&] { return watch->lost() || state() != icsPetrolPhase || clock->reports >= from + reports; },
            runLimitMs);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_TRUE(in);
        ASSERT_EQ(state(), icsPetrolPhase);
    }

    // The quit question, open while the engine gives `reports` display
    // reports (more than the petrol phase lasts), then `meanwhile`, then No.
    void quitQuestionOpenFor(long reports, const std::function<void()>& meanwhile = {}) {
        watch->step("the quit question, held open");
        setMessageBoxHook([this, reports, meanwhile](const sMessageBoxRequest& request) {
            boxes.push_back(request.text);
            if (request.buttons != TMsgButtons::YesNo) return int(mrOk);
            const long from = clock->reports;
            heldLongEnough = pumpEventsUntil([&] { return clock->reports >= from + reports; }, runLimitMs);
            stillRunsAtTheAnswer = AutoIdleForm->IsCalibrating();
            if (meanwhile) meanwhile();
            return int(mrNo);
        });
        MainForm->Show();   // as the message loop shows it
        QTest::keyClick(MainForm, Qt::Key_Escape);
        ASSERT_FALSE(boxes.empty());
        ASSERT_TRUE(boxes.back().endsWith(QStringLiteral("Do you really want to\nquit program?")))
            << boxes.back().toStdString();
        ASSERT_TRUE(MainForm->isVisible());
        ASSERT_TRUE(heldLongEnough);
        answeredAt = clock->reports;
    }

    bool heldLongEnough = false;
    bool stillRunsAtTheAnswer = false;
    long answeredAt = 0;
};

}  // namespace

// The run held by the quit question mid-way through its petrol phase (its
// clock running, 60 samples of an engine still settling in), longer than the
// phase lasts, then No: it goes on, measures the phase again, and finds the
// k a run never held finds on this engine (1100, as the next test shows).
TEST_F(IdleCalibHeldByTheQuit, NoLetsTheRunGoOnToTheResultOfARunNeverHeld) {
    settlingEngine();
    if (HasFatalFailure()) return;
    intoThePetrolPhase(60);
    if (HasFatalFailure()) return;
    quitQuestionOpenFor(400);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(stillRunsAtTheAnswer);
    // No: the run goes on; it must measure again, not end at once.
    EXPECT_TRUE(AutoIdleForm->IsCalibrating());
    waitForRun();
    if (HasFatalFailure()) return;
    EXPECT_GE(clock->reports - answeredAt, 250) << "the petrol phase measured again, then the gas phases";
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1100) << trafficDump(*emulator);
}

TEST_F(IdleCalibHeldByTheQuit, ARunNeverHeldOnTheSettlingEngineFindsTheEnginesK) {
    settlingEngine();
    if (HasFatalFailure()) return;
    runUntil("the search");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1100) << trafficDump(*emulator);
}

// A write of the run's refused while the question is open ends nothing yet;
// No ends the run as the user's stop would, and says why.
TEST_F(IdleCalibHeldByTheQuit, ARefusalMetWhileTheQuestionIsOpenEndsTheRunAfterNo) {
    settlingEngine();
    if (HasFatalFailure()) return;
    intoThePetrolPhase(20);
    if (HasFatalFailure()) return;
    bool refusedWhileOpen = false;
    quitQuestionOpenFor(20, [&] {
        // The run's last masks go out while the question is open, and the
        // controller refuses them.
        const auto quit = std::chrono::steady_clock::now();
        controllerReactions(*emulator).refuseWritesTo("config.injector.enableMaskOnGas");
        gDevice->lock();
        gDevice->config.injector.enableMaskOnGas.setWriteRequest(1);
        gDevice->unlockAndNotify();
        refusedWhileOpen = pumpEventsUntil(
            [&] {
                for (const sTransaction& w : writesTo(*emulator, "config.injector.enableMaskOnGas")) {
                    if (w.at > quit && !w.applied()) return true;
                }
                return false;
            },
            30000);
        // Let the refusal reach the window, then the next report after it.
        const long from = clock->reports;
        pumpEventsUntil([&] { return clock->reports >= from + 3; }, 30000);
        stillRunsAtTheAnswer = AutoIdleForm->IsCalibrating();
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(refusedWhileOpen) << trafficDump(*emulator);
    EXPECT_TRUE(stillRunsAtTheAnswer);
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    EXPECT_TRUE(AutoIdleForm->RunEndLL->text().startsWith(
        QStringLiteral("The calibration stopped: the controller refused \"Gas injectors enabled on gas\".")))
        << AutoIdleForm->RunEndLL->text().toStdString();
    // Its stop put the settings from before back.
    const auto savedBack = [&] {
        for (std::size_t i = 0; i < std::size(idleSavedNodes); ++i) {
            if (emulator->bytes(idleSavedNodes[i]) != before[i]) return false;
        }
        return true;
    };
    EXPECT_TRUE(pacedWaitUntil(savedBack, 10000)) << trafficDump(*emulator);
}


namespace {

// A setting the idle run's end puts back, as the windows name it.
struct sIdleQuitSetting {
    const char* path;
    const char* name;
};
const sIdleQuitSetting idleQuitSettings[] = {
    {"calib.autoCalib.k", "Correction value"},
    {"calib.autoCalib.tau", "offset [ms]"},
    {"config.injector.injCharacteristic", "Injector characteristic"},
    {"config.injector.type", "Injection type (Injection system)"},
    {"config.engine.nozzleDiameter", "Nozzle"},
    {"config.injector.enableMaskOnPet", "Gas injectors enabled on petrol"},
    {"config.injector.enableMaskOnGas", "Gas injectors enabled on gas"},
};

// What the line does just before Yes.
enum class eIdleQuitLine { fine, silent, cutAtTheGasMask };

struct sIdleQuitCase {
    const char* name;
    eIdleQuitLine line;
};

class IdleCalibQuitAfterItsFirstK : public IdleCalibHeldByTheQuit,
                                    public ::testing::WithParamInterface<sIdleQuitCase> {};

}  // namespace

// The current generation quit once its search has written its first k: the
// question says Yes writes the settings from before it back; with the line
// fine the controller holds every one of them afterwards, its masks
// included, and nothing more is said. With the line silent from just before
// Yes, or the write-back cut at the gas injectors' mask, the end's box names
// every setting the controller holds other than before the run, the
// correction value among them unless it is back, each once, in one line
// that names the controller once. At the program's own allowance.
TEST_P(IdleCalibQuitAfterItsFirstK, YesLeavesTheSettingsFromBeforeOrTheBoxNamesWhatTheControllerKeeps) {
    settlingEngine();
    if (HasFatalFailure()) return;
    std::vector<Bytes> beforeRun;
    for (const sIdleQuitSetting& s : idleQuitSettings) beforeRun.push_back(emulator->bytes(s.path));
    watch->step("the run to its first k");
    AutoIdleForm->StartBtnClick();
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());
    const bool kWritten = pacedWaitUntil(
        [&] { return watch->lost() || !writesTo(*emulator, "calib.autoCalib.k").empty(); }, runLimitMs);
    ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
    ASSERT_TRUE(kWritten) << trafficDump(*emulator);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());
    ASSERT_NE(emulator->bytes("calib.autoCalib.k"), beforeRun[0]);

    // The line's faults meet the program's own allowance from here.
    stallProof_.reset();
    const eIdleQuitLine line = GetParam().line;
    setMessageBoxHook([this, line](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (request.buttons != TMsgButtons::YesNo) return int(mrOk);
        if (line == eIdleQuitLine::silent) emulator->injectSilence(1000000);
        if (line == eIdleQuitLine::cutAtTheGasMask) emulator->injectSilence(1000, true, "config.injector.enableMaskOnGas");
        return int(mrYes);
    });
    boxes.clear();
    MainForm->Show();   // as the message loop shows it
    QTest::keyClick(MainForm, Qt::Key_Escape);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], QStringLiteral("An idle calibration is running: Yes stops it and writes the settings from "
                                       "before it back to the controller.\n\nDo you really want to\nquit program?"));
    EXPECT_EQ(endProgram(), 0);

    std::vector<std::size_t> notBack;
    for (std::size_t i = 0; i < std::size(idleQuitSettings); ++i) {
        if (emulator->bytes(idleQuitSettings[i].path) != beforeRun[i]) notBack.push_back(i);
    }
    if (line == eIdleQuitLine::fine) {
        EXPECT_EQ(boxes.size(), 1u) << boxes.back().toStdString();
        for (const std::size_t i : notBack) ADD_FAILURE() << idleQuitSettings[i].path << trafficDump(*emulator);
        return;
    }
    ASSERT_EQ(boxes.size(), 2u) << trafficDump(*emulator);
    const QString& box = boxes[1];
    const QString controller = QStringLiteral("controller with serial number %1 (firmware %2)")
                                   .arg(emulator->get("controller.serialNo"))
                                   .arg(QString::fromStdString(firmwareVersionName(emulator->get("controller.softwareVer"))));
    EXPECT_FALSE(box.contains(QLatin1Char('\n'))) << box.toStdString();
    EXPECT_EQ(box.count(controller), 1) << box.toStdString();
    for (std::size_t i = 0; i < std::size(idleQuitSettings); ++i) {
        const QString quoted = QLatin1Char('"') + QString::fromUtf8(idleQuitSettings[i].name) + QLatin1Char('"');
        const bool kept = std::find(notBack.begin(), notBack.end(), i) != notBack.end();
        // Named once if the controller keeps it; a setting it holds as
        // before is named only when its last write's answer never came.
        if (kept) {
            EXPECT_EQ(box.count(quoted), 1) << idleQuitSettings[i].name << "\n" << box.toStdString();
        } else {
            EXPECT_LE(box.count(quoted), 1) << idleQuitSettings[i].name << "\n" << box.toStdString();
        }
    }
    // The controller holds the k from before, or the box says it keeps it.
    if (emulator->bytes("calib.autoCalib.k") != beforeRun[0]) {
        EXPECT_TRUE(box.contains(QStringLiteral("\"Correction value\""))) << box.toStdString();
    }
    EXPECT_FALSE(notBack.empty()) << "the fault cut nothing" << trafficDump(*emulator);
}

INSTANTIATE_TEST_SUITE_P(Lines, IdleCalibQuitAfterItsFirstK,
                         ::testing::Values(sIdleQuitCase{"LineFine", eIdleQuitLine::fine},
                                           sIdleQuitCase{"SilentJustBeforeYes", eIdleQuitLine::silent},
                                           sIdleQuitCase{"CutAtTheGasInjectorsMask", eIdleQuitLine::cutAtTheGasMask}),
                         [](const ::testing::TestParamInfo<sIdleQuitCase>& info) { return std::string(info.param.name); });
