// The engine under the emulated controller: petrol and gas times from the
// operating point and the controller's settings, the petrol controller's
// closed loop, drive scripts, and runs that repeat.

#include "controller_emulator_engine.h"
#include "controller_emulator_tarvos.h"
#include "daemon_fixture.h"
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
    // expected
    long long petrolUs, gasUs;
    long long rpmShown = -1;       // -1: rpm as set
    long long lambdaRaw = -1;      // -1: not checked
};

// The petrol controller asks for 800 + 10000 x map microseconds; the engine
// needs a gas multiplier of 1.25.
const PlantCase kPlantCases[] = {
    {.what = "idle on gas, k right", .petrolUs = 4000, .gasUs = 5000},
    {.what = "k too low: petrol x true/set, gas right", .k = 1000, .petrolUs = 5000, .gasUs = 5000},
    {.what = "on petrol: no loop on gas", .fuel = 3, .k = 1000, .petrolUs = 4000, .gasUs = 4000},
    {.what = "waiting: on petrol", .fuel = 1, .k = 1000, .petrolUs = 4000, .gasUs = 4000},
    {.what = "load point", .rpm = 3000, .mapBar = 0.8, .k = 1100, .petrolUs = 10000, .gasUs = 11000},
    {.what = "kB 0.01/ms", .kB = 100, .petrolUs = 3852, .gasUs = 5000},
    {.what = "tau -0.5 ms", .tau = -500, .petrolUs = 4400, .gasUs = 5000},
    {.what = "tau on petrol", .fuel = 3, .tau = 300, .petrolUs = 4000, .gasUs = 5300},
    {.what = "k in 1/1024 below 10900", .firmware = 10600, .k = 1280, .petrolUs = 4000, .gasUs = 5000},
    {.what = "k 1.0 in 1/1024", .firmware = 10600, .k = 1024, .petrolUs = 5000, .gasUs = 5000},
    {.what = "no kB below 1100000", .firmware = 10900, .k = 1250, .petrolUs = 4000, .gasUs = 5000},
    {.what = "section 1 on petrol", .k = 1000, .gasMask = 0x0E, .petMask = 0x01, .petrolUs = 4706, .gasUs = 4706},
    {.what = "section 1 unfuelled",
     .gasMask = 0x0E,
     .petMask = 0x00,
     .petrolUs = 5333,
     .gasUs = 6667,
     .rpmShown = 740},
    {.what = "trims at their limit: lean", .k = 500, .petrolUs = 6000, .gasUs = 3000, .lambdaRaw = 5},
    {.what = "k too high: rich at the limit", .k = 3000, .petrolUs = 2000, .gasUs = 6000, .lambdaRaw = 41},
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
            engine.setJitter(false);
            emu->set("display.currFuel", c.fuel);
            emu->set("calib.autoCalib.k", c.k);
            emu->set("calib.autoCalib.tau", c.tau);
            if (emu->has("calib.autoCalib.kB")) emu->set("calib.autoCalib.kB", c.kB);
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
    EXPECT_EQ(emu->getAll("diagn2.gasInjTime"), (std::vector<long long>{4800, 4800, 0, 4800, 4800, 4800, 0, 0}));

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
    EXPECT_EQ(emu->get("display.railTemp"), 35);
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
        startDaemon(version == eMaVersion::V1);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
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

    // What the controller answered to every read of display, from the
    // first tick on.
    std::vector<Bytes> displayReplies() {
        std::vector<Bytes> out;
        for (const auto& t : readsOf(*emu, "display")) out.push_back(t.bytesOf("display"));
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
    EXPECT_EQ(liveGas(), 5000);
    edit([](cDevTarvos& t) { *t.calib.autoCalib.k.value() = 1100; });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.calib.autoCalib.k)));
    ASSERT_TRUE(pump->read());
    EXPECT_EQ(liveGas(), 4400);
    EXPECT_EQ(livePetrol(), 4000);

    emu->set("display.currFuel", 2);
    ASSERT_TRUE(pump->tick());
    EXPECT_GT(liveGas(), 4400);
    EXPECT_LT(liveGas(), 4600) << "the petrol controller has not caught up";
    ASSERT_TRUE(pump->run(60));
    EXPECT_EQ(livePetrol(), 4545);   // 4000 x 1.25 / 1.1
    EXPECT_EQ(liveGas(), 5000);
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
        std::vector<Bytes> replies = displayReplies();
        pump.reset();
        stopDaemon();
        emu->stop();
        return replies;
    };
    const auto first = run();
    ASSERT_EQ(first.size(), 14u);
    EXPECT_EQ(first, run());
    EXPECT_EQ(first[0], first[1]) << "idle without jitter holds";
    EXPECT_NE(first[4], first[5]) << "the ramp moves";
    EXPECT_EQ(first[12], first[13]);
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
