// An idle calibration cut off by a silent line, in the whole program against
// the emulated controller: the controller that comes back is the same one
// and gets what the run's stop puts back, or it is another one and gets
// nothing; as the emulator holds it, for both generations.

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/App_quit.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "app/core/App_globals.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "calib_line_watch.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "elapsed_ms.h"
#include "framework/Ipc_daemon_messages.h"
#include "readability_check.h"
#include "scoped_line_allowance.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using LineBytes = std::vector<std::uint8_t>;

// What the current generation's stop puts back before the run's results.
const char* const settingsOfTheRun[] = {"calib.autoCalib.k", "calib.autoCalib.tau",
                                        "config.injector.injCharacteristic", "config.injector.type",
                                        "config.engine.nozzleDiameter"};

constexpr unsigned idleRunSerial = 4711;
constexpr unsigned idleOtherSerial = 99887766;

// RunEndLL's two lines.
std::string idleCutOff(const char* second) { return std::string(run_interruption_text::connectionLost) + "\n" + second; }
// Requests the controller leaves unanswered at the most: more than the
// program needs to give the connection up (the test ends the silence then).
constexpr int silentRequests = 100000;

class IdleInterruptedProgram : public StartupFixture {
protected:
    // prepare: more of the controller's values, set before the connection.
    void connectTo(unsigned firmware, const std::function<void()>& prepare = {}) {
        if (firmware != 1220000) {
            emulator = makeTarvosControllerEmulator(eMaVersion::V1, firmware);
            ASSERT_EQ(emulator->start(), 0);
            ::setenv("KARSOLIN_EXTRA_PORTS", emulator->portName().c_str(), 1);
        }
        emulator->set("controller.serialNo", idleRunSerial);
        emulator->set("display.reducerTemp", 60);
        emulator->set("display.currFuel", 3);
        emulator->set("display.rpm", 800);
        emulator->set("calib.autoCalib.tau", 77);
        emulator->set("calib.autoCalib.k", 1000);
        if (emulator->has("config.injector.enableMaskOnPet")) {
            emulator->set("controller.hardwareVer", 3);
            emulator->set("config.engine.cylCount", 4);
            emulator->set("config.injector.enableMaskOnPet", 0x0F);
            emulator->set("config.injector.enableMaskOnGas", 0xF0);
        }
        if (prepare) prepare();
        controllerReactions(*emulator).setFuelWaitTicks(100000);
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        ASSERT_TRUE(pumpEventsUntil([] { return liveReducerTemp() == 60; }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (const char* path : settingsOfTheRun) {
            before.push_back(emulator->has(path) ? emulator->bytes(path) : LineBytes{});
        }
        AutoIdleForm->Show();
        // The window's reports come in order: once it has had reads of the
        // shown window, it has handled the connection's own reports, which
        // would otherwise end a run started now as cut off.
        const std::size_t shownAt = recorder.received.size();
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                int reads = 0;
                for (std::size_t i = shownAt; i < recorder.received.size(); ++i) {
                    const sReceived& r = recorder.received[i];
                    if (r.window == AutoIdleForm && r.code == dcElementRead && !r.stale) ++reads;
                }
                return reads >= 3;
            },
            10000));
    }

    static int liveReducerTemp() {
        gDevice->lock();
        const int t = *gDevice->display.reducerTemp.constValue();
        gDevice->unlock();
        return t;
    }

    // The current generation's run once it has written its masks, refreshed
    // the rail (tau 0) and moved k, as its search would.
    void behemothRunMovedK() {
        behemothRunUnderWay();
        if (HasFatalFailure()) return;
        gDevice->lock();
        *gDevice->calib.autoCalib.k.value() = 1300;
        gDevice->unlockAndNotify();
        ASSERT_TRUE(pumpEventsUntil([&] { return emulator->get("calib.autoCalib.k") == 1300; }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
    }

    // The current generation's run once it has written its masks and
    // refreshed the rail (tau 0).
    void behemothRunUnderWay() {
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                return !writesTo(*emulator, "config.injector.enableMaskOnGas").empty() &&
                       emulator->get("calib.autoCalib.tau") == 0;
            },
            15000))
            << trafficDump(*emulator);
    }

    // The line goes silent until the program has noticed; then the
    // controller changes as the test says, and answers again. Writes sent
    // into the silence still reach the controller (only the replies are
    // lost), so a change made before the program gave the line up could be
    // overwritten by the run it belongs to.
    void silentLine(const std::function<void()>& meanwhile) {
        emulator->clearRequests();
        emulator->injectSilence(silentRequests);
        ASSERT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, 30000)) << trafficDump(*emulator);
        lostAt = std::chrono::steady_clock::now();
        meanwhile();
        emulator->clearFaults();
        EXPECT_TRUE(AutoIdleForm->hasInterruptedRun());
        EXPECT_EQ(runEnd(), idleCutOff(run_interruption_text::waitingForController));
        ASSERT_TRUE(waitConnected(30000)) << trafficDump(*emulator);
    }

    static std::string runEnd() {
        return AutoIdleForm->RunEndLL->isHidden() ? std::string() : AutoIdleForm->RunEndLL->text().toStdString();
    }

    // The window keeps the cut-off run for its own controller, and says so.
    bool waitsOn(const char* second) {
        const std::string text = idleCutOff(second);
        const bool seen = pumpEventsUntil(
            [&] { return AutoIdleForm->hasInterruptedRun() && !AutoIdleForm->IsCalibrating() && runEnd() == text; },
            30000);
        return seen && emulator->waitUntilIdle(5000);
    }

    // The window has settled the cut-off run: its text says how.
    bool settled(const char* second) {
        const std::string text = idleCutOff(second);
        const bool done = pumpEventsUntil(
            [&] { return !AutoIdleForm->hasInterruptedRun() && !AutoIdleForm->IsCalibrating() && runEnd() == text; },
            30000);
        return done && emulator->waitUntilIdle(5000);
    }

    // Nothing of these nodes written since the window ended the run (the
    // run's own writes may still have been on the silent line before).
    void expectNoWriteSinceTheLossOf(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            for (const sTransaction& t : writesTo(*emulator, path)) {
                EXPECT_LT(msBetween(lostAt, t.at), 0.0)
                    << path << " written this many ms after the window ended the run" << trafficDump(*emulator);
            }
        }
    }

    // The line that says how the run ended fits and reads well at 800 x 800.
    void expectRunEndReadable(const char* state) {
        std::vector<readability::sFinding> findings;
        for (const auto& f : readability::checkWindow(AutoIdleForm, QString::fromLatin1(state))) {
            if (f.widget == QStringLiteral("RunEndLL")) findings.push_back(f);
        }
        EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
    }

    // The write-back's nodes reached the controller: all of them, with the
    // switch back to petrol.
    void expectWrittenBack() {
        pumpEventsUntil(
            [&] {
                for (std::size_t i = 0; i < std::size(settingsOfTheRun); ++i) {
                    if (emulator->bytes(settingsOfTheRun[i]) != before[i]) return false;
                }
                return emulator->get("config.injector.enableMaskOnPet") == 0xFF &&
                       emulator->get("config.injector.enableMaskOnGas") == 0x00 &&
                       emulator->get("display.currFuel") == 3;
            },
            10000);
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (std::size_t i = 0; i < std::size(settingsOfTheRun); ++i) {
            EXPECT_EQ(emulator->bytes(settingsOfTheRun[i]), before[i]) << settingsOfTheRun[i] << trafficDump(*emulator);
        }
        EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1000);
        EXPECT_EQ(emulator->get("calib.autoCalib.tau"), 77);
        EXPECT_EQ(emulator->get("config.injector.enableMaskOnPet"), 0xFF);
        EXPECT_EQ(emulator->get("config.injector.enableMaskOnGas"), 0x00);
        EXPECT_EQ(emulator->get("display.currFuel"), 3);
    }

    // One switch back to petrol reached the controller (a write lost on the
    // line never did).
    void expectOneSwitchBackToPetrol() {
        std::vector<sTransaction> control;
        for (const sTransaction& t : writesTo(*emulator, "controller.control")) {
            if (!t.dropped) control.push_back(t);
        }
        ASSERT_EQ(control.size(), 1u) << trafficDump(*emulator);
        EXPECT_EQ(control[0].bytesOf("controller.control")[0] & 0x01, 0x01);
    }

    std::vector<LineBytes> before;
    std::chrono::steady_clock::time_point lostAt;
};

