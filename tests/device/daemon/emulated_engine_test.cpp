// The engine under the emulated controller: petrol and gas times from the
// operating point and the controller's settings, the petrol controller's
// closed loop, drive scripts, and runs that repeat.

#include <map>

#include "controller_emulator_engine.h"
#include "controller_emulator_tarvos.h"
#include "daemon_fixture.h"
#include "device/Dev_velmora.h"
#include "emulator_tick_pump.h"

using namespace daemon_test;

namespace {

struct PlantCase {
    const char* what;
    unsigned firmware = 1220000;
    double rpm = 800, mapBar = 0.32;
    int fuel = 2;
    long long k = 1250, kB = 0, tau = 0;
    long long gasMask = 0xFF, petMask = 0x00;
    bool stalled = false;
    double trueKB = 0;
    bool characteristic = true;    // false: config.injector.injCharacteristic all 0
    // expected
    long long petrolUs, gasUs;
    long long rpmShown = -1;       // -1: rpm as set
    long long lambdaRaw = -1;      // -1: not checked
};

// The petrol controller asks for 4000 us at idle (0.32 bar), in proportion
// to the load 0.7 x map^1.6 + 0.04 elsewhere (13845 us at 0.8 bar), and
// enriched by 1 / 0.95 from 0.95 bar. The engine needs a gas multiplier of
// 1.25; its rail gives the gas of a pulse 0.3 ms longer (rail 1), which the
// controller's characteristic makes up. The gas at 0.32 bar lies 1.0 bar
// above the manifold and has 44 C in the rail: it takes 1.4783 times the
// time it takes at 60 C and 2 bar, so the controller's gas time at idle is
// 1.4783 x 1.25 x 4000 less 300 us.
const PlantCase kPlantCases[] = {
    {.what = "idle on gas, k right", .petrolUs = 4000, .gasUs = 7092},
    {.what = "k too low: petrol x true/set, gas right", .k = 1000, .petrolUs = 5000, .gasUs = 7092},
    {.what = "on petrol: no loop on gas", .fuel = 3, .k = 1000, .petrolUs = 4000, .gasUs = 5613},
    {.what = "waiting: on petrol", .fuel = 1, .k = 1000, .petrolUs = 4000, .gasUs = 5613},
    // 1.8 bar of gas: 1.0841 times the reference time.
    {.what = "load point", .rpm = 3000, .mapBar = 0.8, .k = 1100, .petrolUs = 15733, .gasUs = 18462},
    {.what = "wide open: enriched", .rpm = 3000, .mapBar = 1.0, .petrolUs = 20355, .gasUs = 24526},
    {.what = "kB 0.01/ms", .kB = 100, .petrolUs = 3852, .gasUs = 7092},
    {.what = "tau -0.5 ms", .tau = -500, .petrolUs = 4271, .gasUs = 7092},
    {.what = "tau on petrol", .fuel = 3, .tau = 300, .petrolUs = 4000, .gasUs = 7392},
    // No characteristic below 1100043: tau makes up the rail's offset.
    {.what = "k in 1/1024 below 10900", .firmware = 10600, .k = 1280, .tau = -300, .petrolUs = 4000, .gasUs = 7092},
    {.what = "k 1.0 in 1/1024", .firmware = 10600, .k = 1024, .tau = -300, .petrolUs = 5000, .gasUs = 7092},
    {.what = "no kB below 1100000", .firmware = 10900, .k = 1250, .tau = -300, .petrolUs = 4000, .gasUs = 7092},
    {.what = "no tau below 1100043: the rail's offset trimmed away", .firmware = 10900, .petrolUs = 3838,
     .gasUs = 7092},
    {.what = "no characteristic: the rail's offset trimmed away",
     .characteristic = false,
     .petrolUs = 3838,
     .gasUs = 7092},
    {.what = "the engine's kB, set right", .rpm = 3000, .mapBar = 0.8, .kB = 50, .trueKB = 0.005,
     .petrolUs = 13845, .gasUs = 19761},
    {.what = "the engine's kB, set 0", .rpm = 3000, .mapBar = 0.8, .trueKB = 0.005, .petrolUs = 14803,
     .gasUs = 19761},
    {.what = "section 1 on petrol", .k = 1000, .gasMask = 0x0E, .petMask = 0x01, .petrolUs = 4706, .gasUs = 6657},
    {.what = "section 1 unfuelled",
     .gasMask = 0x0E,
     .petMask = 0x00,
     .petrolUs = 5333,
     .gasUs = 9555,
     .rpmShown = 740},
    {.what = "trims at their limit: lean", .k = 500, .petrolUs = 6000, .gasUs = 4135, .lambdaRaw = 5},
    {.what = "k too high: rich at the limit", .k = 3000, .petrolUs = 2000, .gasUs = 8570, .lambdaRaw = 41},
    {.what = "stalled", .stalled = true, .petrolUs = 0, .gasUs = 0, .rpmShown = 0, .lambdaRaw = 0},
};

}  // namespace

