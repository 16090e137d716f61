// The whole program against the running car of the emulator (the car that
// scripts/run.sh starts): its temperatures on the visualisation, and the
// combined idle-and-drive calibration over the line against the engine's
// true multiplier and load coefficient.

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/core/App_globals.h"
#include "calib/Calib_drive_unified.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "connection_watch.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_traffic.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_tick.h"
#include "gui/display/Gui_display.h"
#include "scoped_line_allowance.h"
#include "scoped_live_tick.h"
#include "display_report_clock.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

constexpr unsigned kRunningCarFirmware = 1220000;

class RunningCarProgram : public StartupFixture {
protected:
    // The fixture's bare controller gives way to the running car.
    void useRunningCar(const std::function<void(cControllerEmulator&)>& change = {}) {
        emulator->stop();
        emulator = makeRunningCarEmulator(eMaVersion::V1, kRunningCarFirmware);
        if (change) change(*emulator);
        ASSERT_EQ(emulator->start(), 0);
        ::setenv("KARSOLIN_EXTRA_PORTS", emulator->portName().c_str(), 1);
    }
};

}  // namespace

TEST_F(RunningCarProgram, TheVisualisationShowsTheCarsTemperatures) {
    useRunningCar();
    if (HasFatalFailure()) return;
    // The car reports its temperature sensors' values as valid.
    EXPECT_EQ(emulator->get("display.status1") & 0x01, 0x01);
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected());
    DisplayForm->Show();
    const QString reducer = QString::fromUtf8("65°C");
    EXPECT_TRUE(pumpEventsUntil([&] { return DisplayForm->ReducerTempLL->text() == reducer; }, 10000))
        << DisplayForm->ReducerTempLL->text().toStdString();
    EXPECT_EQ(DisplayForm->RailTempLL->text(), QString::fromUtf8("44°C"));
    EXPECT_DOUBLE_EQ(DisplayForm->ReducerTempLM->value(), 65);
    EXPECT_DOUBLE_EQ(DisplayForm->angmReducerTemp->position(), 65);
    EXPECT_DOUBLE_EQ(DisplayForm->RailTempLM->value(), 44);
}

namespace {

// The engine behind the combined calibration: a true multiplier of 1.25
// and a load coefficient of 0.0025 per ms, the controller's k set 20 % low.
constexpr double kCarTrueK = 1.25, kCarTrueKB = 0.0025;
constexpr long long kCarStartK = 1000;
const char kAccomplished[] = "Calibration accomplished successfully!";

class CombinedCalibRun : public RunningCarProgram {
protected:
    void SetUp() override {
        RunningCarProgram::SetUp();
        if (HasFatalFailure()) return;
        useRunningCar([](cControllerEmulator& e) {
            // The engine's ticks at the live tick's pace, so that samples
            // differ from tick to tick as a real engine's do.
            e.setLiveTickMs(5);
            sEngineSettings s = enginePlant(e).settings();
            s.trueK = kCarTrueK;
            s.trueKB = kCarTrueKB;
            enginePlant(e).setSettings(s);
            e.set("calib.autoCalib.k", kCarStartK);
        });
        if (HasFatalFailure()) return;
        setMessageBoxHook([this](const sMessageBoxRequest& request) {
            boxes.push_back(request.text);
            const bool handOver = request.text.contains(QStringLiteral("continue calibration on drive"));
            if (handOver) ++handOvers;
            return handOver ? int(mrYes) : (request.buttons == TMsgButtons::YesNo ? int(mrNo) : int(mrOk));
        });
    }

    static cUnifiedDriveCalib* running() { return dynamic_cast<cUnifiedDriveCalib*>(AutoDriveForm->calib()); }

    // The driver follows the window's instructions: 2500 rpm without load
    // for the idle part, then full throttle at 3000 rpm until the petrol and
    // gas check points are taken, then part loads, each held for three
    // seconds of the calibration's clock.
    void drive() {
        static const double partLoads[] = {0.6, 0.7, 0.8, 0.9};
        const cUnifiedDriveCalib* c = running();
        if (!c) return;
        // What the final step works from, as the idle part left it.
        idleK = c->idleK;
        idlePetTime = c->idlePetRef.petTime;
        sOperatingPoint wanted{2500, enginePlant(*emulator).settings().idleMapBar};
        if (c->phase >= 6 && c->phase <= 9) {
            wanted = {3000, 1.0};
        } else if (c->phase >= 10) {
            wanted = {3000, partLoads[(clock->reports / 30) % 4]};
        }
        if (wanted.rpm != driven.rpm || wanted.mapBar != driven.mapBar) {
            enginePlant(*emulator).setOperatingPoint(wanted.rpm, wanted.mapBar);
            driven = wanted;
        }
    }

