// The emulated car as the unified calibration's sampling sees it: the gas
// time less the rail's offset and reduced by the gas density is
// k x (1 + kB x) of the engine's petrol time x, the load follows from the
// gas pressure, and the petrol time on gas shows a wrong multiplier. Then
// whole runs against it, without a line: what the unified calibration's
// code finds on an engine it models exactly.

#include <gtest/gtest.h>

#include <memory>

#include "calib_form_tree.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_tarvos.h"
#include "device/Dev_velmora.h"
#include "unified_rig.h"

namespace {

constexpr unsigned kPlantFirmware = 1220000;
constexpr double kPlantTrueKB = 0.005;

class UnifiedEnginePlant : public ::testing::Test {
protected:
    void SetUp() override {
        emu = makeRunningCarEmulator(eMaVersion::V1, kPlantFirmware);
        emu->setLiveTickMs(0);
        sEngineSettings s = enginePlant(*emu).settings();
        s.jitter = false;
        s.trueKB = kPlantTrueKB;
        enginePlant(*emu).setSettings(s);
        fillRunningCar(rig.tree, kPlantFirmware);
        setFirmware(rig.tree, kPlantFirmware);
        settle(rig.tree);
        // The rail of the running car, as the program looks it up.
        rig.offset = cVelmora::typeOffset(*rig.tree.config.injector.type.value(),
                                          *rig.tree.config.engine.nozzleDiameter.value() - 100);
        rig.make();
    }

    // One tick of the engine; the controller's display into the tree.
    void tickEngine() {
        emu->tickLive();
        cDevTarvos& t = rig.tree;
        *t.display.rpm.value() = static_cast<unsigned short>(emu->get("display.rpm"));
        *t.display.petInjTime.value() = static_cast<unsigned short>(emu->get("display.petInjTime"));
        *t.display.gasInjTime.value() = static_cast<unsigned short>(emu->get("display.gasInjTime"));
        *t.display.gasPress.value() = static_cast<unsigned char>(emu->get("display.gasPress"));
        *t.display.reducerTemp.value() = static_cast<signed char>(emu->get("display.reducerTemp"));
        *t.display.lambda.value() = static_cast<unsigned char>(emu->get("display.lambda"));
    }

    // The engine at a point, the controller on gas (fuel) or on petrol in
    // its gas state; then the calibration's sample of it.
    cUnifiedDriveCalib::sSnapshot sampleAt(double rpm, double mapBar, bool gas) {
        emu->set("config.injector.enableMaskOnGas", gas ? 0xFF : 0x00);
        emu->set("config.injector.enableMaskOnPet", gas ? 0x00 : 0xFF);
        enginePlant(*emu).setOperatingPoint(rpm, mapBar);
        tickEngine();
        return *rig.calib->takeSnapshot();
    }

    // A whole run: the controller takes what the calibration writes, the
    // engine is driven as the window asks (2500 rpm without load, full
    // throttle at 3000 rpm for the check points, part loads of 0.6 to 0.9
    // bar held for 30 ticks each), the samples jitter as a real engine's.
    void runCalibration() {
        sEngineSettings s = enginePlant(*emu).settings();
        s.jitter = true;
        enginePlant(*emu).setSettings(s);
        emu->set("calib.autoCalib.k", 1000);
        *rig.tree.calib.autoCalib.k.value() = 1000;
        rig.view.handOverAnswer = [](const std::string&) { return true; };
        rig.calib->start();
        cDevTarvos& t = rig.tree;
        long partLoadTicks = 0;
        rig.stream = [&](long) {
            auto& a = t.calib.autoCalib;
            auto& injector = t.config.injector;
            emu->set("calib.autoCalib.k", *a.k.value());
            emu->set("calib.autoCalib.kB", *a.kB.value());
            emu->set("calib.autoCalib.tau", *a.tau.value());
            emu->set("config.injector.enableMaskOnPet", *injector.enableMaskOnPet.value());
            emu->set("config.injector.enableMaskOnGas", *injector.enableMaskOnGas.value());
            static const double partLoads[] = {0.6, 0.7, 0.8, 0.9};
            const int phase = rig.calib->phase;
            sOperatingPoint wanted{2500, s.idleMapBar};
            if (phase >= 6 && phase <= 9) {
                wanted = {3000, 1.0};
            } else if (phase >= 10) {
                wanted = {3000, partLoads[(partLoadTicks++ / 30) % 4]};
            }
            if (wanted.rpm != driven.rpm || wanted.mapBar != driven.mapBar) {
                enginePlant(*emu).setOperatingPoint(wanted.rpm, wanted.mapBar);
                driven = wanted;
            }
            tickEngine();
        };
        ASSERT_TRUE(rig.tickUntil([&] { return rig.calib->isDone(); }, 5000)) << "phase " << rig.calib->phase;
        EXPECT_EQ(rig.view.labels[eDriveLabel::CommandLL], "Calibration accomplished successfully!");
    }

