#pragma once

#include <array>
#include <cstdint>
#include <string>

class cDevTarvos;

// The visualisation window's live pass turned into numbers and texts: one
// tree snapshot in, what each widget shows out. Texts use the decimal
// separator given; "°C" is UTF-8. Window thread.

// The lambda of a sample, in volts. The controller's probe counts for every
// probe type but 6 ("no probe"); with type 6 the petrol controller's OBD
// value counts when there is one; otherwise the sample has no lambda and the
// value is 0.
struct sSampleLambda {
    float volts = 0;
    bool present = false;
};
sSampleLambda sampleLambda(const cDevTarvos& snapshot, bool obdHasLambda, float obdLambda);

// A lambda held inside the chart's left axis range.
float clampToAxis(float volts, double minimum, double maximum);

// A status raster's 8 cells, left to right: cell i is active when bit 7 - i
// of the byte is set.
std::array<bool, 8> statusCells(unsigned char bits);

// The three latest rpm samples of display.rpm and raw.rpm, with their shared
// write position. Never reset: the first means after start, or after the
// window is shown again, include older samples.
struct sRpmRings {
    std::array<std::int32_t, 3> rpm{};
    std::array<std::int32_t, 3> rawRpm{};
    std::int32_t pos = 0;
};

// The pressure meters from firmware 1100000, from the manifold pressure of
// this sample alone: PressLM's regions 0..reducer, reducer..absolute and
// absolute..3.0, angmPress's zones.
struct sManifoldPressure {
    float absolute = 0;   // A, bar
    float reducer = 0;    // R, bar
    int percent1 = 0;
    int percent2 = 0;
    std::string mapText;        // "MAP= " and M
    std::string redPressText;   // "red= " and R
};

// What a shown pass puts into the widgets.
struct sShownSample {
    std::string rpmText;      // RpmLL: the mean of the three latest display.rpm
    std::string rawRpmText;   // RawRpmLL: the same of raw.rpm
    double rpmPosition = 0;   // RpmAM, thousands of rpm
    std::string rawGasPressText;
    std::string rawRailTempText;
    std::string tpsText;
    double tpsValue = 0;      // TpsLM, volts
    std::string petInjText;   // ms
    std::string gasInjText;   // ms, times the running calibration's factor
    std::string pressText;    // PressLL
    double pressValue = 0;    // PressLM and angmPress, bar
    bool manifold = false;    // firmware 1100000 and later: the next member counts
    sManifoldPressure manifoldPressure;
    std::string ecuTempText;
    std::string accuText;
    bool temperaturesValid = false;
    std::string railTempText;
    std::string reducerTempText;
    double railTemp = 0;      // RailTempLM
    double reducerTemp = 0;   // ReducerTempLM and angmReducerTemp
};

// The shown part of a pass. Advances the rings. calibFactor multiplies the
// gas injection time (1 when no calibration runs).
sShownSample shownSample(const cDevTarvos& snapshot, sRpmRings& rings, double calibFactor,
                         const std::string& decimalSeparator);

// A and R in bar for a pressure sensor type (1, 2 or 3; any other gives 0
// and 0) from display.gasPress and display.map. Single precision; the zones'
// percentages are then worked out in double from these floats.
sManifoldPressure manifoldPressure(unsigned sensorType, unsigned gasPress, unsigned map,
                                   const std::string& decimalSeparator);
