// A drive calibration cut off by a silent line in the whole program against
// the emulated controller: for each kind, what the controller holds once it
// answers again (its own bytes, not the program's copy), that a controller
// with another serial number gets nothing of the run, the window's lines,
// and a quit while the line is silent.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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
#include "calib/Calib_drive_behemoth.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib_line_watch.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "drive_calib_view_recorder.h"
#include "drive_window_caught_up.h"
#include "framework/Ipc_daemon_messages.h"
#include "held_reports.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/Msw_window_messages.h"
#include "scoped_line_allowance.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using CutOffBytes = std::vector<std::uint8_t>;
using CutOffClock = std::chrono::steady_clock;

const std::string cutOffLost = run_interruption_text::connectionLost;
std::string cutOffLines(const char* second) { return cutOffLost + "\n" + second; }
const std::string cutOffRestored = cutOffLines(run_interruption_text::writtenBack);
const std::string cutOffResult = cutOffLines(run_interruption_text::resultWritten);
const std::string cutOffLostAgain = cutOffLines(run_interruption_text::lostAgain);
const std::string cutOffStartRefused = cutOffLines(run_interruption_text::startRefused);
const std::string cutOffOther = cutOffLines(run_interruption_text::otherController);

// Every node a chart-page start saves, with the masks the runs switch.
const char* const cutOffNodes[] = {
    "calib.autoCalib.k",           "calib.autoCalib.tau",           "calib.autoCalib.kB",
    "calib.autoCalib.bMax",        "calib.changeOver.pressOffTab",  "config.injector.injCharacteristic",
    "config.injector.typeOfAlgorithm", "calib.userMap",             "config.injector.enableMaskOnPet",
    "config.injector.enableMaskOnGas",
};

constexpr unsigned cutOffSerial = 51207;
constexpr unsigned otherSerial = 51208;

// The quit question's words for a controller of the emulator's firmware
// that keeps a stopped run's settings.
QString quitAddition(unsigned serial) {
    return QString::fromUtf8(run_interruption_text::quitLeavesSettings).arg(serial).arg(QStringLiteral("1.22.00"));
}

class DriveRunCutOff : public StartupFixture {
protected:
    void TearDown() override {
        // Back to the fixture's port before its own environment is restored.
        portEnv_.reset();
        StartupFixture::TearDown();
    }

    // The program talks to an emulator of another firmware.
    void emulatorAt(unsigned firmware) {
        emulator->stop();
        emulator = makeTarvosControllerEmulator(eMaVersion::V1, firmware);
        ASSERT_EQ(emulator->start(), 0);
        portEnv_ = std::make_unique<main_window_test::ScopedEnv>("KARSOLIN_EXTRA_PORTS", emulator->portName());
    }

