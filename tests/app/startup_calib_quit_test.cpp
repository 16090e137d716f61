// A quit while a calibration runs, in the whole program against the
// emulated controller: the question says what Yes does to the run, the run
// holds still while it is open, Yes ends it so (the controller gets the
// settings from before the run back), and the end's box names what the
// controller did not take, or that the run's controller keeps the run's
// settings when the line went or another controller was read meanwhile;
// No leaves the run going. The drive calibration is the combined one on the
// running car, in its drive part with its window hidden (or in its idle
// part); the idle one the current generation's, mid-run. The line's faults
// are met at the program's own allowance for a reply.

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/core/App_firmware_version.h"
#include "app/core/App_globals.h"
#include "calib/Calib_drive_unified.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "connection_watch.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "display_report_clock.h"
#include "held_reports.h"
#include "framework/Bs_result.h"
#include "scoped_line_allowance.h"
#include "scoped_live_tick.h"
#include "startup_fixture.h"
#include "test_application.h"

using namespace startup_test;

namespace {

using CalibQuitBytes = std::vector<std::uint8_t>;

// A setting a run's end puts back, and its name as the windows show it.
struct sCalibQuitSetting {
    const char* path;
    const char* name;
};

// What "No" to the drive run's stop question writes back.
const sCalibQuitSetting driveRunSettings[] = {
    {"calib.autoCalib.k", "Correction value"},
    {"calib.autoCalib.tau", "offset [ms]"},
    {"calib.autoCalib.kB", "kB"},
    {"calib.autoCalib.bMax", "Full load petrol time"},
    {"calib.changeOver.pressOffTab", "Change over to Petrol when pressure low by"},
    {"config.injector.injCharacteristic", "Injector characteristic"},
    {"config.injector.typeOfAlgorithm", "Injection algorithm"},
    {"calib.userMap", "Map of correction coefficients [%]"},
};

// All the drive run changes in its idle part.
const sCalibQuitSetting driveRunMasks[] = {
    {"config.injector.enableMaskOnPet", "Gas injectors enabled on petrol"},
    {"config.injector.enableMaskOnGas", "Gas injectors enabled on gas"},
};

// What the idle run's stop puts back before its results are in.
const sCalibQuitSetting idleRunSettings[] = {
    {"calib.autoCalib.k", "Correction value"},
    {"calib.autoCalib.tau", "offset [ms]"},
    {"config.injector.injCharacteristic", "Injector characteristic"},
    {"config.injector.type", "Injection type (Injection system)"},
    {"config.engine.nozzleDiameter", "Nozzle"},
};

const QString calibQuitQuestion = QStringLiteral("Do you really want to\nquit program?");
const QString driveRunSaid = QStringLiteral(
    "A drive calibration is running: Yes stops it and writes the settings from before it back to the controller.");
const QString idleRunSaid = QStringLiteral(
    "An idle calibration is running: Yes stops it and writes the settings from before it back to the controller.");

// The idle run's controller (the drive run's is the running car's).
constexpr unsigned calibQuitIdleSerial = 4711;

// The drive run in its drive part, the idle run mid-way, or the drive run in
// its idle part (where it changed nothing but its masks).
enum class eQuitRun { drive, idle, driveIdlePart };

// What the end's box says.
enum class eEndBox {
    nothing,          // no box: the controller took everything
    refusal,          // the refused setting, and nothing else
    lostAtTheEnd,     // every setting the controller does not hold from before, in a lost line's words
    keptLineLost,     // the run's controller keeps its settings: the line was lost before Yes
};

struct sCalibQuitCase {
    const char* name;
    eQuitRun run;
    bool yes;
    // The line's faults are the subject: the program's own allowance for a
    // reply, so that the box's words are those a user reads.
    bool lineFault;
    // Done to the controller while the question is open: the line is quiet,
    // so the first write after it is the end's. False: it did not come about.
    std::function<bool(cControllerEmulator&)> meanwhile;
    eEndBox box;
    // The setting the controller refuses, keeping the run's value.
    const char* refused;
};

void PrintTo(const sCalibQuitCase& c, std::ostream* out) { *out << c.name; }

bool calibQuitRefuseBMax(cControllerEmulator& emu) {
    emu.addHook({.acceptWrite = [](cControllerModel&, const sNodeAccess& a) {
        return !a.touches("calib.autoCalib.bMax");
    }});
    return true;
}

bool calibQuitRefuseK(cControllerEmulator& emu) {
    emu.addHook({.acceptWrite = [](cControllerModel&, const sNodeAccess& a) {
        return !a.touches("calib.autoCalib.k");
    }});
    return true;
}

// Down for far longer than any test runs, from the end's first write on.
bool calibQuitDropTheLine(cControllerEmulator& emu) {
    emu.injectDrop(1000000, true);
    return true;
}

// Down from the end's fourth write on: the write-back is cut part-way.
bool calibQuitDropTheLinePartWay(cControllerEmulator& emu) {
    emu.injectDrop(1000000, true, 3);
    return true;
}

// No answer from now on, just before Yes: the controller still takes what
// it is sent.
bool calibQuitSilenceNow(cControllerEmulator& emu) {
    emu.injectSilence(1000000);
    return true;
}

// The controller takes what it is sent from the end's first write on, and
// answers nothing.
bool calibQuitSilenceTheLine(cControllerEmulator& emu) {
    emu.injectSilence(1000000, true);
    return true;
}

bool calibQuitRunsGo() {
    return (AutoDriveForm && AutoDriveForm->IsCalibrating()) || (AutoIdleForm && AutoIdleForm->IsCalibrating());
}

// The plug pulled while the question is open, until the program has cut the
// run off.
bool calibQuitLoseTheLine(cControllerEmulator& emu) {
    emu.injectDrop(1000000);
    return pumpEventsUntil([] { return !calibQuitRunsGo(); }, 20000);
}

// The close's words for the run's controller, as a user's program (with its
// own allowance) says them when the line went during the end's write-back:
// none of it, or some of it, written back, or not known.
bool calibQuitLostLine(const QString& line, unsigned serialNo, unsigned firmware) {
    const QString controller = QStringLiteral("the controller with serial number %1 (firmware %2)")
                                   .arg(serialNo)
                                   .arg(QString::fromStdString(firmwareVersionName(firmware)));
    const QString head = controller.left(1).toUpper() + controller.mid(1);
    // The controller is named once, first or in a not-known sentence that
    // leads the line.
    if (line.count(controller, Qt::CaseInsensitive) != 1) return false;
    return line.startsWith(head + QStringLiteral(" keeps ")) ||
           (line.startsWith(QStringLiteral("It is not known whether ")) && line.contains(controller));
}

// The close's words for the run's controller, which keeps a stopped run's
// settings, named: each setting of the run the controller holds other than
// before it (kept: a flag per name) named once, and no other.
void calibQuitExpectKept(const QString& line, unsigned serialNo, unsigned firmware, const char* why,
                         const std::vector<std::pair<const char*, bool>>& names) {
    const QString head = QStringLiteral("The controller with serial number %1 (firmware %2) keeps ")
                             .arg(serialNo)
                             .arg(QString::fromStdString(firmwareVersionName(firmware)));
    EXPECT_TRUE(line.startsWith(head)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" of a stopped calibration: %1, so they were not written back.")
                                  .arg(QString::fromUtf8(why))) ||
                line.endsWith(QStringLiteral(" of a stopped calibration: %1, so it was not written back.")
                                  .arg(QString::fromUtf8(why))))
        << line.toStdString();
    for (const auto& [name, kept] : names) {
        const QString quoted = QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
        EXPECT_EQ(line.count(quoted), kept ? 1 : 0) << name << "\n" << line.toStdString();
    }
}