TEST(EnginePlant, PetrolAndGasTimesFromTheOperatingPointAndTheSettings) {
    for (const PlantCase& c : kPlantCases) {
        for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
            SCOPED_TRACE(std::string(c.what) + " " + versionName(version));
            auto emu = makeRunningCarEmulator(version, c.firmware);
            emu->setLiveTickMs(0);
            cEnginePlant& engine = enginePlant(*emu);
            sEngineSettings settings = engine.settings();
            settings.jitter = false;
            settings.trueKB = c.trueKB;
            engine.setSettings(settings);
            emu->set("display.currFuel", c.fuel);
            emu->set("calib.autoCalib.k", c.k);
            emu->set("calib.autoCalib.tau", c.tau);
            if (emu->has("calib.autoCalib.kB")) emu->set("calib.autoCalib.kB", c.kB);
            if (!c.characteristic) emu->setAll("config.injector.injCharacteristic", std::vector<long long>(41, 0));
            if (emu->has("config.injector.enableMaskOnGas")) {
                emu->set("config.injector.enableMaskOnGas", c.gasMask);
                emu->set("config.injector.enableMaskOnPet", c.petMask);
            }
            if (c.stalled) {
                engine.stall();
            } else {
                engine.setOperatingPoint(c.rpm, c.mapBar);
            }
            emu->tickLive();
            EXPECT_EQ(emu->get("display.petInjTime"), c.petrolUs);
            EXPECT_EQ(emu->get("display.gasInjTime"), c.gasUs);
            EXPECT_EQ(emu->get("display.rpm"), c.rpmShown < 0 ? std::llround(c.rpm) : c.rpmShown);
            if (c.lambdaRaw >= 0) {
                EXPECT_EQ(emu->get("display.lambda"), c.lambdaRaw);
            }
            if (emu->has("display.map")) {
                EXPECT_EQ(emu->get("display.map"), c.stalled ? 100 : std::llround(c.mapBar * 100));
            }
            const sEngineState s = engine.state();
            EXPECT_EQ(s.gasCylinders + s.petrolCylinders + s.unfuelledCylinders, 4u);
        }
    }
}

// The physics the calibrations model: the engine's load, the gas density
// against 60 C and 2 bar absolute, and the rail's characteristic, which is
// the configuration window's default curve and has an inverse.
TEST(EnginePlant, TheGasPhysics) {
    EXPECT_DOUBLE_EQ(engineLoad(0), 0.04);
    EXPECT_DOUBLE_EQ(engineLoad(-0.5), 0.04);
    EXPECT_NEAR(engineLoad(1.0), 0.74, 1e-12);
    EXPECT_NEAR(engineLoad(0.325), 0.1559, 1e-4);

    EXPECT_DOUBLE_EQ(gasDensityFactor(2.0, 60), 1.0);
    EXPECT_DOUBLE_EQ(gasDensityFactor(1.0, 60), 2.0);
    EXPECT_NEAR(gasDensityFactor(1.32, 44), 1.4783, 1e-4);

    const struct {
        unsigned rail;
        int nozzle;
    } rails[] = {{1, 20}, {1, 21}, {2, 16}, {3, 0}, {5, 0}, {7, 18}, {9, 0}};
    for (const auto& r : rails) {
        SCOPED_TRACE(std::to_string(r.rail) + " " + std::to_string(r.nozzle));
        const double offset = cVelmora::typeOffset(r.rail, r.nozzle);
        const double knee = cVelmora::typeKneeTime(r.rail, r.nozzle);
        float curve[cVelmora::curvePointCount] = {};
        cVelmora::defaultCurve(curve, r.rail, r.nozzle, false, 0.0f);
        for (unsigned i = 0; i < cVelmora::curvePointCount; ++i) {
            const double t = 0.5 * i;
            EXPECT_NEAR(railPulseMs(t, offset, knee) - t, curve[i], 2e-6) << t;
            EXPECT_NEAR(railBaseMs(railPulseMs(t, offset, knee), offset, knee), t, 1e-12) << t;
        }
    }
    // Rail 1: the offset beyond the knee, a straight line from 1 ms to it.
    EXPECT_NEAR(railPulseMs(5.0, -0.3, 2.0), 4.7, 1e-12);
    EXPECT_NEAR(railPulseMs(1.65, -0.3, 2.0), 1.5, 1e-12);
    EXPECT_NEAR(railBaseMs(2.0, -0.3, 2.0), 2.3, 1e-12);
    EXPECT_DOUBLE_EQ(railPulseMs(0.5, -0.3, 2.0), 0.5);
}