    // A controller on gas with its own masks (petrol 00, gas FF) and values
    // a run changes, the program connected to it.
    void connectedOnGas() {
        const std::pair<const char*, long long> values[] = {
            {"controller.serialNo", cutOffSerial},
            {"controller.id", 0x00},
            {"controller.hardwareVer", 3},
            {"config.engine.cylCount", 4},
            {"display.currFuel", 2},
            {"config.injector.enableMaskOnPet", 0x00},
            {"config.injector.enableMaskOnGas", 0xFF},
            {"config.lambdaSensor.type", 6},
            {"calib.autoCalib.k", 1000},
            {"calib.autoCalib.kB", 321},
            {"calib.autoCalib.tau", -40},
            {"calib.userMap[2][3]", 90},
        };
        for (const auto& [path, value] : values) {
            if (emulator->has(path)) emulator->set(path, value);
        }
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        ASSERT_TRUE(pumpEventsUntil([this] { return driveWindowCaughtUp(recorder); }, 15000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (const char* path : cutOffNodes) {
            if (emulator->has(path)) before.push_back({path, emulator->bytes(path)});
        }
        ASSERT_GE(before.size(), 4u);
    }

    // The controller stops answering for six requests, long enough for the
    // program to lose the connection and find it again; another controller
    // may be put on the line meanwhile.
    void silence(bool otherController) {
        // Any other loss of the connection is a failure here, not the case.
        ASSERT_TRUE(AutoDriveForm->IsCalibrating())
            << "the run ended before the line was silenced:\n" << line(AutoDriveForm->CommandLL) << "\n"
            << trafficDump(*emulator);
        silencedAt = CutOffClock::now();
        // What the line may not say from now on: the run's own controller
        // called another, or another given the run's settings.
        lineWatch = std::make_unique<cCalibLineWatch>(AutoDriveForm->CommandLL);
        lineWatch->ruledOut = [otherController](const std::string& text) {
            if (!otherController) return text.find(run_interruption_text::otherController) != std::string::npos;
            return text.find(run_interruption_text::writingBack) != std::string::npos ||
                   text.find(run_interruption_text::writingResult) != std::string::npos;
        };
        emulator->injectSilence(6);
        if (otherController) emulator->set("controller.serialNo", otherSerial);
    }

    static std::string line(const QLabel* label) { return label->text().toStdString(); }

    // The run has ended for the lost connection and both lines say so (the
    // controller may be back by the time the test looks).
    void waitCutOff() {
        const auto saysLost = [](const QLabel* l) { return line(l).rfind(cutOffLost, 0) == 0; };
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return !AutoDriveForm->IsCalibrating() && saysLost(AutoDriveForm->CommandLL); }, 30000))
            << line(AutoDriveForm->CommandLL) << "\n" << trafficDump(*emulator);
        EXPECT_TRUE(saysLost(AutoDriveForm->ObdCommandLL));
        EXPECT_EQ(AutoDriveForm->TBmaxCalibStartBtn->text(), QStringLiteral("Start"));
    }

    // The program is connected again and the lines say what became of the run.
    void waitBack(const std::string& said) {
        ASSERT_TRUE(lineWatch);
        ASSERT_TRUE(lineWatch->waitFor(said, 60000)) << lineWatch->history() << "\n" << trafficDump(*emulator);
        EXPECT_EQ(line(AutoDriveForm->ObdCommandLL), said);
        ASSERT_TRUE(waitConnected());
    }

    // The emulator holds these bytes, once the daemon has written them.
    bool emulatorHolds(const std::string& path, const CutOffBytes& bytes) {
        return pumpEventsUntil([&] { return emulator->bytes(path) == bytes; }, 10000);
    }

    // No write of the run's nodes was answered since the line went silent
    // (the run's own writes sent into the silence were applied, unanswered).
    void nothingWrittenSinceTheSilence() {
        // A write-back would have gone in with the read's report.
        throughWritePhases(3);
        if (HasFatalFailure()) return;
        for (const auto& [path, bytes] : before) {
            for (const sTransaction& w : writesTo(*emulator, path)) {
                EXPECT_FALSE(w.answered() && w.at > silencedAt) << path << "\n" << trafficDump(*emulator);
            }
        }
    }

    // `liveReads` reads of the live values from now, each after a write
    // phase of the daemon's: what the windows had asked by now has gone out.
    void throughWritePhases(std::size_t liveReads) {
        const std::size_t before = readsOf(*emulator, "display").size();
        ASSERT_TRUE(pumpEventsUntil([&] { return readsOf(*emulator, "display").size() >= before + liveReads; }, 30000))
            << trafficDump(*emulator);
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
    }

    // The program's copy says nothing here: the controller's own bytes.
    void expectEmulatorHoldsTheRunsValues() {
        EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), CutOffBytes{0xFF});
        EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnGas"), CutOffBytes{0x00});
        EXPECT_EQ(emulator->bytes("calib.autoCalib.kB"), (CutOffBytes{0, 0}));
    }

    // On gas: petrol mask 00, gas mask FF; the rest as before the run.
    void expectEmulatorHoldsTheSettingsFromBefore() {
        EXPECT_TRUE(emulatorHolds("config.injector.enableMaskOnPet", {0x00})) << trafficDump(*emulator);
        EXPECT_TRUE(emulatorHolds("config.injector.enableMaskOnGas", {0xFF}));
        for (const auto& [path, bytes] : before) {
            SCOPED_TRACE(path);
            EXPECT_TRUE(emulatorHolds(path, bytes)) << trafficDump(*emulator);
        }
    }

    // The writes of the node the controller answered since the line went
    // silent.
    int sentSinceTheSilence(const std::string& path) const {
        int n = 0;
        for (const sTransaction& w : writesTo(*emulator, path)) n += w.at > silencedAt && w.answered();
        return n;
    }

    CutOffBytes bytesBefore(const std::string& path) const {
        for (const auto& [p, bytes] : before) {
            if (p == path) return bytes;
        }
        return {};
    }

    std::vector<std::pair<std::string, CutOffBytes>> before;
    CutOffClock::time_point silencedAt;
    // The run's line from the last silence on.
    std::unique_ptr<cCalibLineWatch> lineWatch;

