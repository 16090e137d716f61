// The drive calibrations from the petrol controller's trims against the
// emulated car over a pseudo-terminal, started and finished as the drive
// calibration window's OBD page does: the test feeds the petrol
// controller's trims in lockstep with the engine, one step per tick.

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "../device/daemon/daemon_fixture.h"
#include "app/core/App_globals.h"
#include "calib/Calib_drive_behemoth.h"
#include "calib/Calib_drive_obsolete.h"
#include "calib/Calib_drive_runner.h"
#include "controller_emulator_engine.h"
#include "drive_calib_view_recorder.h"
#include "emulator_tick_pump.h"
#include "obd/Obd_petrol_ecu.h"

using namespace daemon_test;

namespace {

class ObdDriveOnTheLine : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        savedDevice_ = gDevice;
        savedPetEcu_ = gPetEcu;
        gDevice = &live;
        gPetEcu = &petEcu;
    }
    void TearDown() override {
        runner.reset();
        pump.reset();
        DaemonFixture::TearDown();
        gDevice = savedDevice_;
        gPetEcu = savedPetEcu_;
    }

    // The running car on gas at 2500 rpm, without jitter; `change` sets the
    // emulator's values before the daemon's first read.
    void connectCar(eMaVersion version, unsigned firmware, const std::function<void(cControllerEmulator&)>& change) {
        emu = makeRunningCarEmulator(version, firmware);
        emu->setLiveTickMs(0);
        enginePlant(*emu).setJitter(false);
        enginePlant(*emu).setOperatingPoint(2500, 0.32);
        if (change) change(*emu);
        ASSERT_EQ(emu->start(), errOk);
        startDaemon(version == eMaVersion::V1);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 20000));
        daemon->setWriteThreshold(1);
        pump = std::make_unique<cEmulatorTickPump>(*emu, live);
        view.useLambda = 1;   // "Don't use": the engine's probe swings on its own period
        petEcu.setConnected(true);
        petEcu.setHasShortTrim(true);
        petEcu.setHasLongTrim(true);
        runner.emplace(view);
    }

    // One live tick: the controller's values read, the petrol controller's
    // trims of this tick, then the runner's step. The short-term trim swings
    // -2, 0, 2, 0 %, so every second tick closes a half-cycle; the load moves
    // between three points every 24 ticks.
    bool step() {
        static const double maps[] = {0.32, 0.5, 0.7};
        enginePlant(*emu).setOperatingPoint(2500, maps[(ticks / 24) % 3]);
        if (!pump->tick(20000)) return false;
        static const float swing[] = {-2, 0, 2, 0};
        petEcu.lock();
        petEcu.setShortTrim(swing[ticks % 4]);
        petEcu.setLongTrim(longTrimPct);
        petEcu.unlock();
        runner->step();
        ++ticks;
        return true;
    }
    // Whatever the tree holds for writing has reached the controller: a
    // write phase sends its nodes one frame at a time, so only its end tells.
    void flush() { ASSERT_EQ(daemon->flushWrites(20000), errOk); }
    long long emuValue(const char* path) { return emu->get(path); }

    cPetEcu petEcu;
    cDriveCalibViewRecorder view{&live};
    std::unique_ptr<cEmulatorTickPump> pump;
    std::optional<cDriveCalibRunner> runner;
    long ticks = 0;
    float longTrimPct = 5;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cPetEcu* savedPetEcu_ = nullptr;
};

float binnedPoints(const cBehemothDriveCalib& c) {
    float n = 0;
    for (float b : c.binCounts) n += b;
    return n;
}

}  // namespace