const std::vector<std::string> behemothNodes = {
    "calib.autoCalib.k",          "calib.autoCalib.tau",  "config.injector.injCharacteristic",
    "config.injector.type",       "config.engine.nozzleDiameter", "config.injector.enableMaskOnPet",
    "config.injector.enableMaskOnGas", "controller.control"};

}  // namespace

// Back on the same controller, which the run left on gas with its gas masks:
// the saved settings, the petrol masks and one switch back to petrol.
TEST_F(IdleInterruptedProgram, TheSameCurrentGenerationControllerGetsTheStopsValuesBack) {
    connectTo(1220000);
    if (HasFatalFailure()) return;
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    silentLine([&] {
        emulator->set("display.currFuel", 2);
        emulator->set("config.injector.enableMaskOnPet", 0x00);
        emulator->set("config.injector.enableMaskOnGas", 0xFF);
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(settled(run_interruption_text::writtenBack)) << runEnd() << trafficDump(*emulator);
    expectWrittenBack();
    expectOneSwitchBackToPetrol();
    EXPECT_EQ(AutoIdleForm->StartBtn->text().toStdString(), "F7 Start");
    expectRunEndReadable("idle calibration, written back after the line came back");

    // Until the next Start.
    AutoIdleForm->StartBtnClick();
    EXPECT_TRUE(AutoIdleForm->IsCalibrating());
    EXPECT_EQ(runEnd(), "");
}

// The line drops both ways with the write-back's first write: the
// controller keeps the run's values and the window says so; back on the
// line, the same controller gets the whole write-back.
TEST_F(IdleInterruptedProgram, ALineDroppedDuringTheWriteBackHasItRepeatedAndSaysSoMeanwhile) {
    connectTo(1220000);
    if (HasFatalFailure()) return;
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    emulator->clearRequests();
    emulator->injectSilence(silentRequests);
    ASSERT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, 30000)) << trafficDump(*emulator);
    emulator->set("display.currFuel", 2);
    emulator->set("config.injector.enableMaskOnPet", 0x00);
    emulator->set("config.injector.enableMaskOnGas", 0xFF);
    emulator->clearFaults();
    // Down for far longer than any test runs, from the first write on.
    emulator->injectDrop(1000000, true);
    ASSERT_TRUE(pumpEventsUntil([] { return runEnd() == idleCutOff(run_interruption_text::lostAgain); }, 60000))
        << runEnd() << trafficDump(*emulator);
    EXPECT_TRUE(AutoIdleForm->hasInterruptedRun());
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1300);
    EXPECT_EQ(emulator->get("calib.autoCalib.tau"), 0);
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnGas"), 0xFF);
    EXPECT_EQ(emulator->get("display.currFuel"), 2);
    EXPECT_TRUE(quitQuestion().startsWith(QString::fromUtf8(run_interruption_text::quitLeavesSettings)
                                              .arg(idleRunSerial)
                                              .arg(QStringLiteral("1.22.00"))))
        << quitQuestion().toStdString();

    emulator->clearFaults();
    ASSERT_TRUE(settled(run_interruption_text::writtenBack)) << runEnd() << trafficDump(*emulator);
    expectWrittenBack();
    expectOneSwitchBackToPetrol();
}