private:
    std::unique_ptr<main_window_test::ScopedEnv> portEnv_;
};

// The unified run from the chart page ("Autocalibration"), once it has put
// every cylinder on petrol in the gas state.
class UnifiedRunCutOff : public DriveRunCutOff {
protected:
    void startedAndOnPetrol() {
        connectedOnGas();
        if (HasFatalFailure()) return;
        AutoDriveForm->Open(4);
        AutoDriveForm->TBmaxCalibStartBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                if (!AutoDriveForm->IsCalibrating()) return true;   // told below
                return emulator->bytes("config.injector.enableMaskOnPet") == CutOffBytes{0xFF} &&
                       emulator->bytes("config.injector.enableMaskOnGas") == CutOffBytes{0x00} &&
                       emulator->bytes("calib.autoCalib.kB") == CutOffBytes{0, 0};
            },
            15000))
            << trafficDump(*emulator);
        ASSERT_TRUE(AutoDriveForm->IsCalibrating()) << line(AutoDriveForm->CommandLL) << "\n" << trafficDump(*emulator);
    }
};

}  // namespace

TEST_F(UnifiedRunCutOff, TheSameControllerGetsItsMasksForItsFuelAndEverySavedNodeBack) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    silence(false);
    if (HasFatalFailure()) return;
    waitCutOff();
    if (HasFatalFailure()) return;
    waitBack(cutOffRestored);
    if (HasFatalFailure()) return;
    expectEmulatorHoldsTheSettingsFromBefore();
    EXPECT_FALSE(writesAfter(*emulator, silencedAt).empty());
    // Once.
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_EQ(writesTo(*emulator, "config.injector.enableMaskOnPet").back().bytesOf("config.injector.enableMaskOnPet"),
              CutOffBytes{0x00});
}

TEST_F(UnifiedRunCutOff, AnotherControllerGetsNothingOfTheRun) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    silence(true);
    if (HasFatalFailure()) return;
    waitCutOff();
    if (HasFatalFailure()) return;
    waitBack(cutOffOther);
    if (HasFatalFailure()) return;
    nothingWrittenSinceTheSilence();
    expectEmulatorHoldsTheRunsValues();
    // Its values are read as usual.
    gDevice->lock();
    EXPECT_EQ(*gDevice->controller.serialNo.constValue(), otherSerial);
    EXPECT_EQ(*gDevice->config.injector.enableMaskOnPet.constValue(), 0xFF);
    gDevice->unlock();
}

