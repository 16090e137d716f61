#pragma once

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
// What the controller does with Karsolin's settings is read from its memory
// as written: on a read of display the gas time follows the calibration
// (calib.autoCalib.k, scaled 1/1024 below firmware 10900 and 1/1000 from
// it; kB in 1/10000 from 1100000; tau in microseconds) at once, or through a
// first-order lag. The fuel in use comes from display.currFuel, the
// cylinders from config.engine.cylCount and the enable masks.
//
// The car's petrol controller closes its loop on lambda: while cylinders
// burn gas it scales its injection time until the fuel delivered is right,
// so with a multiplier k set against the engine's true one the petrol time
// on gas is the petrol time on petrol times true/set (within its trim
// limits), as a real car shows a wrong k. Its trims and lambda are handed to
// tests with every tick (petrolEcu, setPetrolEcuSink).
struct sEngineSettings {
    double trueK = 1.25;            // the gas multiplier this engine really needs
    double idleMapBar = 0.32;       // manifold absolute pressure at idle
    // The petrol time the petrol controller asks for at a manifold pressure
    // on a warm engine: base + perBar x map, in microseconds.
    double petrolBaseUs = 800;
    double petrolPerBarUs = 10000;
    double reducerAboveMapBar = 1.0;   // what the reducer holds the gas above the manifold
    double reducerTempC = 65, railTempC = 35, ecuTempC = 40;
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
    unsigned firmware = 0;
};
// k x t x (1 + kB x t in ms) + tau.
double standardGasLaw(const sGasLawInputs& in);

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