// Another controller (another serial number) answers after the silence: it
// is read as usual and gets nothing of the run, which waits for its own
// controller and gets it once that is back.
TEST_F(IdleInterruptedProgram, AnotherCurrentGenerationControllerGetsNothingItsOwnGetsTheWriteBackLater) {
    connectTo(1220000);
    if (HasFatalFailure()) return;
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    silentLine([&] {
        emulator->set("controller.serialNo", idleOtherSerial);
        emulator->set("display.currFuel", 2);
        emulator->set("config.injector.enableMaskOnPet", 0x00);
        emulator->set("config.injector.enableMaskOnGas", 0xFF);
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitsOn(run_interruption_text::otherController)) << runEnd() << trafficDump(*emulator);
    pumpFor(1500);   // a fuel timer left running would have switched by now
    ASSERT_TRUE(emulator->waitUntilIdle(5000));

    expectNoWriteSinceTheLossOf(behemothNodes);
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1300);
    EXPECT_EQ(emulator->get("calib.autoCalib.tau"), 0);
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnGas"), 0xFF);
    EXPECT_EQ(emulator->get("display.currFuel"), 2);
    gDevice->lock();
    EXPECT_EQ(*gDevice->controller.serialNo.constValue(), idleOtherSerial);   // read as usual
    EXPECT_EQ(*gDevice->calib.autoCalib.k.constValue(), 1300);
    gDevice->unlock();
    expectRunEndReadable("idle calibration, another controller after the line came back");
    // The quit question names the controller that keeps the run's settings.
    EXPECT_TRUE(quitQuestion().startsWith(QString::fromUtf8(run_interruption_text::quitLeavesSettings)
                                              .arg(idleRunSerial)
                                              .arg(QStringLiteral("1.22.00"))))
        << quitQuestion().toStdString();

    // Its own controller is back.
    emulator->injectSilence(silentRequests);
    ASSERT_TRUE(waitsOn(run_interruption_text::waitingForController)) << runEnd() << trafficDump(*emulator);
    emulator->set("controller.serialNo", idleRunSerial);
    emulator->clearFaults();
    ASSERT_TRUE(settled(run_interruption_text::writtenBack)) << runEnd() << trafficDump(*emulator);
    expectWrittenBack();
    expectOneSwitchBackToPetrol();
    EXPECT_EQ(quitQuestion(), QStringLiteral("Do you really want to\nquit program?"));
}