// The line drops again, both ways, with the write-back's first write: the
// controller keeps the run's values, the lines say so, and the same
// controller gets the whole write-back once it answers again.
TEST_F(UnifiedRunCutOff, ALineDroppedDuringTheWriteBackHasItRepeatedAndSaysSoMeanwhile) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    silence(false);
    if (HasFatalFailure()) return;
    // Down for far longer than any test runs, from the first write after the silence.
    emulator->injectDrop(1000000, true);
    waitCutOff();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pumpEventsUntil([&] { return line(AutoDriveForm->CommandLL) == cutOffLostAgain; }, 60000))
        << line(AutoDriveForm->CommandLL) << "\n" << trafficDump(*emulator);
    EXPECT_EQ(line(AutoDriveForm->ObdCommandLL), cutOffLostAgain);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    const auto lost = transactionsOf(*emulator);
    EXPECT_TRUE(std::any_of(lost.begin(), lost.end(), [](const sTransaction& t) { return t.isWrite() && t.dropped; }))
        << trafficDump(*emulator);
    expectEmulatorHoldsTheRunsValues();
    // Start is refused while the line is down: the values it would save are
    // the cut-off run's.
    AutoDriveForm->TBmaxCalibStartBtnClick();
    EXPECT_FALSE(AutoDriveForm->IsCalibrating());
    EXPECT_EQ(line(AutoDriveForm->CommandLL), cutOffStartRefused);
    EXPECT_TRUE(quitQuestion().startsWith(quitAddition(cutOffSerial))) << quitQuestion().toStdString();

    emulator->clearFaults();
    waitBack(cutOffRestored);
    if (HasFatalFailure()) return;
    expectEmulatorHoldsTheSettingsFromBefore();
    EXPECT_EQ(quitQuestion(), QStringLiteral("Do you really want to\nquit program?"));
    // Now a new run starts.
    AutoDriveForm->TBmaxCalibStartBtnClick();
    EXPECT_TRUE(AutoDriveForm->IsCalibrating());
}

// The controller refuses two nodes of the write-back: each drops out, the
// rest of the same phase goes out all the same, so every other setting is
// back; the line names both, and neither is sent again.
TEST_F(UnifiedRunCutOff, TwoRefusedWritesDropOutAndEveryOtherSettingIsBack) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    cCalibLineWatch watch(AutoDriveForm->CommandLL);
    silence(false);
    if (HasFatalFailure()) return;
    const std::vector<std::string> refused = {"calib.autoCalib.kB", "config.injector.enableMaskOnPet"};
    for (const std::string& path : refused) controllerReactions(*emulator).refuseWritesTo(path);
    watch.ruledOut = [](const std::string& text) {
        return text.find(run_interruption_text::otherController) != std::string::npos ||
               text.find(run_interruption_text::writtenBack) != std::string::npos;
    };
    watch.otherFault = [&]() -> std::string {
        for (const std::string& path : refused) {
            if (sentSinceTheSilence(path) > 1) return path + " was sent again after its refusal";
        }
        return {};
    };
    const auto namesBoth = [&] {
        const std::string text = line(AutoDriveForm->CommandLL);
        return text.rfind(cutOffLines("The controller refused "), 0) == 0 && text.find("\"kB\"") != std::string::npos &&
               text.find("\"Gas injectors enabled on petrol\"") != std::string::npos &&
               text.find("; the other settings from before were written back.") != std::string::npos;
    };
    ASSERT_TRUE(watch.waitUntil(namesBoth, 60000)) << watch.history() << "\n" << trafficDump(*emulator);
    EXPECT_EQ(line(AutoDriveForm->ObdCommandLL), line(AutoDriveForm->CommandLL));
    // Every setting the controller takes is back: the gas mask, k, tau, the
    // map and the rest; the refused ones keep the run's values.
    EXPECT_TRUE(emulatorHolds("config.injector.enableMaskOnGas", {0xFF})) << trafficDump(*emulator);
    for (const auto& [path, bytes] : before) {
        if (path == refused[0] || path == refused[1]) continue;
        SCOPED_TRACE(path);
        EXPECT_TRUE(emulatorHolds(path, bytes)) << trafficDump(*emulator);
    }
    EXPECT_EQ(emulator->bytes("calib.autoCalib.kB"), (CutOffBytes{0, 0}));
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), CutOffBytes{0xFF});

    // Watched a while longer: each refused node was sent once, and no pass
    // began for a refusal.
    const std::size_t identifications = recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size();
    throughWritePhases(15);
    if (HasFatalFailure()) return;
    for (const std::string& path : refused) EXPECT_EQ(sentSinceTheSilence(path), 1) << path << trafficDump(*emulator);
    EXPECT_EQ(recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size(), identifications);
    EXPECT_TRUE(watch.fault().empty()) << watch.history();

    // A brief loss of the line: the controller still holds what it refused,
    // and the line still says so once it is connected again.
    const std::string said = line(AutoDriveForm->CommandLL);
    emulator->injectDrop(4);
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size() > identifications; }, 30000))
        << trafficDump(*emulator);
    ASSERT_TRUE(waitConnected());
    ASSERT_TRUE(pumpEventsUntil([&] { return driveWindowCaughtUp(recorder); }, 15000));
    EXPECT_EQ(line(AutoDriveForm->CommandLL), said);
    EXPECT_EQ(quitQuestion(), QStringLiteral("Do you really want to\nquit program?"));
    AutoDriveForm->TBmaxCalibStartBtnClick();
    EXPECT_TRUE(AutoDriveForm->IsCalibrating());
}