    // The multiplier the run's final step gives, raw as the controller holds
    // it, worked out as the step does from the run's idle k, its idle petrol
    // time and the kB it fitted: k = idle k / (1 + kB x the idle petrol time / 2).
    long long finalStepK(long long kBRaw) const {
        const float kB = static_cast<float>(kBRaw * 0.0001);
        const float q = static_cast<float>(0.5 * kB * idlePetTime + 1.0);
        const float k = std::clamp(static_cast<float>(idleK / static_cast<double>(q)), 0.2f, 3.5f);
        return static_cast<long long>(std::trunc(static_cast<double>(k) * 1000.0));
    }

    cScopedLiveTick fastTick_{5};
    // A stall of the machine must not pass for a lost line: that would end the run.
    cScopedLineAllowance stallProof_;
    std::unique_ptr<cDisplayReportClock> clock;
    sOperatingPoint driven{0, 0};
    int handOvers = 0;
    float idleK = 0, idlePetTime = 0;
};

const int kCarRunLimitMs = 240000;   // a loaded machine

}  // namespace

// The idle part finds the multiplier the engine shows at idle, k x (1 + kB
// x the idle petrol time); the drive part's fit holds that k while it
// fits kB, so its kB comes out low (0.3 to 0.65 of the engine's, as the
// samples of a run fall), and the final multiplier takes back
// only half of its kB x the idle petrol time: with this engine (4 ms at
// idle, kB 0.0025) k ends about 0.5 % high. Both departures grow with kB x
// the idle petrol time: at kB 0.005 k ends 1.3 to 1.9 % high, at 0.01 about
// 2.6 %.
TEST_F(CombinedCalibRun, FindsTheEnginesMultiplierWithinTwoPercent) {
    cConnectionWatch watch([] { return static_cast<QObject*>(AutoDriveForm); });
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected());
    // The daemon may be ready before the window has handled the
    // connection's reports; its identification would drop a run started
    // before.
    ASSERT_TRUE(pacedWaitUntil([&] { return watch.connectionHandled(); }, 10000));
    clock = std::make_unique<cDisplayReportClock>(AutoDriveForm, 9'000'000);
    watch.step("the combined run");
    AutoDriveForm->Open(4);
    AutoDriveForm->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    ASSERT_NE(running(), nullptr);
    const bool ended = pacedWaitUntil(
        [&] {
            drive();
            return watch.lost() || !AutoDriveForm->IsCalibrating();
        },
        kCarRunLimitMs);
    ASSERT_FALSE(watch.lost()) << watch.report(*emulator);
    ASSERT_TRUE(ended) << "phase " << (running() ? running()->phase : -1) << trafficDump(*emulator);
    ASSERT_EQ(AutoDriveForm->CommandLL->text().toStdString(), kAccomplished);
    // The results written: the controller holds what the live tree holds.
    ASSERT_TRUE(pacedWaitUntil(
        [&] {
            gDevice->lock();
            const long long k = *gDevice->calib.autoCalib.k.constValue();
            const long long kB = *gDevice->calib.autoCalib.kB.constValue();
            const bool pending = gDevice->calib.autoCalib.k.getWriteRequest() != 0 ||
                                 gDevice->calib.autoCalib.kB.getWriteRequest() != 0;
            gDevice->unlock();
            return !pending && emulator->get("calib.autoCalib.k") == k && emulator->get("calib.autoCalib.kB") == kB;
        },
        10000))
        << trafficDump(*emulator);
    EXPECT_EQ(handOvers, 1);

    const long long k = emulator->get("calib.autoCalib.k");
    const long long kB = emulator->get("calib.autoCalib.kB");
    const long long idleKRaw = static_cast<long long>(std::trunc(static_cast<double>(idleK) * 1000.0));
    std::cout << "[ combined run ] " << clock->reports << " display reports: k " << k << " kB " << kB << ", idle k "
              << idleK << " at " << idlePetTime << " ms of petrol, the final step's k " << finalStepK(kB) << "\n";
    EXPECT_NEAR(k, kCarTrueK * 1000, kCarTrueK * 1000 * 0.02);
    // The final step took place: k is the idle k with half of kB x the idle
    // petrol time taken back, worked out as the step does, to the unit; not
    // the idle k (nor a k the fit left), which this run's kB puts units away.
    ASSERT_GT(idleK, 0.0f);
    ASSERT_GE(idleKRaw - finalStepK(kB), 1) << "this run's kB cannot tell the final step from its absence";
    EXPECT_EQ(k, finalStepK(kB)) << "idle k " << idleKRaw;
    // kB found, and below the engine's by the fit's departure.
    EXPECT_GT(kB, 0);
    EXPECT_LT(kB, kCarTrueKB * 10000);
    // The controller back in its gas state's masks.
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnPet"), 0x00);
    EXPECT_EQ(emulator->get("config.injector.enableMaskOnGas"), 0xFF);
}