class CalibQuitProgram : public StartupFixture {
protected:
    // The running car of scripts/run.sh, the combined calibration's live
    // tick and clock fast, as its whole-run test has them.
    void useRunningCar() {
        emulator->stop();
        emulator = makeRunningCarEmulator(eMaVersion::V1, 1220000);
        emulator->setLiveTickMs(5);
        ASSERT_EQ(emulator->start(), 0);
        portEnv_ = std::make_unique<main_window_test::ScopedEnv>("KARSOLIN_EXTRA_PORTS", emulator->portName());
        fastTick_.emplace(5);
    }

    // An idling engine at the idle run's gate, on petrol; the controller
    // changes fuel only when the test says so.
    void idleEngine() {
        emulator->set("controller.serialNo", calibQuitIdleSerial);
        emulator->set("display.reducerTemp", 60);
        emulator->set("display.currFuel", 3);
        emulator->set("display.rpm", 800);
        emulator->set("controller.hardwareVer", 3);
        emulator->set("config.engine.cylCount", 4);
        emulator->set("calib.autoCalib.tau", 77);
        emulator->set("calib.autoCalib.k", 1000);
        emulator->set("config.injector.enableMaskOnPet", 0x0F);
        emulator->set("config.injector.enableMaskOnGas", 0xF0);
        controllerReactions(*emulator).setFuelWaitTicks(100000);
    }