// A write of the running calibration refused: the line works, so the run
// ends as the user's stop ends it, and the settings from before go back at
// once; the line names the refused setting and never speaks of the
// connection, no new identification begins, and the refused value is not
// sent again.
TEST_F(UnifiedRunCutOff, AWriteRefusedWhileTheRunGoesEndsItWithTheSettingsFromBefore) {
    // The line holds here: a stall of the machine must not pass for a lost one.
    cScopedLineAllowance stallProof;
    connectedOnGas();
    if (HasFatalFailure()) return;
    controllerReactions(*emulator).refuseWritesTo("calib.autoCalib.kB");
    cCalibLineWatch watch(AutoDriveForm->CommandLL);
    watch.ruledOut = [](const std::string& text) { return text.rfind(cutOffLost, 0) == 0; };
    const CutOffClock::time_point startedAt = CutOffClock::now();
    watch.otherFault = [&]() -> std::string {
        int sent = 0;
        for (const sTransaction& w : writesTo(*emulator, "calib.autoCalib.kB")) sent += w.at > startedAt;
        return sent > 1 ? "kB was sent again after its refusal" : "";
    };
    const std::size_t identifications = recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size();
    AutoDriveForm->Open(4);
    AutoDriveForm->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    const std::string stopped = "The calibration stopped: the controller refused \"kB\".";
    ASSERT_TRUE(watch.waitFor(stopped + "\nThe settings from before the calibration were written back.", 30000))
        << watch.history() << "\n" << trafficDump(*emulator);
    EXPECT_FALSE(AutoDriveForm->IsCalibrating());
    EXPECT_EQ(AutoDriveForm->TBmaxCalibStartBtn->text(), QStringLiteral("Start"));
    expectEmulatorHoldsTheSettingsFromBefore();
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    EXPECT_EQ(watch.otherFault(), "") << trafficDump(*emulator);
    EXPECT_FALSE(writesTo(*emulator, "calib.autoCalib.kB").empty()) << trafficDump(*emulator);
    EXPECT_EQ(recorder.receivers(WM_DEV_DAEMON, dcIdentifying).size(), identifications);
    EXPECT_TRUE(watch.fault().empty()) << watch.history();
}