// The search's k refused while the run goes: the line works, so the run
// ends as the user's stop ends it and the settings from before go back at
// once; the line names the setting as the calibration window labels it and
// never speaks of the connection, and the refused k is not sent again.
TEST_F(IdleInterruptedProgram, AWriteRefusedWhileTheRunGoesEndsItWithTheSettingsFromBefore) {
    // The line holds here: a stall of the machine must not pass for a lost one.
    cScopedLineAllowance stallProof;
    connectTo(1220000);
    if (HasFatalFailure()) return;
    behemothRunUnderWay();
    if (HasFatalFailure()) return;
    controllerReactions(*emulator).refuseWritesTo("calib.autoCalib.k");
    cCalibLineWatch watch(AutoIdleForm->RunEndLL);
    watch.ruledOut = [](const std::string& text) {
        return text.find(run_interruption_text::connectionLost) != std::string::npos;
    };
    const auto movedAt = std::chrono::steady_clock::now();
    watch.otherFault = [&]() -> std::string {
        int sent = 0;
        for (const sTransaction& w : writesTo(*emulator, "calib.autoCalib.k")) sent += w.at > movedAt;
        return sent > 1 ? "k was sent again after its refusal" : "";
    };
    const std::size_t identifications = recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size();
    // The search moves k.
    gDevice->lock();
    *gDevice->calib.autoCalib.k.value() = 1300;
    gDevice->unlockAndNotify();
    const std::string stopped = "The calibration stopped: the controller refused \"Correction value\".";
    ASSERT_TRUE(watch.waitUntil(
        [&] { return !AutoIdleForm->hasInterruptedRun() && runEnd() == stopped + "\nThe settings from before the "
                                                                                  "calibration were written back."; },
        30000))
        << watch.history() << trafficDump(*emulator);
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    for (std::size_t i = 0; i < std::size(settingsOfTheRun); ++i) {
        EXPECT_EQ(emulator->bytes(settingsOfTheRun[i]), before[i]) << settingsOfTheRun[i] << trafficDump(*emulator);
    }
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnPet"), 0xFF);
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnGas"), 0x00);
    gDevice->lock();
    EXPECT_EQ(*gDevice->calib.autoCalib.k.constValue(), 1000);   // the controller's, shown again
    gDevice->unlock();
    EXPECT_EQ(recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size(), identifications);
    EXPECT_TRUE(watch.fault().empty()) << watch.history();
    expectRunEndReadable("idle calibration, ended by a refusal");
}