// The running car is installed for its engine: at idle on gas the petrol
// controller needs no correction on every firmware, the gas pressure
// sensor is against the atmosphere where the firmware lets it be chosen,
// and the temperature sensors' values are valid.
TEST(EnginePlant, TheRunningCarIsInstalledForItsEngine) {
    const struct {
        unsigned firmware;
        long long sensorType, pressOff, tau;
        const char* statusNode;
    } cases[] = {
        {10600, 1, 30, -300, "display.statusOld"},
        {1100000, 2, 5, -300, "display.statusOld"},
        {1100043, 2, 5, 0, "display.statusOld"},
        {1220000, 2, 5, 0, "display.status1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto emu = makeRunningCarEmulator(eMaVersion::V1, c.firmware);
        emu->setLiveTickMs(0);
        enginePlant(*emu).setJitter(false);
        emu->tickLive();
        EXPECT_EQ(emu->get("config.pressSensor.sensorType"), c.sensorType);
        EXPECT_EQ(emu->get("calib.changeOver.pressOff"), c.pressOff);
        EXPECT_EQ(emu->get("calib.autoCalib.tau"), c.tau);
        EXPECT_EQ(emu->get(c.statusNode) & 0x01, 0x01) << "temperatures valid";
        EXPECT_EQ(emu->get("display.petInjTime"), 4000);
        EXPECT_EQ(emu->get("display.gasInjTime"), 7092);
    }
}

TEST(EnginePlant, PerCylinderTimesFollowTheMasks) {
    auto emu = makeRunningCarEmulator(eMaVersion::V1, 1220000);
    emu->setLiveTickMs(0);
    enginePlant(*emu).setJitter(false);
    emu->set("config.engine.cylCount", 6);
    emu->set("config.injector.enableMaskOnGas", 0x3B);   // section 3 off
    emu->set("config.injector.enableMaskOnPet", 0x04);   // and on petrol
    emu->set("calib.autoCalib.k", 1000);
    emu->tickLive();
    // Five of six on gas at 1.0 against 1.25: 1 + 5 x 0.8 = 5 of 6 delivered.
    EXPECT_EQ(emu->get("display.petInjTime"), 4800);
    EXPECT_EQ(emu->getAll("diagn2.petInjTime"), (std::vector<long long>{4800, 4800, 4800, 4800, 4800, 4800, 0, 0}));
    EXPECT_EQ(emu->getAll("diagn2.gasInjTime"), (std::vector<long long>{6796, 6796, 0, 6796, 6796, 6796, 0, 0}));

    emu->set("display.currFuel", 3);
    emu->tickLive();
    EXPECT_EQ(emu->getAll("diagn2.gasInjTime"), std::vector<long long>(8, 0)) << "nothing on gas on petrol";
    EXPECT_EQ(emu->get("display.petInjTime"), 4000);
}

TEST(EnginePlant, GasPressureAgainstTheSensorsReference) {
    const struct {
        long long sensorType;
        long long raw;   // the engine: manifold 0.32 bar, gas 1.0 bar above it
    } cases[] = {{0, 100}, {1, 100}, {2, 32}, {3, 66}, {7, 132}};
    auto emu = makeRunningCarEmulator(eMaVersion::V0, 1220000);
    emu->setLiveTickMs(0);
    enginePlant(*emu).setJitter(false);
    for (const auto& c : cases) {
        emu->set("config.pressSensor.sensorType", c.sensorType);
        emu->tickLive();
        EXPECT_EQ(emu->get("display.gasPress"), c.raw) << c.sensorType;
    }
    EXPECT_EQ(emu->get("display.reducerTemp"), 65);
    EXPECT_EQ(emu->get("display.railTemp"), 44);
    EXPECT_EQ(emu->get("display.accuVoltage"), 141);
}

// The petrol controller's trims and lambda come with every tick, in step
// with the plant.
TEST(EnginePlant, ThePetrolControllersValuesComeWithEveryTick) {
    auto emu = makeRunningCarEmulator(eMaVersion::V1, 1220000);
    emu->setLiveTickMs(0);
    cEnginePlant& engine = enginePlant(*emu);
    sEngineSettings s = engine.settings();
    s.jitter = false;
    s.trimLagTicks = 4;
    s.lambdaHalfPeriodTicks = 2;
    engine.setSettings(s);
    std::vector<sPetrolEcuValues> fed;
    engine.setPetrolEcuSink([&](const sPetrolEcuValues& v) { fed.push_back(v); });
    emu->tickLive(2);
    emu->set("calib.autoCalib.k", 1000);   // 25 % too little gas
    emu->tickLive(30);
    ASSERT_EQ(fed.size(), 32u);
    EXPECT_EQ(fed[1].tick + 1, fed[2].tick);
    EXPECT_FLOAT_EQ(fed[1].shortTrim, 0.0f);
    EXPECT_GT(fed[2].shortTrim, 0.0f);
    EXPECT_LT(fed[2].shortTrim, fed[5].shortTrim) << "the trim grows with its lag";
    EXPECT_NEAR(fed.back().shortTrim, 25.0f, 0.1f);
    EXPECT_FLOAT_EQ(fed.back().obdMapKpa, 32.0f);
    EXPECT_EQ(engine.petrolEcu().tick, fed.back().tick);
    // Settled: the probe swings; lean while the trim is still short.
    EXPECT_FLOAT_EQ(fed[2].lambdaVolts, 0.1f);
    std::vector<float> swing;
    for (std::size_t i = fed.size() - 4; i < fed.size(); ++i) swing.push_back(fed[i].lambdaVolts);
    std::sort(swing.begin(), swing.end());
    EXPECT_FLOAT_EQ(swing.front(), 0.1f);
    EXPECT_FLOAT_EQ(swing.back(), 0.8f);
}

TEST(EnginePlant, ScriptedValuesAreLeftToTheirScripts) {
    auto emu = makeRunningCarEmulator(eMaVersion::V1, 1220000);
    emu->setLiveTickMs(0);
    emu->setScript("display.rpm", scriptConstant(4321));
    emu->setScript("diagn2.gasInjTime[1]", scriptConstant(7));
    emu->tickLive(3);
    EXPECT_EQ(emu->get("display.rpm"), 4321);
    EXPECT_EQ(emu->get("diagn2.gasInjTime[1]"), 7);
    EXPECT_EQ(emu->get("diagn2.gasInjTime[0]"), emu->get("display.gasInjTime"));
}

TEST(EnginePlant, AnotherGasLawTakesItsPlace) {
    auto emu = makeRunningCarEmulator(eMaVersion::V1, 1220000);
    emu->setLiveTickMs(0);
    cEnginePlant& engine = enginePlant(*emu);
    engine.setJitter(false);
    emu->set("display.currFuel", 3);
    engine.setGasLaw([](cControllerModel& m, const sGasLawInputs& in) {
        return in.k * in.petrolUs + static_cast<double>(m.get("config.injector.openingTime"));
    });
    emu->set("config.injector.openingTime", 1200);
    emu->tickLive();
    EXPECT_EQ(emu->get("display.gasInjTime"), 6200);
}

// ---- drive scripts ----

TEST(DriveScript, ReadFromText) {
    const struct {
        const char* text;
        bool ok;
        std::size_t segments = 0;
        bool repeat = false;
    } cases[] = {
        {"idle 800", true, 1},
        {"# warm up\nidle 800 50\nramp 2500 0.65 30  # pull away\nhold 20\nstall\n", true, 4},
        {"point 3000 1.2 10\nidle 900 10\nrepeat\n", true, 2, true},
        {"", false},
        {"   \n# nothing\n", false},
        {"idle", false},
        {"idle -5", false},
        {"idle 800 -1", false},
        {"idle 800 1.5", false},
        {"ramp 2500 0.65", false},
        {"ramp 2500 0.65 0", false},
        {"ramp 2500 9 10", false},
        {"point 3000 0.05", false},
        {"hold", false},
        {"stall 5 6", false},
        {"cruise 100", false},
        {"idle 800\nrepeat", false},   // a segment for ever cannot repeat
        {"idle 800 5\nrepeat\nidle 900 5", false},
        {"idle nan", false},
    };
    for (const auto& c : cases) {
        sDriveScript s;
        std::string error;
        EXPECT_EQ(parseDriveScript(c.text, s, error), c.ok) << c.text << ": " << error;
        if (c.ok) {
            EXPECT_EQ(s.segments.size(), c.segments) << c.text;
            EXPECT_EQ(s.repeat, c.repeat) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    sDriveScript s;
    std::string error;
    EXPECT_FALSE(parseDriveScript("idle 800\nidle 900 x\n", s, error));
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

TEST(DriveScript, WhereTheEngineIsTickByTick) {
    sDriveScript s;
    std::string error;
    ASSERT_TRUE(parseDriveScript("idle 800 2\nramp 2800 0.72 4\nhold 2\nstall\n", s, error)) << error;
    const struct {
        long long t;
        double rpm, map;
    } cases[] = {
        {0, 800, 0.32}, {1, 800, 0.32}, {2, 800, 0.32}, {3, 1300, 0.42}, {5, 2300, 0.62},
        {6, 2800, 0.72}, {7, 2800, 0.72}, {8, 0, 1.0}, {500, 0, 1.0},
    };
    for (const auto& c : cases) {
        const sOperatingPoint p = drivePointAt(s, c.t, 0.32, {0, 1.0});
        EXPECT_DOUBLE_EQ(p.rpm, c.rpm) << c.t;
        EXPECT_NEAR(p.mapBar, c.map, 1e-9) << c.t;
    }
    ASSERT_TRUE(parseDriveScript("point 1000 0.5 2\npoint 2000 0.9 1\nrepeat\n", s, error)) << error;
    EXPECT_DOUBLE_EQ(drivePointAt(s, 2, 0.3, {}).rpm, 2000);
    EXPECT_DOUBLE_EQ(drivePointAt(s, 3, 0.3, {}).rpm, 1000);
    EXPECT_DOUBLE_EQ(drivePointAt(s, 303, 0.3, {}).rpm, 1000);
    EXPECT_DOUBLE_EQ(drivePointAt(s, 305, 0.3, {}).rpm, 2000);
}

// ---- over the line ----

namespace {

class EngineOnTheLine : public DaemonFixture {
protected:
    void connectRunningCar(eMaVersion version, unsigned firmware, const std::function<void(cEnginePlant&)>& tune) {
        emu = makeRunningCarEmulator(version, firmware);
        emu->setLiveTickMs(0);
        if (tune) tune(enginePlant(*emu));
        ASSERT_EQ(emu->start(), errOk);
        // The window keeps the reports of a daemon connected before in the
        // same test: only one more initial read is this daemon's. Ticks
        // pumped while it still reads would meet its own read of display.
        const int initialReads = count(dcInitialReadDone, 0);
        startDaemon(version == eMaVersion::V1);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, initialReads + 1));
        daemon->setWriteThreshold(1);
        pump = std::make_unique<cEmulatorTickPump>(*emu, live);
    }

    long long liveGas() {
        live.lock();
        const long long v = *live.display.gasInjTime.value();
        live.unlock();
        return v;
    }
    long long livePetrol() {
        live.lock();
        const long long v = *live.display.petInjTime.value();
        live.unlock();
        return v;
    }

    // What the controller showed in display at each live tick, from its
    // answers. How many reads fall on one tick is the scheduling's business
    // (a reply late on a loaded machine costs a new pass, which reads display
    // again), so the engine's values are kept per tick, and every read of
    // one tick must have been answered alike.
    std::map<long long, Bytes> displayByTick() {
        std::map<long long, Bytes> out;
        for (const auto& t : readsOf(*emu, "display")) {
            if (!t.answered()) continue;
            const auto [at, added] = out.emplace(t.tick, t.bytesOf("display"));
            EXPECT_TRUE(added || at->second == t.bytesOf("display"))
                << "two reads of tick " << t.tick << " differ\n" << trafficDump(*emu);
        }
        return out;
    }

    std::unique_ptr<cEmulatorTickPump> pump;
};

}  // namespace

// On petrol the gas time follows k at once; on gas a lagging petrol
// controller shows the wrong k first in the gas time, then in its petrol time.
TEST_F(EngineOnTheLine, AWrittenKMovesTheGasTimeAtTheNextRead) {
    connectRunningCar(eMaVersion::V1, 1220000, [](cEnginePlant& e) {
        sEngineSettings s = e.settings();
        s.jitter = false;
        s.trimLagTicks = 5;
        e.setSettings(s);
    });
    emu->set("display.currFuel", 3);
    ASSERT_TRUE(pump->tick());
    EXPECT_EQ(liveGas(), 7092);
    edit([](cDevTarvos& t) { *t.calib.autoCalib.k.value() = 1100; });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.calib.autoCalib.k)));
    ASSERT_TRUE(pump->read());
    EXPECT_EQ(liveGas(), 6205);
    EXPECT_EQ(livePetrol(), 4000);

    emu->set("display.currFuel", 2);
    ASSERT_TRUE(pump->tick());
    EXPECT_GT(liveGas(), 6205);
    EXPECT_LT(liveGas(), 6500) << "the petrol controller has not caught up";
    ASSERT_TRUE(pump->run(60));
    EXPECT_EQ(livePetrol(), 4545);   // 4000 x 1.25 / 1.1
    EXPECT_EQ(liveGas(), 7092);
}