// A window that hears of a new pass late hands the daemon the values its run
// changed without a request: here the window's reports are held back until
// the daemon has read the other controller, and the run changes k (value
// only) before the window hears of the loss. The daemon gives k back the
// other controller's value before any write, so nothing of the run reaches
// it.
TEST_F(UnifiedRunCutOff, ARunsValueChangedAfterTheNewPassReadNeverReachesTheControllerThatAnswers) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    cHeldReports held(AutoDriveForm);
    silence(true);
    if (HasFatalFailure()) return;
    const long long otherK = emulator->get("calib.autoCalib.k");
    const auto newPassRead = [&] {
        for (const sTransaction& r : readsOf(*emulator, "calib.autoCalib.k")) {
            if (r.at > silencedAt && r.answered()) return gDevDaemon && gDevDaemon->isReady();
        }
        return false;
    };
    ASSERT_TRUE(pumpEventsUntil(newPassRead, 30000)) << trafficDump(*emulator);
    ASSERT_TRUE(AutoDriveForm->IsCalibrating());   // it has heard nothing yet
    // Under one hold of the tree's lock, so that no phase of the daemon's
    // comes between: the run's change, and the window hearing of the loss.
    gDevice->lock();
    *gDevice->calib.autoCalib.k.value() = static_cast<unsigned short>(otherK + 77);
    held.letGo();
    const bool cutOff = pumpEventsUntil([] { return !AutoDriveForm->IsCalibrating(); }, 30000);
    gDevice->unlock();
    ASSERT_TRUE(cutOff);
    throughWritePhases(3);
    if (HasFatalFailure()) return;
    for (const sTransaction& w : writesTo(*emulator, "calib.autoCalib.k")) {
        EXPECT_FALSE(w.at > silencedAt) << trafficDump(*emulator);
    }
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), otherK);
    gDevice->lock();
    EXPECT_EQ(*gDevice->calib.autoCalib.k.constValue(), otherK);
    gDevice->unlock();
}

// While another controller is connected the write-back waits for its own,
// also when a run on the other one is started and cut off in turn: the first
// controller gets its settings back when it is connected again, and the quit
// question names whichever controller still keeps a run's settings.
TEST_F(UnifiedRunCutOff, ItsOwnControllerGetsTheWriteBackAfterAnotherWasConnectedAndCalibrated) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    silence(true);
    if (HasFatalFailure()) return;
    // The other controller's masks are its own, so its run changes them.
    emulator->set("config.injector.enableMaskOnPet", 0x0F);
    emulator->set("config.injector.enableMaskOnGas", 0xF0);
    waitCutOff();
    if (HasFatalFailure()) return;
    waitBack(cutOffOther);
    if (HasFatalFailure()) return;
    nothingWrittenSinceTheSilence();
    EXPECT_TRUE(quitQuestion().startsWith(quitAddition(cutOffSerial))) << quitQuestion().toStdString();

    // A run on the other controller starts at once, and is cut off in turn;
    // the first controller answers after that.
    AutoDriveForm->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(AutoDriveForm->IsCalibrating()) << line(AutoDriveForm->CommandLL);
    // Its masks, a setting of the controller's, taken: a fuel switch alone
    // leaves it no setting to keep.
    const auto masksTaken = [&] {
        for (const sTransaction& w : writesTo(*emulator, "config.injector.enableMaskOnGas")) {
            if (w.at > silencedAt && w.answered()) return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpEventsUntil(masksTaken, 15000)) << trafficDump(*emulator);
    silence(false);
    if (HasFatalFailure()) return;
    emulator->set("controller.serialNo", cutOffSerial);
    waitCutOff();
    if (HasFatalFailure()) return;
    waitBack(cutOffRestored);
    if (HasFatalFailure()) return;
    expectEmulatorHoldsTheSettingsFromBefore();
    const QString question = quitQuestion();
    EXPECT_TRUE(question.startsWith(quitAddition(otherSerial))) << question.toStdString();
    EXPECT_FALSE(question.contains(QString::number(cutOffSerial))) << question.toStdString();
}

