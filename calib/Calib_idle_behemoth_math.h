#pragma once

#include <array>
#include <cstdint>

// The arithmetic of the current-generation idle calibration, apart from its
// states: the averaging window, one sample in physical units, the phase
// bars and labels, and the idle settings written back. Plain functions;
// the order of operations and the float roundings are part of the results
// (the stored values are truncated, so one rounding more or less moves them).

// The averaging window in ms from the engine speed at the start: 5000 at
// 800 rpm and below, 35 ms less per 12 rpm above, 1500 from 2000 rpm on.
std::uint32_t idleWindowMs(unsigned rpm);

// One sample of the calibration, in physical units.
struct sIdleSample {
    float petMs = 0;        // petrol injection time, ms
    float gasMs = 0;        // gas injection time, ms
    float shortTrim = 0;    // fractions; 0 without a petrol controller's trims
    float longTrim = 0;
    float trimSum = 0;
    float reducerTemp = 0;  // degrees Celsius
    float gasPress = 0;     // bar, referred to absolute by the sensor type
    float mapEstimate = 0;  // bar, 0.2 to 1.0 (1.5 turbocharged)
    float tempFactor = 0;   // sqrt(333.15) / sqrt(reducerTemp + 273.15)
    float rpm = 0;
    float lambda = 0;       // volts of a 0 to 1 V probe
};

// The raw values a sample is made of.
struct sIdleSampleRaw {
    unsigned petInjTime = 0;   // display.petInjTime, us
    unsigned gasInjTime = 0;   // display.gasInjTime, us
    int reducerTemp = 0;       // display.reducerTemp
    unsigned gasPress = 0;     // display.gasPress, 0.01 bar
    unsigned rpm = 0;          // display.rpm
    unsigned lambda = 0;       // display.lambda, 1/51 V
    unsigned sensorType = 0;   // config.pressSensor.sensorType
    unsigned probeType = 0;    // config.lambdaSensor.type
    unsigned engineType = 0;   // config.engine.engineType (bit 0: turbocharged)
    unsigned bMax = 0;         // calib.autoCalib.bMax, 1/1000 ms
    bool trimsAvailable = false;
    float shortTrimPercent = 0;
    float longTrimPercent = 0;
};

sIdleSample makeIdleSample(const sIdleSampleRaw& raw);

// The reference time of the manifold estimate: bMax in ms, 15 when it is 0,
// held to 8 .. 20.
double idleReferenceMs(unsigned bMax);

// A phase bar's brush while its phase runs: white turning red (petrol) or
// lime (gas) with the progress p in 0 .. 1. Window colour value (0x00BBGGRR).
int idlePhaseBarColour(float progress, bool petrol);
// Its height: p x the background's height, truncated.
int idlePhaseBarHeight(float progress, int backgroundHeight);

// The top that centres a label of the given height on y.
int idleCentredTop(float y, int labelHeight);
// Where a gas phase's label stands: mid-height of the background when the two
// times agree, near the top towards 1.2 x the reference, near the bottom
// towards 0.8 x.
float idleGasLabelY(float petMsOnGas, float petMsOnPetrol, int backgroundTop, int backgroundHeight);

// The settings the idle measurement writes.
struct sIdleResults {
    std::uint16_t bMax = 0;                    // calib.autoCalib.bMax, 1/1000 ms
    std::array<std::uint8_t, 15> pressOffTab{}; // 0.01 bar; values above 255 held at 255
    std::uint16_t pgNom = 0;                   // 0.01 bar; below 0 held at 0
};
// t the idle petrol time in ms, p the idle gas pressure in bar, r the idle
// engine speed.
sIdleResults idleResults(float t, float p, float r, bool turbocharged);

// The final multiplier from the newest (at most 4) pairs of the search:
// the mean of k x petMsOnGas / petMsOnPetrol, in single precision.
struct sIdlePair {
    float k = 0;
    float petMsOnGas = 0;
};
float idleFinalK(const sIdlePair* pairs, int count, float petMsOnPetrol);

// A multiplier as the raw k in thousandths, truncated toward zero (what setK
// and the final multiplier store).
std::uint16_t idleRawK(float k);