    // The program connected, its calibration window told, and the
    // controller's own settings noted.
    void connected(QObject* (*window)()) {
        watch = std::make_unique<cConnectionWatch>(window);
        ASSERT_EQ(start(), eStartup::running);
        MainForm->Show();   // as the message loop shows it
        ASSERT_TRUE(waitConnected());
        // A run started before the window has handled the connection's
        // reports would be ended by its identification.
        ASSERT_TRUE(pacedWaitUntil([&] { return watch->connectionHandled(); }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (const sCalibQuitSetting& s : settings()) before.push_back(emulator->bytes(s.path));
        for (const sCalibQuitSetting& s : driveRunMasks) masksBefore.push_back(emulator->bytes(s.path));
    }

    // The combined run through its idle part, the hand-over answered Yes,
    // into its drive part, where it waits for a load the engine, idling,
    // never gives; then its window is hidden (Esc), the run going on.
    void driveRunInItsDrivePart() {
        connected([] { return static_cast<QObject*>(AutoDriveForm); });
        if (HasFatalFailure()) return;
        clock = std::make_unique<cDisplayReportClock>(AutoDriveForm, 9'000'000);
        const sOperatingPoint idle{2500, enginePlant(*emulator).settings().idleMapBar};
        enginePlant(*emulator).setOperatingPoint(idle.rpm, idle.mapBar);
        watch->step("the combined run's idle part");
        AutoDriveForm->Open(4);
        AutoDriveForm->TBmaxCalibStartBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        const auto run = [] { return dynamic_cast<cUnifiedDriveCalib*>(AutoDriveForm->calib()); };
        const bool inDrivePart =
            pacedWaitUntil([&] { return watch->lost() || !run() || run()->phase >= 7; }, 240000);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_NE(run(), nullptr) << AutoDriveForm->CommandLL->text().toStdString();
        ASSERT_TRUE(inDrivePart) << "phase " << run()->phase << trafficDump(*emulator);
        EXPECT_EQ(handOvers, 1);
        QTest::keyClick(AutoDriveForm, Qt::Key_Escape);
        ASSERT_FALSE(AutoDriveForm->isVisible());
    }

    // The current generation's run, its masks written and k moved as its
    // search would move it.
    void idleRunMidWay() {
        idleEngine();
        connected([] { return static_cast<QObject*>(AutoIdleForm); });
        if (HasFatalFailure()) return;
        if (idleOnReportClock_) clock = std::make_unique<cDisplayReportClock>(AutoIdleForm, 9'000'000);
        watch->step("the idle run writes its masks");
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        const bool masksOut = pacedWaitUntil(
            [&] { return watch->lost() || !writesTo(*emulator, "config.injector.enableMaskOnGas").empty(); }, 10000);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_TRUE(masksOut) << trafficDump(*emulator);
        gDevice->lock();
        *gDevice->calib.autoCalib.k.value() = 1300;
        gDevice->unlockAndNotify();
        ASSERT_TRUE(pacedWaitUntil([&] { return watch->lost() || emulator->get("calib.autoCalib.k") == 1300; }, 10000))
            << trafficDump(*emulator);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
    }

    // The combined run started with the engine idling: in its idle part, it
    // waits for 2500 rpm.
    void driveRunInItsIdlePart() {
        connected([] { return static_cast<QObject*>(AutoDriveForm); });
        if (HasFatalFailure()) return;
        clock = std::make_unique<cDisplayReportClock>(AutoDriveForm, 9'000'000);
        enginePlant(*emulator).setOperatingPoint(800, enginePlant(*emulator).settings().idleMapBar);
        watch->step("the combined run's idle part");
        AutoDriveForm->Open(4);
        AutoDriveForm->TBmaxCalibStartBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        const auto runNow = [] { return dynamic_cast<cUnifiedDriveCalib*>(AutoDriveForm->calib()); };
        const bool waiting =
            pacedWaitUntil([&] { return watch->lost() || !runNow() || runNow()->phase >= 2; }, 60000);
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        ASSERT_NE(runNow(), nullptr);
        ASSERT_TRUE(waiting) << "phase " << runNow()->phase;
        ASSERT_EQ(runNow()->phase, 2);
    }

    // The program running, the run of the kind under way and the line quiet:
    // what the run has written is on the controller.
    void runUnderWay(eQuitRun kind) {
        run = kind;
        answerBoxes();
        if (run == eQuitRun::drive) {
            useRunningCar();
            if (HasFatalFailure()) return;
            driveRunInItsDrivePart();
        } else if (run == eQuitRun::driveIdlePart) {
            useRunningCar();
            if (HasFatalFailure()) return;
            driveRunInItsIdlePart();
        } else {
            idleRunMidWay();
        }
        if (HasFatalFailure()) return;
        ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*emulator);
        for (const sCalibQuitSetting& s : settings()) runs.push_back(emulator->bytes(s.path));
        ASSERT_NE(runs, before) << "the run changed nothing";
    }

    // The run's settings, each with whether the run left it other than
    // before on the controller (it still holds the run's value).
    std::vector<std::pair<const char*, bool>> keptNames() const {
        std::vector<std::pair<const char*, bool>> names;
        const std::vector<sCalibQuitSetting> all = settings();
        for (std::size_t i = 0; i < all.size(); ++i) names.emplace_back(all[i].name, runs[i] != before[i]);
        return names;
    }

    bool runGoes() const {
        return run == eQuitRun::idle ? AutoIdleForm->IsCalibrating() : AutoDriveForm->IsCalibrating();
    }

    QString question() const {
        return (run == eQuitRun::idle ? idleRunSaid : driveRunSaid) + QStringLiteral("\n\n") + calibQuitQuestion;
    }

    std::vector<sCalibQuitSetting> settings() const {
        if (run == eQuitRun::drive) return {std::begin(driveRunSettings), std::end(driveRunSettings)};
        if (run == eQuitRun::driveIdlePart) return {std::begin(driveRunMasks), std::end(driveRunMasks)};
        return {std::begin(idleRunSettings), std::end(idleRunSettings)};
    }

    // The hand-over question is answered Yes, the quit question by
    // quitAnswer; every other box is taken note of.
    void answerBoxes() {
        setMessageBoxHook([this](const sMessageBoxRequest& request) {
            if (request.text.contains(QStringLiteral("continue calibration on drive"))) {
                ++handOvers;
                return int(mrYes);
            }
            boxes.push_back(request.text);
            if (request.buttons != TMsgButtons::YesNo) return int(mrOk);
            return quitAnswer ? quitAnswer() : int(mrNo);
        });
    }

    eQuitRun run = eQuitRun::drive;
    // The answer to the quit question, given while it is open.
    std::function<int()> quitAnswer;
    std::unique_ptr<cConnectionWatch> watch;
    std::unique_ptr<cDisplayReportClock> clock;
    std::optional<cScopedLiveTick> fastTick_;
    std::unique_ptr<main_window_test::ScopedEnv> portEnv_;
    // The runs take minutes of live ticks: a stall of the machine must not
    // pass for a lost line and end them before the quit. A test whose subject
    // is the line ends it on the open connection just before the quit.
    std::optional<cScopedLineAllowance> stallProof_{std::in_place};
    int handOvers = 0;
    // The idle run on the fast live tick, its clock moved by the display reports.
    bool idleOnReportClock_ = false;
    // The settings' bytes on the controller before the run, and as it left them.
    std::vector<CalibQuitBytes> before;
    std::vector<CalibQuitBytes> masksBefore;
    std::vector<CalibQuitBytes> runs;

    void TearDown() override {
        // Back to the fixture's port before its own environment is restored.
        portEnv_.reset();
        StartupFixture::TearDown();
    }
};

class CalibQuit : public CalibQuitProgram, public ::testing::WithParamInterface<sCalibQuitCase> {
protected:
    const sCalibQuitCase& c() const { return GetParam(); }
};

}  // namespace

