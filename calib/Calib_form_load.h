#pragma once

#include <array>
#include <string>
#include <string_view>

class cDevTarvos;

// Everything the calibration window shows of one snapshot of the tree, in
// the texts its controls take (decimal texts with the user's separator), and
// which of its controls the firmware, hardware and sensor configuration
// allow. Loading reads only; the window applies this to its controls.
struct sCalibFormLoad {
    unsigned firmware = 0;

    std::string tau;                    // ms, "0.00"
    std::string k;                      // the gas multiplier, "0.00"

    // Texts that select (or are inserted into) their lists.
    std::string rpmOff, rpmOn;
    bool rpmCutOffInactive = false;     // 65535: the "Inactive" item
    std::string rpmCutOff;              // otherwise
    std::string railTempOff, railTempOn, reducerTempOff, reducerTempOn;
    std::string pressOff, pressOn;      // bar, "0.00"
    std::string petToGasDelay;          // s, "0.0"
    std::string overlappingPhaseTime;   // s, "0.0"
    std::string maxGasInjTime;          // whole ms

    // The flags of the change-over type.
    bool offWhenGasLevelLow = false;    // bit 0
    int onEventIndex = 0;               // bit 1: 1 "Falling", 0 "Rising"
    int offDelayIndex = 0;              // bit 2: 1 "60", 0 "0"

    // The overlap lists hold the whole numbers overlapLowest..overlapHighest.
    int overlapLowest = -5, overlapHighest = 5;
    std::string overlapOff, overlapOn;

    // The correction map row after row (15 x 6), and the chart's 15 factors
    // from the chosen column of the user map.
    std::array<unsigned, 90> mapCells{};
    std::array<double, 15> chart{};

    // The smooth change-over, from firmware 1101341 only.
    bool smoothChangeOver = false;
    int modeIndex = -1;                 // -1: no item (a raw value above 3)
    std::string temperature, phaseOneCycles, phaseTwoCycles, period, intensity;

    // The pressure-off table, from firmware 1100043 only.
    bool pressOffTable = false;
    std::array<std::string, 15> pressOffTab;

    // Controls by firmware, hardware and sensor.
    bool overlapAndEventShown = false;  // firmware > 10600
    bool pressureEnabled = false;       // not a sensor referenced to the atmosphere on 1100000+
    bool phasePeriodShown = false;      // firmware >= 1100000 and hardware >= 3
    bool memoShown = false;             // firmware > 10606
    bool offDelayShown = false;         // firmware > 10803
    bool heatingLevelShown = false;     // firmware >= 1101341
    bool phaseNumberShown = false;      // firmware >= 1101352
};

// chartFromLowColumn: the chart shows column 0 of the user map ("0-1500")
// instead of column 1.
sCalibFormLoad calibFormLoad(const cDevTarvos& snapshot, bool chartFromLowColumn, std::string_view separator);

// A chart factor from a user-map percent: hundredths, rounded at the third decimal.
double chartFactor(unsigned percent);