namespace {

// The first generation calibrating on the controller (firmware 10901, no
// petrol-controller link): drive arrays from which the stop's evaluation
// gives k 1200 and tau 500.
class IdleInterruptedFirstGeneration : public IdleInterruptedProgram {
protected:
    void controllerSideRun() {
        connectTo(10901, [&] {
            std::vector<long long> petrol(75, 0), gas(75, 0), rpm(75, 0);
            const long long entries[][3] = {{2500, 0, 1200}, {2500, 0, 1500}, {0, 3500, 1200},
                                            {0, 3500, 1500}, {0, 9000, 1000}};
            for (std::size_t i = 0; i < std::size(entries); ++i) {
                petrol[i] = entries[i][0];
                gas[i] = entries[i][1];
                rpm[i] = entries[i][2];
            }
            emulator->setAll("drivePetrol", petrol);
            emulator->setAll("driveGas", gas);
            emulator->setAll("driveRpm", rpm);
            emulator->set("calib.autoCalib.step", 0);
        });
        if (HasFatalFailure()) return;

        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        ASSERT_TRUE(pumpEventsUntil([&] { return emulator->get("calib.autoCalib.step") == 1; }, 15000))
            << trafficDump(*emulator);
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
    }
};

}  // namespace

// The same controller, still calibrating itself: told to stop, and its
// drive arrays read back and evaluated, as a user's stop does.
TEST_F(IdleInterruptedFirstGeneration, TheSameControllerIsToldToStopAndItsArraysEvaluated) {
    controllerSideRun();
    if (HasFatalFailure()) return;
    silentLine([] {});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            return !AutoIdleForm->IsCalibrating() && !AutoIdleForm->hasInterruptedRun() &&
                   runEnd() == idleCutOff(run_interruption_text::controllerStoppedWithResult);
        },
        30000))
        << runEnd() << trafficDump(*emulator);
    // k and tau go out as two writes, one after the other.
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return emulator->get("calib.autoCalib.k") == 1200 && emulator->get("calib.autoCalib.tau") == 500; },
        10000))
        << trafficDump(*emulator);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_EQ(emulator->get("calib.autoCalib.step"), 0);
    EXPECT_EQ(emulator->get("calib.autoCalib.tau"), 500) << trafficDump(*emulator);
    EXPECT_FALSE(readsOf(*emulator, "drivePetrol").empty());
    expectRunEndReadable("first-generation idle calibration, written back");
}

TEST_F(IdleInterruptedFirstGeneration, AnotherControllerKeepsCalibratingUntold) {
    controllerSideRun();
    if (HasFatalFailure()) return;
    silentLine([&] { emulator->set("controller.serialNo", idleOtherSerial); });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitsOn(run_interruption_text::otherController)) << runEnd() << trafficDump(*emulator);
    pumpFor(1000);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    expectNoWriteSinceTheLossOf({"calib.autoCalib.step", "calib.autoCalib.k", "calib.autoCalib.tau"});
    EXPECT_TRUE(readsOf(*emulator, "drivePetrol").empty());
    EXPECT_EQ(emulator->get("calib.autoCalib.step"), 1);
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1000);
}

// Quitting while the line is silent: the kept run is not waited for, and
// nothing of it is written.
TEST_F(IdleInterruptedProgram, AQuitWhileTheLineIsSilentEndsWithoutTheWriteBack) {
    connectTo(1220000);
    if (HasFatalFailure()) return;
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    emulator->clearRequests();
    emulator->injectSilence(1000);
    ASSERT_TRUE(pumpEventsUntil([] { return AutoIdleForm->hasInterruptedRun(); }, 30000)) << trafficDump(*emulator);
    lostAt = std::chrono::steady_clock::now();

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_FALSE(AutoIdleForm->hasInterruptedRun());
    expectNoWriteSinceTheLossOf(behemothNodes);
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1300);
}