TEST_P(CalibQuit, TheQuestionSaysWhatYesDoesToTheRunAndTheEndDoesItOrSaysWhatWasNotTaken) {
    bool meanwhileDone = true;
    quitAnswer = [this, &meanwhileDone] {
        if (c().meanwhile) meanwhileDone = c().meanwhile(*emulator);
        return int(c().yes ? mrYes : mrNo);
    };
    runUnderWay(c().run);
    if (HasFatalFailure()) return;
    const std::vector<sCalibQuitSetting> all = settings();
    const auto quitAt = std::chrono::steady_clock::now();
    if (c().lineFault) stallProof_.reset();

    watch->step("the quit");
    boxes.clear();
    QTest::keyClick(MainForm, Qt::Key_Escape);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], question());
    EXPECT_TRUE(meanwhileDone) << trafficDump(*emulator);
    EXPECT_EQ(MainForm->isVisible(), !c().yes);

    if (!c().yes) {
        // The run goes on, its window as it was, and nothing of it is undone.
        EXPECT_TRUE(runGoes());
        if (run == eQuitRun::drive) {
            EXPECT_FALSE(AutoDriveForm->isVisible());
        }
        ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*emulator);
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(emulator->bytes(all[i].path), runs[i]) << all[i].path;
        EXPECT_FALSE(watch->lost()) << watch->report(*emulator);
        EXPECT_EQ(boxes.size(), 1u);
        return;
    }

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_FALSE(runGoes());
    const auto afterTheQuit = [&](const char* path) {
        for (const sTransaction& w : writesTo(*emulator, path)) {
            if (w.at > quitAt) return true;
        }
        return false;
    };
    switch (c().box) {
    case eEndBox::nothing:
        EXPECT_EQ(boxes.size(), 1u) << boxes.back().toStdString();
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(emulator->bytes(all[i].path), before[i]) << all[i].path << trafficDump(*emulator);
        }
        // The masks too are back as they were before the run, as the
        // question said.
        for (std::size_t i = 0; i < std::size(driveRunMasks); ++i) {
            EXPECT_EQ(emulator->bytes(driveRunMasks[i].path), masksBefore[i]) << driveRunMasks[i].path;
        }
        break;
    case eEndBox::refusal: {
        ASSERT_EQ(boxes.size(), 2u);
        std::string name;
        for (const sCalibQuitSetting& s : all) {
            if (std::string(s.path) == c().refused) name = s.name;
        }
        // In the calibration's words, not as a change the user made.
        EXPECT_EQ(boxes[1], QStringLiteral("The controller with serial number %1 (firmware %2) refused \"%3\" of a "
                                           "stopped calibration's write-back: it keeps the calibration's value of "
                                           "it.")
                                .arg(emulator->get("controller.serialNo"))
                                .arg(QString::fromStdString(firmwareVersionName(emulator->get("controller.softwareVer"))),
                                     QString::fromStdString(name)));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool refused = std::string(all[i].path) == c().refused;
            EXPECT_EQ(emulator->bytes(all[i].path), refused ? runs[i] : before[i]) << all[i].path;
        }
        EXPECT_TRUE(afterTheQuit(c().refused)) << trafficDump(*emulator);
        break;
    }
    case eEndBox::lostAtTheEnd: {
        ASSERT_EQ(boxes.size(), 2u);
        const QString& box = boxes[1];
        // One line for the run's controller in the calibration's words, no
        // heading of the user's changes over it; it names every setting the
        // controller does not hold from before (unless it says none of them
        // was written back), each once.
        EXPECT_FALSE(box.contains(QLatin1Char('\n'))) << box.toStdString();
        EXPECT_TRUE(calibQuitLostLine(box, emulator->get("controller.serialNo"), emulator->get("controller.softwareVer")))
            << box.toStdString();
        const bool wholly = !box.contains(QLatin1Char('"'));
        int notBack = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const QString quoted = QLatin1Char('"') + QString::fromUtf8(all[i].name) + QLatin1Char('"');
            EXPECT_LE(box.count(quoted), 1) << all[i].name << "\n" << box.toStdString();
            if (emulator->bytes(all[i].path) == before[i]) continue;
            ++notBack;
            if (!wholly) {
                EXPECT_EQ(box.count(quoted), 1) << all[i].name << "\n" << box.toStdString();
            }
        }
        EXPECT_GT(notBack, 0) << trafficDump(*emulator);
        break;
    }
    case eEndBox::keptLineLost:
        ASSERT_EQ(boxes.size(), 2u);
        calibQuitExpectKept(boxes[1], emulator->get("controller.serialNo"), emulator->get("controller.softwareVer"),
                            "the connection was lost", keptNames());
        // Nothing of the run was undone: the line went before Yes.
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(emulator->bytes(all[i].path), runs[i]) << all[i].path;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CalibQuit,
    ::testing::Values(
        sCalibQuitCase{"DriveYes", eQuitRun::drive, true, false, {}, eEndBox::nothing, nullptr},
        sCalibQuitCase{"DriveYesRefused", eQuitRun::drive, true, false, calibQuitRefuseBMax, eEndBox::refusal,
                       "calib.autoCalib.bMax"},
        sCalibQuitCase{"DriveYesLineDropped", eQuitRun::drive, true, true, calibQuitDropTheLine,
                       eEndBox::lostAtTheEnd, nullptr},
        sCalibQuitCase{"DriveYesLineSilent", eQuitRun::drive, true, true, calibQuitSilenceTheLine,
                       eEndBox::lostAtTheEnd, nullptr},
        sCalibQuitCase{"DriveYesLineDroppedPartWay", eQuitRun::drive, true, true, calibQuitDropTheLinePartWay,
                       eEndBox::lostAtTheEnd, nullptr},
        sCalibQuitCase{"DriveIdlePartYesLineSilentBefore", eQuitRun::driveIdlePart, true, true, calibQuitSilenceNow,
                       eEndBox::lostAtTheEnd, nullptr},
        sCalibQuitCase{"DriveIdlePartYesLineDropped", eQuitRun::driveIdlePart, true, true, calibQuitDropTheLine,
                       eEndBox::lostAtTheEnd, nullptr},
        sCalibQuitCase{"DriveLineLostWhileAsked", eQuitRun::drive, true, true, calibQuitLoseTheLine,
                       eEndBox::keptLineLost, nullptr},
        sCalibQuitCase{"DriveNo", eQuitRun::drive, false, false, {}, eEndBox::nothing, nullptr},
        sCalibQuitCase{"IdleYes", eQuitRun::idle, true, false, {}, eEndBox::nothing, nullptr},
        sCalibQuitCase{"IdleYesRefused", eQuitRun::idle, true, false, calibQuitRefuseK, eEndBox::refusal,
                       "calib.autoCalib.k"},
        sCalibQuitCase{"IdleYesLineDropped", eQuitRun::idle, true, true, calibQuitDropTheLine, eEndBox::lostAtTheEnd,
                       nullptr},
        sCalibQuitCase{"IdleYesLineSilent", eQuitRun::idle, true, true, calibQuitSilenceTheLine,
                       eEndBox::lostAtTheEnd, nullptr},
        sCalibQuitCase{"IdleLineLostWhileAsked", eQuitRun::idle, true, true, calibQuitLoseTheLine,
                       eEndBox::keptLineLost, nullptr},
        sCalibQuitCase{"IdleNo", eQuitRun::idle, false, false, {}, eEndBox::nothing, nullptr}),
    [](const ::testing::TestParamInfo<sCalibQuitCase>& info) { return std::string(info.param.name); });

