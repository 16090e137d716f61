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
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/core/App_globals.h"
#include "calib/Calib_idle_behemoth.h"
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
#include "controller_emulator_idle_k_plant.h"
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
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        ASSERT_TRUE(pumpEventsUntil([] { return liveFuel() == 3; }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (const char* path : idleSavedNodes) before.push_back(emulator->bytes(path));
    }

    static unsigned liveFuel() {
        gDevice->lock();
        const unsigned fuel = *gDevice->display.currFuel.constValue();
        gDevice->unlock();
        return fuel;
    }

    // A run that has written its masks and moved k, as its search would. A
    // loaded machine may lose the connection meanwhile; the new
    // identification ends the run, as it must: then it starts again.
    void runMovedK() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(waitConnected());
            AutoIdleForm->StartBtnClick();
            ASSERT_TRUE(AutoIdleForm->IsCalibrating());
            const bool masks = pumpEventsUntil(
                [&] {
                    return !AutoIdleForm->IsCalibrating() ||
                           !writesTo(*emulator, "config.injector.enableMaskOnGas").empty();
                },
                10000);
            if (!AutoIdleForm->IsCalibrating()) continue;
            ASSERT_TRUE(masks) << trafficDump(*emulator);
            gDevice->lock();
            *gDevice->calib.autoCalib.k.value() = static_cast<unsigned short>(before0() + 300);
            gDevice->unlockAndNotify();
            const bool moved = pumpEventsUntil(
                [&] { return !AutoIdleForm->IsCalibrating() || emulator->bytes("calib.autoCalib.k") != before[0]; },
                10000);
            if (!AutoIdleForm->IsCalibrating()) continue;
            ASSERT_TRUE(moved);
            return;
        }
        FAIL() << "the connection was lost in every attempt";
    }

    bool allRestored() const {
        for (std::size_t i = 0; i < std::size(idleSavedNodes); ++i) {
            if (emulator->bytes(idleSavedNodes[i]) != before[i]) return false;
        }
        return emulator->bytes("config.injector.enableMaskOnPet") == Bytes{0xFF} &&
               emulator->bytes("config.injector.enableMaskOnGas") == Bytes{0x00};
    }

    void expectRestored() {
        pumpEventsUntil([&] { return allRestored(); }, 10000);
        for (std::size_t i = 0; i < std::size(idleSavedNodes); ++i) {
            EXPECT_EQ(emulator->bytes(idleSavedNodes[i]), before[i]) << idleSavedNodes[i] << trafficDump(*emulator);
        }
        EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), Bytes{0xFF});
        EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnGas"), Bytes{0x00});
    }

    unsigned before0() const { return (unsigned(before[0][0]) << 8) | before[0][1]; }

    std::vector<Bytes> before;
    unsigned startK = 1000;
};

}  // namespace

TEST_F(IdleCalibProgram, StartFollowsTheReducerTemperature) {
    running();
    if (HasFatalFailure()) return;
    emulator->set("display.reducerTemp", 40);
    EXPECT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->StartBtn->isEnabled(); }, 10000));
    EXPECT_EQ(AutoIdleForm->InfoLL->text(), QString::fromUtf8("Engine's temperature (40°C) is too low (min. 50°C)"));
    emulator->set("display.reducerTemp", 55);
    EXPECT_TRUE(pumpEventsUntil([] { return AutoIdleForm->StartBtn->isEnabled(); }, 10000));
    EXPECT_EQ(AutoIdleForm->InfoLL->text(), QStringLiteral("Press Start to begin."));
}

TEST_F(IdleCalibProgram, StopOnGasSwitchesOnceAndPutsEverythingBack) {
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    emulator->set("display.currFuel", 2);
    ASSERT_TRUE(pumpEventsUntil([] { return liveFuel() == 2; }, 10000));
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    emulator->clearRequests();

    AutoIdleForm->StartBtnClick();
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    ASSERT_TRUE(pumpEventsUntil([&] { return emulator->bytes("calib.autoCalib.k") == before[0]; }, 10000))
        << trafficDump(*emulator);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    expectRestored();
    pumpFor(1500);   // the fuel timer is off: no repeat
    const auto control = writesTo(*emulator, "controller.control");
    ASSERT_EQ(control.size(), 1u) << trafficDump(*emulator);
    EXPECT_EQ(control[0].bytesOf("controller.control")[0] & 0x01, 0x01);
}

