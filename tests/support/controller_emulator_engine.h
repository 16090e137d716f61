#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>

#include "controller_emulator.h"
#include "controller_emulator_drive.h"

// The engine under the emulated controller: a deterministic plant run on
// every live tick. Attach it with attachEngine(*emu); it drives display
// (rpm, map, petInjTime, gasInjTime, rawGasInjTime, estGasInjTime, gasPress,
// reducerTemp, railTemp, lambda, tps, accuVoltage, vccVoltage, ecuTemp) and
// the per-cylinder times of diagn2, where the firmware has them and no
// script drives them; every other value holds.
//
// The gas follows the physics the calibrations model. A gas injector gives
// the fuel of a petrol time x when its effective opening time is
// D x k x x x (1 + kB x x), with x in ms, k and kB the engine's true
// multiplier and load coefficient (sEngineSettings::trueK, trueKB) and D the
// gas density factor (gasDensityFactor: the time against that at 60 C and
// 2 bar absolute, from the gas pressure and the gas temperature in the
// rail). The rail's characteristic turns a pulse into that effective time:
// the pulse less the rail's offset beyond its knee (railOffsetMs,
// railKneeMs, the shape of the rail tables).
//
// What the controller does with Karsolin's settings is read from its memory
// as written: on a read of display the gas time follows the calibration at
// once, or through a first-order lag. Its law (standardGasLaw): the base
// time D x k x t x (1 + kB x t) of the petrol time t, with k from
// calib.autoCalib.k (scaled 1/1024 below firmware 10900, 1/1000 from it),
// kB from calib.autoCalib.kB (1/10000, from 1100000), D from its own gas
// pressure and temperature; then its injector characteristic
// (config.injector.injCharacteristic, from 1100043) and tau
// (calib.autoCalib.tau, microseconds) added. A controller whose k, kB and
// characteristic match the engine's thus gives the engine exactly its gas.
// The fuel in use comes from display.currFuel, the cylinders from
// config.engine.cylCount and the enable masks.
//
// The car's petrol controller closes its loop on lambda: while cylinders
// burn gas it scales its injection time until the fuel delivered is right,
// so with a multiplier k set against the engine's true one the petrol time
// on gas is the petrol time on petrol times true/set (within its trim
// limits), as a real car shows a wrong k. Its trims and lambda are handed to
// tests with every tick (petrolEcu, setPetrolEcuSink).
struct sEngineSettings {
    double trueK = 1.25;            // the gas multiplier this engine really needs
    double trueKB = 0;              // and its load coefficient, per ms of petrol time
    // The rail's characteristic: beyond the knee a pulse gives the gas of
    // the pulse less the offset (the offset is negative for the rails in
    // use); from 1 ms to the knee a straight line, below 1 ms the pulse.
    // 0 and 0: a rail without an offset.
    double railOffsetMs = 0;
    double railKneeMs = 0;
    double idleMapBar = 0.32;       // manifold absolute pressure at idle
    // The petrol time the petrol controller asks for on a warm engine: this
    // at idle, and in proportion to the engine's load 0.7 x map^1.6 + 0.04
    // (map in bar) elsewhere. With the throttle wide open (the manifold at
    // wotMapBar or above) it enriches for power: the time of that load
    // divided by 0.95.
    double idlePetrolUs = 4000;
    double wotMapBar = 0.95;
    double reducerAboveMapBar = 1.0;   // what the reducer holds the gas above the manifold
    // The rail's temperature is the gas temperature at the injectors: the
    // gas leaves the reducer 21 C cooler than its water, as the combined
    // calibration takes it.
    double reducerTempC = 65, railTempC = 44, ecuTempC = 40;
    double batteryV = 14.1, vccV = 5.0;
    double trimLimit = 0.5;         // the petrol controller's correction: at most +-50 %
    int trimLagTicks = 0;           // first-order lag of its correction (0: at once)
    int gasLagTicks = 0;            // first-order lag of the gas time (0: follows at the next read)
    double misfireRpmDrop = 0.3;    // rpm lost with every cylinder unfuelled, as a share per cylinder count
    int lambdaHalfPeriodTicks = 5;  // the probe swings rich / lean in closed loop
    bool jitter = true;             // seeded: the same seed gives the same run
    unsigned seed = 1;
    double rpmJitter = 8, petrolJitterUs = 12, mapJitterBar = 0.004;
};