namespace {

constexpr unsigned calibQuitOtherSerial = 51208;

class CalibQuitOtherController : public CalibQuitProgram, public ::testing::WithParamInterface<eQuitRun> {};

}  // namespace

// While the question is open the line goes quiet and another controller is
// read (the same controller with another serial number), and the
// calibration's window has not heard of it yet (its reports held back, as
// behind a busy window thread): Yes writes nothing of the run to it, the
// run's settings from before included, and the end says that the run's
// controller keeps them. At the program's own allowance, as a user meets it.
TEST_P(CalibQuitOtherController, YesWritesNothingOfTheRunToAnotherControllerAndSaysSo) {
    std::chrono::steady_clock::time_point silencedAt;
    std::unique_ptr<cHeldReports> held;
    bool otherRead = false;
    unsigned runSerial = 0;
    quitAnswer = [&] {
        held = std::make_unique<cHeldReports>(run == eQuitRun::drive ? static_cast<QObject*>(AutoDriveForm)
                                                                     : static_cast<QObject*>(AutoIdleForm));
        silencedAt = std::chrono::steady_clock::now();
        runSerial = emulator->get("controller.serialNo");
        // One reply withheld past the line's allowance: the program finds
        // the controller anew.
        emulator->injectSilence(1);
        emulator->set("controller.serialNo", calibQuitOtherSerial);
        otherRead = pumpEventsUntil(
            [] {
                const std::optional<sControllerIdentity> now = controllerIdentityOf(*gDevice);
                return gDevDaemon->isReady() && now && now->serialNo == calibQuitOtherSerial;
            },
            60000);
        return int(mrYes);
    };
    runUnderWay(GetParam());
    if (HasFatalFailure()) return;
    stallProof_.reset();

    boxes.clear();
    QTest::keyClick(MainForm, Qt::Key_Escape);
    ASSERT_TRUE(otherRead) << trafficDump(*emulator);
    EXPECT_EQ(boxes, std::vector<QString>{question()});
    EXPECT_EQ(endProgram(), 0);
    EXPECT_FALSE(runGoes());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], question());
    calibQuitExpectKept(boxes[1], runSerial, emulator->get("controller.softwareVer"), "another controller was connected",
                        keptNames());
    const std::vector<sCalibQuitSetting> all = settings();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(emulator->bytes(all[i].path), runs[i]) << all[i].path;
        for (const sTransaction& w : writesTo(*emulator, all[i].path)) {
            EXPECT_FALSE(w.at > silencedAt) << all[i].path << "\n" << trafficDump(*emulator);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CalibQuitOtherController, ::testing::Values(eQuitRun::drive, eQuitRun::idle),
                         [](const ::testing::TestParamInfo<eQuitRun>& info) {
                             return std::string(info.param == eQuitRun::drive ? "Drive" : "Idle");
                         });

