// The unified calibration against the emulated car over a pseudo-terminal:
// the masks written on every tick of a phase, the idle results written once,
// and the masks of the gas state back at the end.

#include <atomic>
#include <cstdint>
#include <memory>

#include "../device/daemon/daemon_fixture.h"
#include "calib/Calib_drive_unified.h"
#include "controller_emulator_engine.h"
#include "drive_calib_view_recorder.h"
#include "emulator_tick_pump.h"
#include "framework/Bs_tick.h"
#include "obd/Obd_petrol_ecu.h"

using namespace daemon_test;

namespace {

class UnifiedOnTheLine : public DaemonFixture {
protected:
    void TearDown() override {
        calib.reset();
        pump.reset();
        DaemonFixture::TearDown();
    }

    // The car idling at 2500 rpm with its gas multiplier set 20 % low.
    void connectCar(unsigned firmware) {
        emu = makeRunningCarEmulator(eMaVersion::V1, firmware);
        emu->setLiveTickMs(0);
        enginePlant(*emu).setOperatingPoint(2500, 0.32);
        emu->set("calib.autoCalib.k", 1000);
        ASSERT_EQ(emu->start(), errOk);
        startDaemon(true);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 20000));
        daemon->setWriteThreshold(1);
        pump = std::make_unique<cEmulatorTickPump>(*emu, live);

        sUnifiedDriveInputs in;
        in.tree = &live;
        in.petEcu = &petEcu;
        in.curve = [](unsigned, unsigned, unsigned) { return tInjCurve{}; };
        in.typeOffset = [](unsigned, int) { return 0.0f; };
        calib = std::make_unique<cUnifiedDriveCalib>(&view, in);
    }

    // One live tick: the controller's values read, then the calibration's step.
    bool step() {
        if (!pump->tick(20000)) return false;
        calib->onSample();
        now += 100;
        return true;
    }

    cPetEcu petEcu;
    cDriveCalibViewRecorder view{&live};
    std::atomic<std::uint32_t> now{100000};
    cScopedTickSource clock{[this] { return now.load(); }};
    std::unique_ptr<cEmulatorTickPump> pump;
    std::unique_ptr<cUnifiedDriveCalib> calib;
};

}  // namespace

TEST_F(UnifiedOnTheLine, AnIdleRunWritesItsResultsOnceAndPutsTheMasksBack) {
    connectCar(1199999);
    if (HasFatalFailure()) return;
    calib->start();
    ASSERT_FALSE(calib->isDone());
    emu->clearRequests();
    int ticks = 0;
    while (!calib->isDone()) {
        ASSERT_TRUE(step()) << trafficDump(*emu);
        ASSERT_LT(++ticks, 2000) << "phase " << calib->phase;
    }
    // The last writes reach the controller with the next write phase.
    ASSERT_EQ(daemon->flushWrites(20000), errOk);

    EXPECT_EQ(view.handOverTexts.size(), 1u);
    // Every tick of a phase wrote both masks; a write may carry two ticks'
    // requests when the line is slow, so at least half of them are seen.
    const auto petWrites = writesTo(*emu, "config.injector.enableMaskOnPet");
    const auto gasWrites = writesTo(*emu, "config.injector.enableMaskOnGas");
    EXPECT_GE(petWrites.size(), static_cast<std::size_t>(ticks / 2)) << ticks;
    EXPECT_GE(gasWrites.size(), static_cast<std::size_t>(ticks / 2)) << ticks;
    ASSERT_FALSE(petWrites.empty());
    EXPECT_EQ(petWrites.back().bytesOf("config.injector.enableMaskOnPet"), Bytes{0x00});
    EXPECT_EQ(gasWrites.back().bytesOf("config.injector.enableMaskOnGas"), Bytes{0xFF});

    EXPECT_EQ(writesTo(*emu, "calib.autoCalib.k").size(), 1u);
    EXPECT_EQ(writesTo(*emu, "calib.autoCalib.bMax").size(), 1u);
    const auto tables = writesTo(*emu, "calib.changeOver.pressOffTab");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].bytesOf("calib.changeOver.pressOffTab").size(), 15u);
    // The engine needs 1.25: the petrol controller's time on gas showed it.
    EXPECT_NEAR(emu->get("calib.autoCalib.k"), 1250, 20);
    EXPECT_EQ(emu->get("config.injector.enableMaskOnPet"), 0x00);
    EXPECT_EQ(emu->get("config.injector.enableMaskOnGas"), 0xFF);
}

TEST_F(UnifiedOnTheLine, AFullRunGoesThroughTheDrivePartAndPutsTheMasksBack) {
    connectCar(1200000);
    if (HasFatalFailure()) return;
    enginePlant(*emu).setOperatingPoint(2500, 0.2);
    view.handOverAnswer = [](const std::string&) { return true; };
    calib->start();
    ASSERT_FALSE(calib->isDone());
    EXPECT_FALSE(calib->idleOnly);
    emu->clearRequests();
    int ticks = 0, lastPhase = 1;
    std::size_t kWritesAtHandOver = 0, bMaxWritesAtHandOver = 0, tablesAtHandOver = 0;
    while (!calib->isDone()) {
        ASSERT_TRUE(step()) << trafficDump(*emu);
        ASSERT_LT(++ticks, 4000) << "phase " << calib->phase;
        const int phase = calib->phase;
        if (phase == 6 && lastPhase == 5) {
            // A write phase sends its nodes one frame at a time: the line
            // falls quiet between them, so only the phase's end tells.
            ASSERT_EQ(daemon->flushWrites(20000), errOk);
            kWritesAtHandOver = writesTo(*emu, "calib.autoCalib.k").size();
            bMaxWritesAtHandOver = writesTo(*emu, "calib.autoCalib.bMax").size();
            tablesAtHandOver = writesTo(*emu, "calib.changeOver.pressOffTab").size();
        }
        lastPhase = phase;
        // The driver: idle for the idle part, then a high load, then loads
        // of 7 to 9 ms on gas, each held for four seconds.
        if (phase >= 1 && phase <= 5) {
            enginePlant(*emu).setOperatingPoint(2500, 0.2);
        } else if (phase >= 6 && phase <= 9) {
            enginePlant(*emu).setOperatingPoint(3000, 1.2);
        } else if (phase >= 10) {
            static const double maps[] = {0.5, 0.55, 0.6};
            enginePlant(*emu).setOperatingPoint(3000, maps[(ticks / 40) % 3]);
        }
    }
    ASSERT_EQ(daemon->flushWrites(20000), errOk);

    EXPECT_GE(calib->fitCount, 1);
    EXPECT_EQ(kWritesAtHandOver, 1u);
    EXPECT_EQ(bMaxWritesAtHandOver, 1u);
    EXPECT_EQ(tablesAtHandOver, 1u);
    EXPECT_EQ(view.labels[eDriveLabel::CommandLL], "Calibration accomplished successfully!");
    const auto petWrites = writesTo(*emu, "config.injector.enableMaskOnPet");
    EXPECT_GE(petWrites.size(), static_cast<std::size_t>(ticks / 2)) << ticks;
    ASSERT_FALSE(petWrites.empty());
    EXPECT_EQ(petWrites.back().bytesOf("config.injector.enableMaskOnPet"), Bytes{0x00});
    EXPECT_EQ(emu->get("config.injector.enableMaskOnPet"), 0x00);
    EXPECT_EQ(emu->get("config.injector.enableMaskOnGas"), 0xFF);
    // The final k was written after the idle one.
    EXPECT_GE(writesTo(*emu, "calib.autoCalib.k").size(), 2u);
}