// What the plant computed on its last tick (or read), in plain units.
struct sEngineState {
    long long tick = 0;
    double rpm = 0;
    double mapBar = 1.0;
    int fuel = 0;                   // display.currFuel as found
    double basePetrolUs = 0;        // what the petrol controller would inject on petrol
    double petrolUs = 0;            // what it injects (its closed loop included)
    double gasUs = 0;               // the controller's gas time, as shown
    double gasPressBar = 0;         // absolute
    double densityFactor = 0;       // of the gas in the rail (gasDensityFactor)
    double reducerTempC = 0, railTempC = 0;
    double lambdaVolts = 0;
    unsigned cylinders = 4;
    unsigned gasCylinders = 0, petrolCylinders = 0, unfuelledCylinders = 0;
};

// The petrol controller's values, as its OBD link would report them.
struct sPetrolEcuValues {
    long long tick = 0;
    float shortTrim = 0;            // percent
    float longTrim = 0;             // percent
    float lambdaVolts = 0;
    float obdMapKpa = 0;
    float rpm = 0;
};

// What the gas time is made of; the law turns it into microseconds.
struct sGasLawInputs {
    double petrolUs = 0;
    double k = 0;                   // as a factor
    double kB = 0;                  // as a factor, 0 where the firmware has none
    double tauUs = 0;
    double densityFactor = 1;       // gasDensityFactor at the controller's gas pressure and temperature
    // config.injector.injCharacteristic: the correction in us at base times
    // of 0, 0.5, ... 20 ms; all 0 where the firmware has none.
    std::array<double, 41> characteristicUs{};
    unsigned firmware = 0;
};
// The base time D x k x t x (1 + kB x t in ms), then the characteristic at
// the base time and tau added.
double standardGasLaw(const sGasLawInputs& in);

// The time a gas injector needs for a fuel against its time at 60 C and
// 2 bar absolute: sqrt((T + 273) / 333) x 2 / p, for p the absolute gas
// pressure in bar and T the gas temperature in C.
double gasDensityFactor(double gasPressBar, double gasTempC);

// The engine's load for a manifold absolute pressure in bar, as a fraction
// of full load: 0.7 x map^1.6 + 0.04 (0.04 at 0 and below).
double engineLoad(double mapBar);

// A rail's characteristic (offset and knee in ms, as in sEngineSettings):
// the pulse that gives the gas of a base time, and the base time whose gas
// a pulse gives.
double railPulseMs(double baseMs, double offsetMs, double kneeMs);
double railBaseMs(double pulseMs, double offsetMs, double kneeMs);

class cEnginePlant : public cEmulatorAttachment {
public:
    cEnginePlant(cControllerEmulator& emu, sEngineSettings settings);

    // Where the engine runs: a fixed point, idle, a drive script, or off.
    // Each starts at the next tick.
    void setOperatingPoint(double rpm, double mapBar);
    void idle(double rpm);
    void drive(const sDriveScript& script);
    void stall();

    void setSettings(const sEngineSettings& settings);
    sEngineSettings settings() const;
    void setJitter(bool on);
    // In place of the standard law, for a feature that needs more of the
    // controller's settings (its own hook may read them through the model).
    void setGasLaw(std::function<double(cControllerModel&, const sGasLawInputs&)> law);

    sEngineState state() const;
    sPetrolEcuValues petrolEcu() const;
    // Called on every tick with the new values, on the emulator's lock: feed
    // the petrol-controller record or the stand-in OBD library from here.
    void setPetrolEcuSink(std::function<void(const sPetrolEcuValues&)> sink);

private:
    void onTick(cControllerModel& m);
    // The outputs from the tick's state and the controller's settings as
    // they stand; advance: also step the lags.
    void compute(cControllerModel& m, bool advance);
    void store(cControllerModel& m);
    double jitter(double amplitude);

    cControllerEmulator& emu_;
    // Below: on the emulator's lock.
    sEngineSettings settings_;
    sDriveScript script_;
    long long scriptStart_ = 0;
    sOperatingPoint start_;
    std::mt19937 random_;
    std::function<double(cControllerModel&, const sGasLawInputs&)> law_;
    std::function<void(const sPetrolEcuValues&)> sink_;
    // The tick's draw: the operating point with its jitter.
    double rpm_ = 0, mapBar_ = 1.0, petrolNoiseUs_ = 0;
    double correction_ = 1.0;       // the petrol controller's factor (lagged)
    double gasShownUs_ = -1;        // the lagged gas time; < 0 before the first
    long long lambdaPhase_ = 0;
    sEngineState state_;
    sPetrolEcuValues ecu_;
};

cEnginePlant& attachEngine(cControllerEmulator& emu, sEngineSettings settings = {});
// The engine attached to an emulator; throws cEmulatorError when none is.
cEnginePlant& enginePlant(cControllerEmulator& emu);