namespace {

// Where the held run stands. Each waits for the engine when the question
// opens, and the engine gives it what it waits for while the question is
// open: unheld, the run would go on at once.
enum class eHeldRun {
    driveIdlePart,   // the combined run in its idle part, the engine idling; then at 2500 rpm
    drivePartLoad,   // in its drive part, the engine idling; then at a part load
    idlePetrolPhase, // the idle run in its petrol phase, no petrol time; then one
};

struct sHeldCase {
    const char* name;
    eHeldRun run;
    bool yes;
};

void PrintTo(const sHeldCase& c, std::ostream* out) { *out << c.name; }

// The nodes a run writes while it goes: none of them is written while the
// question is open.
const char* const calibQuitRunNodes[] = {
    "calib.autoCalib.k",    "calib.autoCalib.kB",  "calib.autoCalib.tau", "calib.autoCalib.bMax",
    "calib.changeOver.pressOffTab", "config.injector.enableMaskOnPet", "config.injector.enableMaskOnGas",
    "controller.control",
};

// A run's progress as a test sees it from outside the run.
struct sHeldProgress {
    int phase = 0;
    int stableCount = 0;
    int rpmStableTicks = 0;
    int fitCount = 0;
    int idleState = 0;
    int petrolBar = 0;
    bool operator==(const sHeldProgress&) const = default;
};

void PrintTo(const sHeldProgress& p, std::ostream* out) {
    *out << "{phase " << p.phase << ", stable " << p.stableCount << ", rpm stable " << p.rpmStableTicks << ", fits "
         << p.fitCount << ", idle state " << p.idleState << ", petrol bar " << p.petrolBar << "}";
}

class CalibQuitHeld : public CalibQuitProgram, public ::testing::WithParamInterface<sHeldCase> {
protected:
    static cUnifiedDriveCalib* driveRun() { return dynamic_cast<cUnifiedDriveCalib*>(AutoDriveForm->calib()); }