// The run's controller comes back with other firmware (the same serial
// number), a release candidate of the same version: the settings belong to
// the old firmware, so it gets nothing, and the line and the quit question
// say so rather than call it another or absent controller, naming both
// firmwares whole as the main window shows them.
TEST_F(UnifiedRunCutOff, TheSameControllerReflashedGetsNothingAndIsNamedAsSuch) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    silence(false);
    if (HasFatalFailure()) return;
    emulator->injectSilence(1000000);
    waitCutOff();
    if (HasFatalFailure()) return;
    const CutOffClock::time_point reflashedAt = CutOffClock::now();
    emulatorAt(1220001);
    if (HasFatalFailure()) return;
    emulator->set("controller.serialNo", cutOffSerial);
    emulator->set("controller.hardwareVer", 3);
    emulator->set("config.engine.cylCount", 4);
    lineWatch->ruledOut = [](const std::string& text) {
        return text.find(run_interruption_text::otherController) != std::string::npos ||
               text.find(run_interruption_text::writingBack) != std::string::npos;
    };
    waitBack(cutOffLines(
        "The controller now runs firmware 1.22.00rc1, not 1.22.00: the stopped calibration's settings are not written "
        "to it."));
    if (HasFatalFailure()) return;
    // A write-back would have gone in with the read's report.
    throughWritePhases(3);
    if (HasFatalFailure()) return;
    for (const auto& [path, bytes] : before) EXPECT_TRUE(writesTo(*emulator, path).empty()) << path;
    EXPECT_TRUE(writesAfter(*emulator, reflashedAt).empty()) << trafficDump(*emulator);
    EXPECT_TRUE(quitQuestion().startsWith(
        QStringLiteral("The controller with serial number %1 now runs firmware 1.22.00rc1: the settings of a "
                       "calibration stopped under\nfirmware 1.22.00 belong to that firmware and are not written to it.")
            .arg(cutOffSerial)))
        << quitQuestion().toStdString();
    // A run on it may start: it is not the controller the settings wait for.
    AutoDriveForm->TBmaxCalibStartBtnClick();
    EXPECT_TRUE(AutoDriveForm->IsCalibrating()) << line(AutoDriveForm->CommandLL);
}

TEST_F(UnifiedRunCutOff, AQuitWhileTheLineIsSilentEndsTheProgramWithoutWaitingForIt) {
    startedAndOnPetrol();
    if (HasFatalFailure()) return;
    // Silent for far longer than any test runs.
    emulator->injectSilence(1000000);
    waitCutOff();
    if (HasFatalFailure()) return;
    // The question says what a quit leaves on the controller.
    EXPECT_TRUE(quitQuestion().startsWith(quitAddition(cutOffSerial))) << quitQuestion().toStdString();
    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_GT(emulator->pendingFaults(), 0u);   // the line never answered again
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), CutOffBytes{0xFF});
}

// The current generation from the OBD page, with enough points found for
// its stop to fit.
class CurrentGenerationRunCutOff : public DriveRunCutOff {
protected:
    // Points of a gas time 1.1 x petrol time (1 + 0.01 x petrol time) + 0.2.
    static std::vector<cBehemothDriveCalib::sCDPoint> foundPoints() {
        std::vector<cBehemothDriveCalib::sCDPoint> points;
        for (int i = 0; i < 60; ++i) {
            cBehemothDriveCalib::sCDPoint p;
            p.petBase = 2.5f + static_cast<float>(i % 10);
            p.gasNorm = 1.1f * p.petBase * (1.0f + 0.01f * p.petBase) + 0.2f;
            p.petTime = p.petBase;
            p.gasTime = p.gasNorm;
            p.gasPress = 1.0f;
            p.reducerTemp = 60;
            p.rpm = 2500;
            points.push_back(p);
        }
        return points;
    }

    void startedWithPoints() {
        connectedOnGas();
        if (HasFatalFailure()) return;
        gPetEcu->setConnected(true);
        gPetEcu->setHasShortTrim(true);
        gPetEcu->setHasLongTrim(true);
        ASSERT_TRUE(gVelmora->feature2(VELMORA_OBD_FEATURE_CALIB));
        AutoDriveForm->Open(1);
        AutoDriveForm->StartCDBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        auto* run = dynamic_cast<cBehemothDriveCalib*>(AutoDriveForm->calib());
        ASSERT_NE(run, nullptr);
        for (const auto& p : foundPoints()) run->addPoint(p);
    }