TEST_F(IdleCalibProgram, QuittingMidRunPutsEverythingBackBeforeTheDaemonStops) {
    running();
    if (HasFatalFailure()) return;
    // The run must still be on when the program ends: a connection lost on
    // a loaded machine ends it before (as it must), and it starts again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        runMovedK();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        emulator->clearRequests();
        if (AutoIdleForm->IsCalibrating()) break;
    }
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    expectRestored();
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
    gDevice->lock();
    const unsigned k = *gDevice->calib.autoCalib.k.constValue();
    gDevice->unlock();

    dialogAnswer = QString::fromStdString(file.path());
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    EXPECT_FALSE(AutoIdleForm->SwitchFuelTM->isActive());
    gDevice->lock();
    EXPECT_EQ(*gDevice->calib.autoCalib.k.constValue(), k);   // nothing put back
    EXPECT_EQ(gDevice->calib.autoCalib.k.getWriteRequest(), 0);
    gDevice->unlock();
}

TEST_F(IdleCalibProgram, ALineClosedMidRunEndsItWithNothingLeftToWrite) {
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
    ASSERT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, 15000));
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

    // The controller back on the line: the program connects again, and
    // nothing of the old run reaches it, not even after two turns of the
    // fuel timer.
    emulator->clearRequests();
    ASSERT_EQ(emulator->reopenLine(), 0);
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 30000)) << trafficDump(*emulator);
    ASSERT_TRUE(waitConnected());
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    pumpFor(2500);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    for (const char* path : {"controller.control", "config.injector.enableMaskOnPet",
                             "config.injector.enableMaskOnGas", "calib.autoCalib.k", "calib.autoCalib.tau",
                             "config.injector.injCharacteristic", "config.injector.type",
                             "config.engine.nozzleDiameter"}) {
        EXPECT_TRUE(writesTo(*emulator, path).empty()) << path << trafficDump(*emulator);
    }
    EXPECT_FALSE(readsOf(*emulator, "display.rpm").empty());   // live again
}

namespace {

class IdleCalibFullRun : public IdleCalibProgram {
protected:
    // The car of the full runs: P0 3000 us, kTrue 1.10, 800 rpm, 60 C,
    // gas pressure raw 86 on sensor type 2; k 1000 unless said.
    void runningFast(unsigned firmware, unsigned sensorEmulation, unsigned k0 = 1000) {
        emulator = makeTarvosControllerEmulator(eMaVersion::V1, firmware);
        ASSERT_EQ(emulator->start(), 0);
        // A name that outlives the line, for a run started again (restart).
        ASSERT_EQ(emulator->linkPortName((root / "ttyEMU0").string()), 0);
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
        // The window has handled the connection's reports (they come in
        // order, before these reads): none of them resets the run.
        ASSERT_TRUE(pumpEventsUntil([&] { return clock->reports >= 3; }, 10000));
        emulator->clearRequests();
        startedAt = std::chrono::steady_clock::now();
    }

    // A loaded machine may lose the connection mid-run; the new
    // identification ends the run (Reset), as it must. The controller is
    // then set back as it was and connected afresh, for another run.
    void restart() {
        emulator->closeLine();
        ASSERT_TRUE(pumpEventsUntil([] { return !(gDevDaemon && gDevDaemon->isReady()); }, 30000));
        emulator->set("calib.autoCalib.k", startK);
        emulator->set("calib.autoCalib.tau", 77);
        emulator->set("display.currFuel", 3);
        emulator->set("config.injector.enableMaskOnPet", 0x0F);
        emulator->set("config.injector.enableMaskOnGas", 0xF0);
        emulator->withModel([&](cControllerModel&) { plantLog->writes.clear(); });
        ASSERT_EQ(emulator->reopenLine(), 0);
        ASSERT_TRUE(waitConnected(30000));
        ASSERT_TRUE(pumpEventsUntil([&] { return liveK() == startK && liveFuel() == 3; }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        emulator->clearRequests();
        emulator->withModel([&](cControllerModel&) { plantLog->writes.clear(); });
        startedAt = std::chrono::steady_clock::now();
        ++restarts;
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
    // A run that lost its connection on a loaded machine has ended (Reset):
    // the waits stop there rather than run out.
    static bool stateOrEnd(IdleCalibState s) { return !AutoIdleForm->IsCalibrating() || state() == s; }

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

    int restarts = 0;
    cScopedLiveTick fastTick_{5};
    std::shared_ptr<sIdleMultiplierLog> plantLog;
    std::unique_ptr<cDisplayReportClock> clock;
    std::chrono::steady_clock::time_point startedAt;
};

const int runLimitMs = 240000;   // a loaded machine; about 8 s here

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
    for (;;) {
        ASSERT_LT(restarts, 3) << "the connection was lost in every run";
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        ASSERT_TRUE(pumpEventsUntil([] { return stateOrEnd(icsAwaitIdle); }, runLimitMs)) << trafficDump(*emulator);
        if (state() == icsAwaitIdle) {
            ASSERT_TRUE(emulator->waitUntilIdle(5000));
            pumpEventsUntil([&] { return emulator->get("calib.autoCalib.k") == 1100; }, 10000);
            atPrompt.k = emulator->get("calib.autoCalib.k");
            atPrompt.pairs = dynamic_cast<cBehemothIdleCalib*>(AutoIdleForm->calib)->searchPairs().size();
            atPrompt.idlePage = AutoIdleForm->BehemothPhasePC->currentWidget() == AutoIdleForm->BehemothPostcalibTS;
            atPrompt.okShown = AutoIdleForm->OkBtn->isVisible();
            atPrompt.idleResultsWritten = !writesTo(*emulator, "config.engine.pgNom").empty() ||
                                          !writesTo(*emulator, "calib.changeOver.pressOffTab").empty();

            QTest::keyClick(AutoIdleForm, Qt::Key_F5);
            ASSERT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, runLimitMs))
                << trafficDump(*emulator);
            ASSERT_TRUE(emulator->waitUntilIdle(5000));
            // Ended by itself: the idle results went out.
            if (!writesTo(*emulator, "config.engine.pgNom").empty()) break;
        }
        restart();
        if (HasFatalFailure()) return;
    }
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