    static sHeldProgress progress() {
        sHeldProgress p;
        if (cUnifiedDriveCalib* r = driveRun()) {
            p.phase = r->phase;
            p.stableCount = r->stableCount;
            p.rpmStableTicks = r->rpmStableTicks;
            p.fitCount = r->fitCount;
        }
        if (const auto* idle = dynamic_cast<const cBehemothIdleCalib*>(AutoIdleForm->calib)) {
            p.idleState = static_cast<int>(idle->currentState());
            p.petrolBar = AutoIdleForm->phaseShapes[0]->height();
        }
        return p;
    }
};

}  // namespace

// While the quit question is open the run holds still, however many reads of
// the engine pass: it takes no step, writes nothing and asks nothing, not
// even where it would have finished its part and asked to go on. Yes finds
// it as the question said and writes the settings from before it back; No
// lets it go on, its own question included.
TEST_P(CalibQuitHeld, TheRunNeitherStepsNorWritesNorAsksWhileTheQuestionIsOpen) {
    const sHeldCase& c = GetParam();
    switch (c.run) {
    case eHeldRun::driveIdlePart:
        runUnderWay(eQuitRun::driveIdlePart);
        break;
    case eHeldRun::drivePartLoad:
        runUnderWay(eQuitRun::drive);
        break;
    case eHeldRun::idlePetrolPhase: {
        // No petrol time to measure yet; the run on the fast tick.
        emulator->set("display.petInjTime", 0);
        emulator->setLiveTickMs(5);
        fastTick_.emplace(5);
        idleOnReportClock_ = true;
        runUnderWay(eQuitRun::idle);
        if (HasFatalFailure()) return;
        const auto inPetrolPhase = [] {
            const auto* idle = dynamic_cast<const cBehemothIdleCalib*>(AutoIdleForm->calib);
            return idle && idle->currentState() == icsPetrolPhase;
        };
        ASSERT_TRUE(pacedWaitUntil([&] { return watch->lost() || inPetrolPhase(); }, 60000))
            << AutoIdleForm->StatusLL->text().toStdString();
        ASSERT_FALSE(watch->lost()) << watch->report(*emulator);
        break;
    }
    }
    if (HasFatalFailure()) return;
    // What the run waits for, given while the question is open.
    const auto engineGivesIt = [&] {
        switch (c.run) {
        case eHeldRun::driveIdlePart:
            enginePlant(*emulator).setOperatingPoint(2500, enginePlant(*emulator).settings().idleMapBar);
            break;
        case eHeldRun::drivePartLoad:
            enginePlant(*emulator).setOperatingPoint(3000, 0.7);
            break;
        case eHeldRun::idlePetrolPhase:
            emulator->set("display.petInjTime", 3000);
            break;
        }
    };
    // The display reads the run's window is told of (its clock counts them):
    // what the wait for nothing to happen waits for instead of a time.
    ASSERT_NE(clock, nullptr);

    // Far more reads than the run, unheld, takes from what it waited for to
    // its own question or its next steps pass while the question is open.
    constexpr long heldReads = 600;
    sHeldProgress atTheQuestion;
    sHeldProgress whenAnswered;
    int handOversWhileAsked = -1;
    std::vector<std::string> writtenWhileAsked;
    bool readsPassed = false;
    bool flushed = false;
    quitAnswer = [&] {
        // What the run's last step before the question put in the tree goes
        // out now: whatever is written after is written while it is open.
        flushed = gDevDaemon->flushWrites(10000) == errOk;
        const auto askedAt = std::chrono::steady_clock::now();
        atTheQuestion = progress();
        engineGivesIt();
        const long from = clock->reports;
        const int handOversBefore = handOvers;
        readsPassed = pumpEventsUntil([&] { return clock->reports >= from + heldReads; }, 120000);
        whenAnswered = progress();
        handOversWhileAsked = handOvers - handOversBefore;
        for (const char* path : calibQuitRunNodes) {
            for (const sTransaction& w : writesTo(*emulator, path)) {
                if (w.at > askedAt) writtenWhileAsked.push_back(path);
            }
        }
        return int(c.yes ? mrYes : mrNo);
    };
    watch->step("the quit");
    boxes.clear();
    QTest::keyClick(MainForm, Qt::Key_Escape);
    ASSERT_TRUE(flushed) << trafficDump(*emulator);
    ASSERT_TRUE(readsPassed) << clock->reports << trafficDump(*emulator);
    EXPECT_EQ(whenAnswered, atTheQuestion);
    EXPECT_EQ(handOversWhileAsked, 0);
    EXPECT_EQ(writtenWhileAsked, std::vector<std::string>{}) << trafficDump(*emulator);
    EXPECT_FALSE(watch->lost()) << watch->report(*emulator);

    if (c.yes) {
        EXPECT_EQ(endProgram(), 0);
        EXPECT_EQ(boxes.size(), 1u) << boxes.back().toStdString();
        if (!before.empty()) {
            const std::vector<sCalibQuitSetting> all = settings();
            for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(emulator->bytes(all[i].path), before[i]) << all[i].path;
        }
        return;
    }
    // No: the run goes on where it stood.
    ASSERT_TRUE(runGoes());
    if (c.run == eHeldRun::driveIdlePart) {
        EXPECT_TRUE(pacedWaitUntil([&] { return watch->lost() || handOvers == 1; }, 120000))
            << "phase " << (driveRun() ? driveRun()->phase : -1);
    } else {
        // It steps on: a run that ended instead has not gone on.
        EXPECT_TRUE(pacedWaitUntil([&] { return watch->lost() || !runGoes() || progress() != atTheQuestion; }, 60000));
        EXPECT_TRUE(runGoes());
        EXPECT_NE(progress(), atTheQuestion);
    }
    EXPECT_FALSE(watch->lost()) << watch->report(*emulator);
}