TEST_F(EngineOnTheLine, TwoRunsWithJitterOffGiveTheSameTraffic) {
    sDriveScript drive;
    std::string error;
    ASSERT_TRUE(parseDriveScript("idle 800 3\nramp 2500 0.7 6\nhold 3\n", drive, error)) << error;
    auto run = [&] {
        connectRunningCar(eMaVersion::V0, 1220000, [&](cEnginePlant& e) {
            e.setJitter(false);
            e.drive(drive);
        });
        emu->clearRequests();
        EXPECT_TRUE(pump->run(14));
        std::map<long long, Bytes> shown = displayByTick();
        pump.reset();
        stopDaemon();
        emu->stop();
        return shown;
    };
    const auto first = run();
    // Ticks 1 to 14, each read back: nothing of the connection is left in
    // the traffic, and the first tick is the drive script's first.
    ASSERT_EQ(first.size(), 14u);
    ASSERT_EQ(first.begin()->first, 1);
    ASSERT_EQ(first.rbegin()->first, 14);
    EXPECT_EQ(first, run());
    EXPECT_EQ(first.at(1), first.at(2)) << "idle without jitter holds";
    EXPECT_NE(first.at(5), first.at(6)) << "the ramp moves";
    EXPECT_EQ(first.at(13), first.at(14));
}

// The jitter is seeded: one seed, one run.
TEST(EnginePlant, TheSameSeedGivesTheSameJitter) {
    auto run = [](unsigned seed) {
        auto emu = makeRunningCarEmulator(eMaVersion::V1, 1220000);
        emu->setLiveTickMs(0);
        sEngineSettings s = enginePlant(*emu).settings();
        s.seed = seed;
        enginePlant(*emu).setSettings(s);
        std::vector<Bytes> seen;
        for (int i = 0; i < 20; ++i) {
            emu->tickLive();
            seen.push_back(emu->bytes("display"));
        }
        return seen;
    };
    const auto shaky = run(7);
    EXPECT_EQ(shaky, run(7));
    EXPECT_NE(shaky, run(8));
    EXPECT_NE(shaky[0], shaky[1]);
}