TEST_F(ObdDriveOnTheLine, FinishOnTheCurrentGenerationWritesKKBTauAndTheUserMap) {
    connectCar(eMaVersion::V1, 1220000, [](cControllerEmulator& e) {
        e.set("calib.autoCalib.k", 1100);
        e.set("calib.autoCalib.kB", 100);
        e.set("calib.autoCalib.tau", 200);
        e.set("calib.userMap[3][2]", 90);
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gVelmora->feature2(VELMORA_OBD_FEATURE_CALIB));
    runner->obdPageButton();
    auto* calib = dynamic_cast<cBehemothDriveCalib*>(runner->calib());
    ASSERT_NE(calib, nullptr);
    while (binnedPoints(*calib) < cBehemothDriveCalib::minFitPoints) {
        ASSERT_TRUE(step()) << trafficDump(*emu);
        ASSERT_LT(ticks, 600) << binnedPoints(*calib);
    }
    flush();
    emu->clearRequests();
    runner->obdPageButton();   // "Finish"
    EXPECT_FALSE(runner->isCalibrating());
    flush();

    const auto userMaps = writesTo(*emu, "calib.userMap");
    ASSERT_FALSE(userMaps.empty()) << trafficDump(*emu);
    EXPECT_EQ(userMaps.back().bytesOf("calib.userMap"), Bytes(90, 100));
    // What the fit found went out, as the tree holds it.
    EXPECT_FALSE(writesTo(*emu, "calib.autoCalib.k").empty()) << trafficDump(*emu);
    EXPECT_FALSE(writesTo(*emu, "calib.autoCalib.kB").empty()) << trafficDump(*emu);
    EXPECT_FALSE(writesTo(*emu, "calib.autoCalib.tau").empty()) << trafficDump(*emu);
    EXPECT_EQ(emuValue("calib.autoCalib.k"), *live.calib.autoCalib.k.value());
    EXPECT_EQ(emuValue("calib.autoCalib.kB"), *live.calib.autoCalib.kB.value());
    EXPECT_EQ(emuValue("calib.autoCalib.tau"), *live.calib.autoCalib.tau.value());
    EXPECT_EQ(emuValue("calib.userMap[3][2]"), 100);
}

TEST_F(ObdDriveOnTheLine, FinishWithFewerThan50PointsWritesNothing) {
    connectCar(eMaVersion::V1, 1220000, [](cControllerEmulator& e) {
        e.set("calib.autoCalib.tau", 200);
        e.set("calib.userMap[3][2]", 90);
    });
    if (HasFatalFailure()) return;
    runner->obdPageButton();
    auto* calib = dynamic_cast<cBehemothDriveCalib*>(runner->calib());
    ASSERT_NE(calib, nullptr);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(step()) << trafficDump(*emu);
    ASSERT_GT(binnedPoints(*calib), 0.0f);
    ASSERT_LT(binnedPoints(*calib), cBehemothDriveCalib::minFitPoints);
    flush();
    emu->clearRequests();
    runner->obdPageButton();
    flush();
    for (const char* path : {"calib.autoCalib.k", "calib.autoCalib.kB", "calib.autoCalib.tau", "calib.userMap"}) {
        EXPECT_TRUE(writesTo(*emu, path).empty()) << path << "\n" << trafficDump(*emu);
    }
    EXPECT_EQ(emuValue("calib.autoCalib.tau"), 200);
    EXPECT_EQ(emuValue("calib.userMap[3][2]"), 90);
}

TEST_F(ObdDriveOnTheLine, TheFirstGenerationChoosesItsAlgorithmAtStartAndWritesEveryFit) {
    connectCar(eMaVersion::V0, 10901, [](cControllerEmulator& e) {
        e.set("config.injector.typeOfAlgorithm", 2);
        e.set("config.engine.pdMax", 800);
    });
    if (HasFatalFailure()) return;
    emu->clearRequests();
    runner->obdPageButton();
    auto* calib = dynamic_cast<cObsoleteDriveCalib*>(runner->calib());
    ASSERT_NE(calib, nullptr);
    flush();
    const auto algorithm = writesTo(*emu, "config.injector.typeOfAlgorithm");
    ASSERT_EQ(algorithm.size(), 1u) << trafficDump(*emu);
    EXPECT_EQ(algorithm[0].bytesOf("config.injector.typeOfAlgorithm"), Bytes{3});
    EXPECT_TRUE(writesTo(*emu, "calib.autoCalib.k").empty());

    // Until the bins span 2 ms and a few points after.
    const unsigned startK = *live.calib.autoCalib.k.value();
    std::size_t pointsAtFirstFit = 0;
    while (calib->points.size() < pointsAtFirstFit + 6 || pointsAtFirstFit == 0) {
        ASSERT_TRUE(step()) << trafficDump(*emu);
        ASSERT_LT(ticks, 400) << calib->points.size();
        if (pointsAtFirstFit == 0 && *live.calib.autoCalib.k.value() != startK) pointsAtFirstFit = calib->points.size();
    }
    flush();
    EXPECT_FALSE(writesTo(*emu, "calib.autoCalib.k").empty()) << trafficDump(*emu);
    EXPECT_FALSE(writesTo(*emu, "calib.autoCalib.bMax").empty()) << trafficDump(*emu);
    EXPECT_EQ(emuValue("calib.autoCalib.k"), *live.calib.autoCalib.k.value());
    EXPECT_EQ(emuValue("calib.autoCalib.bMax"), *live.calib.autoCalib.bMax.value());
    EXPECT_EQ(emuValue("config.injector.typeOfAlgorithm"), 3);

    runner->obdPageButton();   // stop writes nothing more
    EXPECT_FALSE(runner->isCalibrating());
}