INSTANTIATE_TEST_SUITE_P(Runs, CalibQuitHeld,
                         ::testing::Values(sHeldCase{"DriveIdlePartNo", eHeldRun::driveIdlePart, false},
                                           sHeldCase{"DrivePartLoadYes", eHeldRun::drivePartLoad, true},
                                           sHeldCase{"IdlePetrolPhaseYes", eHeldRun::idlePetrolPhase, true},
                                           sHeldCase{"IdlePetrolPhaseNo", eHeldRun::idlePetrolPhase, false}),
                         [](const ::testing::TestParamInfo<sHeldCase>& info) { return std::string(info.param.name); });

namespace {

class CalibQuitControllerBack : public CalibQuitProgram, public ::testing::WithParamInterface<eQuitRun> {};

}  // namespace

// The line down before the quit: the run was cut off, and the question says
// its controller keeps the run's settings. The same controller comes back
// while the question is open: nothing of the run goes out before the
// answer; Yes writes the settings from before back, and the end's box says
// they were written back, so the user does not leave believing what the
// question said.
TEST_P(CalibQuitControllerBack, YesWritesTheSettingsBackAndTheEndSaysSo) {
    runUnderWay(GetParam());
    if (HasFatalFailure()) return;
    const unsigned serialNo = emulator->get("controller.serialNo");
    const unsigned firmware = emulator->get("controller.softwareVer");
    // The line is the subject now: the program's own allowance.
    stallProof_.reset();
    watch->step("the plug pulled");
    emulator->injectDrop(1000000);
    ASSERT_TRUE(pumpEventsUntil([this] { return !runGoes(); }, 30000)) << trafficDump(*emulator);

    std::chrono::steady_clock::time_point backAt;
    bool back = false;
    std::vector<std::string> writtenWhileOpen;
    // The main window has not shown the controller found again by Yes, as
    // when its thread is busy elsewhere: the end writes to it all the same.
    std::unique_ptr<cHeldReports> mainWindowBusy;
    quitAnswer = [&] {
        mainWindowBusy = std::make_unique<cHeldReports>(MainForm);
        emulator->clearFaults();
        backAt = std::chrono::steady_clock::now();
        const auto itsControllerServed = [&] {
            const std::optional<sControllerIdentity> now = controllerIdentityOf(*gDevice);
            return gDevDaemon->isReady() && now && now->serialNo == serialNo;
        };
        back = pumpEventsUntil(itsControllerServed, 60000);
        // Found again: from here a stall of the machine must not pass for
        // another lost line, which would leave the controller unserved at Yes.
        stallProof_.emplace();
        back = back && pumpEventsUntil(itsControllerServed, 60000);
        // Read again, and a few passes of the idle loop since: the held run
        // writes nothing of its write-back.
        if (back) gDevDaemon->flushWrites(10000);
        for (const sCalibQuitSetting& s : settings()) {
            for (const sTransaction& w : writesTo(*emulator, s.path)) {
                if (w.at > backAt) writtenWhileOpen.push_back(s.path);
            }
        }
        return int(mrYes);
    };
    watch->step("the quit");
    boxes.clear();
    QTest::keyClick(MainForm, Qt::Key_Escape);
    ASSERT_TRUE(back) << trafficDump(*emulator);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The controller with serial number %1 (firmware %2) keeps the "
                                                   "settings of a stopped calibration:\nit is not connected")
                                        .arg(serialNo)
                                        .arg(QString::fromStdString(firmwareVersionName(firmware)))))
        << boxes[0].toStdString();
    EXPECT_EQ(writtenWhileOpen, std::vector<std::string>{}) << trafficDump(*emulator);

    EXPECT_EQ(endProgram(), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], QStringLiteral("The controller with serial number %1 (firmware %2) was connected again: the "
                                       "settings from before the calibration were written back.")
                            .arg(serialNo)
                            .arg(QString::fromStdString(firmwareVersionName(firmware))));
    const std::vector<sCalibQuitSetting> all = settings();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(emulator->bytes(all[i].path), before[i]) << all[i].path << trafficDump(*emulator);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CalibQuitControllerBack, ::testing::Values(eQuitRun::drive, eQuitRun::idle),
                         [](const ::testing::TestParamInfo<eQuitRun>& info) {
                             return std::string(info.param == eQuitRun::drive ? "Drive" : "Idle");
                         });