    // What the stop of a run with these points writes, on a tree of the
    // same firmware: k, kB and tau raw.
    static std::vector<long long> fittedValues() {
        cDevTarvos tree;
        tree.setVersion(1220000);
        *tree.controller.softwareVer.value() = 1220000;
        cDriveCalibViewRecorder view{&tree};
        sBehemothDriveInputs in;
        in.tree = &tree;
        cBehemothDriveCalib fit(&view, in);
        fit.start();
        for (const auto& p : foundPoints()) fit.addPoint(p);
        fit.stop();
        return {*tree.calib.autoCalib.k.value(), *tree.calib.autoCalib.kB.value(), *tree.calib.autoCalib.tau.value()};
    }
};

TEST_F(CurrentGenerationRunCutOff, TheSameControllerGetsTheFitOfThePointsFound) {
    startedWithPoints();
    if (HasFatalFailure()) return;
    const std::vector<long long> fitted = fittedValues();
    ASSERT_NE(fitted[0], 1000);
    silence(false);
    if (HasFatalFailure()) return;
    waitCutOff();
    if (HasFatalFailure()) return;
    waitBack(cutOffResult);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(pumpEventsUntil(
        [&] {
            return emulator->get("calib.autoCalib.k") == fitted[0] && emulator->get("calib.autoCalib.kB") == fitted[1] &&
                   emulator->get("calib.autoCalib.tau") == fitted[2] && emulator->get("calib.userMap[2][3]") == 100;
        },
        10000))
        << emulator->get("calib.autoCalib.k") << " " << emulator->get("calib.autoCalib.kB") << " "
        << emulator->get("calib.autoCalib.tau") << "\n"
        << trafficDump(*emulator);
    // Its masks were never the run's.
    EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), bytesBefore("config.injector.enableMaskOnPet"));
}

TEST_F(CurrentGenerationRunCutOff, AnotherControllerGetsNoFit) {
    startedWithPoints();
    if (HasFatalFailure()) return;
    silence(true);
    if (HasFatalFailure()) return;
    waitCutOff();
    if (HasFatalFailure()) return;
    waitBack(cutOffOther);
    if (HasFatalFailure()) return;
    nothingWrittenSinceTheSilence();
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1000);
    EXPECT_EQ(emulator->get("calib.userMap[2][3]"), 90);
}

// The first generation from the OBD page: its stop writes nothing, so
// nothing waits for the controller, which keeps what the run wrote as it
// went; the lines say only that the line was lost.
class FirstGenerationRunCutOff : public DriveRunCutOff {
protected:
    void cutOffAndBack(bool otherController) {
        emulatorAt(1090000);
        if (HasFatalFailure()) return;
        connectedOnGas();
        if (HasFatalFailure()) return;
        AutoDriveForm->Open(1);
        AutoDriveForm->StartCDBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        // Its start chose the program-side algorithm.
        ASSERT_TRUE(emulatorHolds("config.injector.typeOfAlgorithm", {3})) << trafficDump(*emulator);
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        silence(otherController);
        if (HasFatalFailure()) return;
        waitCutOff();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitConnected());
        ASSERT_TRUE(pumpEventsUntil([this] { return driveWindowCaughtUp(recorder); }, 15000));
        EXPECT_EQ(line(AutoDriveForm->CommandLL), cutOffLost);
        EXPECT_EQ(line(AutoDriveForm->ObdCommandLL), cutOffLost);
        nothingWrittenSinceTheSilence();
        EXPECT_EQ(emulator->get("config.injector.typeOfAlgorithm"), 3);
        EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1000);
    }
};

TEST_F(FirstGenerationRunCutOff, TheSameControllerGetsNoWrite) { cutOffAndBack(false); }

TEST_F(FirstGenerationRunCutOff, AnotherControllerGetsNoWrite) { cutOffAndBack(true); }