    std::cout << "[ full run ] " << clock->reports << " display reports, the last run " << took << " s, "
              << restarts << " restarts\n";
    expectWritesFollowTheFuel(true);
}

// Emulated gas pressure: the search ends without the idle prompt (the run
// could not end without an OK otherwise) and without an idle result.
TEST_F(IdleCalibFullRun, EmulatedGasPressureEndsAfterTheSearch) {
    runningFast(1101401, 0x08, 1100);
    if (HasFatalFailure()) return;

    for (;;) {
        ASSERT_LT(restarts, 3) << "the connection was lost in every run";
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        ASSERT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, runLimitMs))
            << trafficDump(*emulator);
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        // Ended by itself, not by a lost connection: the search's final k went out.
        if (!writesTo(*emulator, "calib.autoCalib.k").empty()) break;
        restart();
        if (HasFatalFailure()) return;
    }
    const double took = seconds();
    std::cout << "[ search only ] " << clock->reports << " display reports, the last run " << took << " s, "
              << restarts << " restarts\n";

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

    // A run until its search is refused and it has ended on petrol, started
    // again while a loaded machine loses the connection before the refusal;
    // false when no run got that far.
    bool runUntilRefusedAndEnded() {
        for (;;) {
            if (restarts >= 3) return false;
            AutoIdleForm->StartBtnClick();
            if (!AutoIdleForm->IsCalibrating()) return false;
            if (!pumpEventsUntil([] { return stateOrEnd(icsBackToPetrol); }, runLimitMs)) return false;
            if (AutoIdleForm->IsCalibrating()) {
                return pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, runLimitMs);
            }
            restart();
            if (HasFatalFailure()) return false;
        }
    }
};

}  // namespace

TEST_F(IdleCalibOutOfReach, ARefusedStepPutsEverythingBackAndItsReasonStays) {
    runningOutOfReach();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntilRefusedAndEnded()) << trafficDump(*emulator);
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
    ASSERT_TRUE(pumpEventsUntil([&] { return clock->reports >= seen + 40; }, 30000));
    EXPECT_EQ(infoText(), "The correction value is out of range");
    EXPECT_TRUE(AutoIdleForm->StartBtn->isEnabled());

    // Leaving the window ends it; shown again, the gate's text is back.
    AutoIdleForm->Close();
    AutoIdleForm->Show();
    const long long reopened = clock->reports;
    ASSERT_TRUE(pumpEventsUntil([&] { return clock->reports >= reopened + 5; }, 30000));
    EXPECT_EQ(infoText(), "Press Start to begin.");
}

TEST_F(IdleCalibOutOfReach, StartingAgainEndsTheReason) {
    runningOutOfReach();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntilRefusedAndEnded()) << trafficDump(*emulator);

    AutoIdleForm->StartBtnClick();
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());
    EXPECT_EQ(infoText(), "Do not move the throttle pedal");
    AutoIdleForm->StartBtnClick();   // the user's stop
    ASSERT_FALSE(AutoIdleForm->IsCalibrating());
    const long long seen = clock->reports;
    ASSERT_TRUE(pumpEventsUntil([&] { return clock->reports >= seen + 5; }, 30000));
    EXPECT_EQ(infoText(), "Press Start to begin.");
}