    std::unique_ptr<cControllerEmulator> emu;
    sUnifiedRig rig;
    sOperatingPoint driven{0, 0};
};

}  // namespace

TEST_F(UnifiedEnginePlant, TheGasTimeIsWhatTheFitModels) {
    // The controller set as the engine needs: k 1.25, kB 0.005.
    emu->set("calib.autoCalib.k", 1250);
    emu->set("calib.autoCalib.kB", 50);
    const sEngineSettings truth = enginePlant(*emu).settings();
    // A drive phase; the reducer holds the gas 1.0 bar above the manifold.
    rig.calib->phase = 11;
    rig.calib->pressure = static_cast<float>(truth.reducerAboveMapBar);
    for (double map : {0.5, 0.6, 0.7, 0.8, 0.9}) {
        SCOPED_TRACE(map);
        const cUnifiedDriveCalib::sSnapshot s = sampleAt(3000, map, true);
        const sEngineState e = enginePlant(*emu).state();
        const double x = e.basePetrolUs / 1000;
        // The petrol controller needs no correction: gas as needed (the
        // characteristic holds whole microseconds, some a microsecond short).
        EXPECT_NEAR(s.petTime, x, 0.003);
        EXPECT_NEAR(s.gasPress, map + 1.0, 1e-5);
        EXPECT_NEAR(s.load, 100 * engineLoad(map), 1e-3);
        EXPECT_NEAR(s.densityFactor, gasDensityFactor(map + 1.0, truth.railTempC), 1e-5);
        const double y = (s.gasTime - rig.offset) / s.densityFactor;
        EXPECT_NEAR(y / (x * truth.trueK * (1 + truth.trueKB * x)), 1.0, 2e-4);
    }
}

TEST_F(UnifiedEnginePlant, ThePetrolTimeFollowsTheLoadUpToFullLoad) {
    rig.calib->phase = 7;
    rig.calib->pressure = 1.0f;
    const cUnifiedDriveCalib::sSnapshot idle = sampleAt(2500, 0.32, false);
    for (double map : {0.4, 0.6, 0.8, 0.9}) {
        SCOPED_TRACE(map);
        const cUnifiedDriveCalib::sSnapshot s = sampleAt(3000, map, false);
        EXPECT_NEAR(s.petTime / s.load, idle.petTime / (100 * engineLoad(0.32)), 1e-4);
    }
    // Wide open: the petrol controller enriches; the calibration's full-load
    // point (load 74 %, 95 % of the petrol time) lies on the same line.
    const cUnifiedDriveCalib::sSnapshot full = sampleAt(3000, 1.0, false);
    EXPECT_NEAR(0.95 * full.petTime / 74, idle.petTime / (100 * engineLoad(0.32)), 1e-4);
    EXPECT_GT(full.petTime, 4 * idle.petTime);
}

TEST_F(UnifiedEnginePlant, AWrongMultiplierShowsInThePetrolTimeOnGas) {
    // k 1.0 against the engine's 1.25, kB 0 against its 0.005: on gas the
    // petrol controller's time grows by what the gas lacks at this load.
    emu->set("calib.autoCalib.k", 1000);
    emu->set("calib.autoCalib.kB", 0);
    for (double map : {0.32, 0.7}) {
        SCOPED_TRACE(map);
        const double onPetrol = sampleAt(2500, map, false).petTime;
        const double onGas = sampleAt(2500, map, true).petTime;
        EXPECT_NEAR(onGas / onPetrol, 1.25 * (1 + kPlantTrueKB * onPetrol), 3e-4);
    }
}

// Without a load coefficient the idle part's multiplier is the engine's,
// and the drive part finds no kB: its estimate falls just below 0 and is
// rejected, which ends the run with the idle multiplier.
TEST_F(UnifiedEnginePlant, AnEngineWithoutALoadCoefficientKeepsTheIdleMultiplier) {
    sEngineSettings s = enginePlant(*emu).settings();
    s.trueKB = 0;
    enginePlant(*emu).setSettings(s);
    runCalibration();
    EXPECT_EQ(rig.calib->fitCount, 1);
    EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1250, 3);
    EXPECT_EQ(*rig.tree.calib.autoCalib.kB.value(), 0);
}

// With kB 0.005 per ms the engine shows k x (1 + 0.005 x 4.0 ms) = 1.275 at
// idle; the fit holds that k, which takes about 0.4 of kB away (about 30
// instead of 50), and the final multiplier divides by 1 + kB / 2 x 4.0 ms:
// k ends about 1.3 % high.
TEST_F(UnifiedEnginePlant, AnEngineWithALoadCoefficientEndsWithinTwoPercentOfK) {
    runCalibration();
    EXPECT_NEAR(rig.calib->idleK, 1.25 * (1 + kPlantTrueKB * 4.0), 0.005);
    EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1250, 25);
    EXPECT_GT(*rig.tree.calib.autoCalib.k.value(), 1250);
    EXPECT_NEAR(*rig.tree.calib.autoCalib.kB.value(), 30, 5);
}
