#pragma once

#include "device/Dev_velmora.h"

class cDevTarvos;

// How the visualisation window fits its meters to the connected controller:
// zone boundaries at the configuration's change-over thresholds and throttle
// limits, the pressure scale by firmware, the lambda chart's range by probe
// type, and which meter groups the controller's capabilities show. Reads a
// tree snapshot; the window copies the result into its widgets.
struct sDisplayMeterSetup {
    // TpsLM, volts: Region1 ends and Region2 starts at tpsMin, Region2 ends
    // and Region3 starts at tpsMax.
    double tpsMin = 0;
    double tpsMax = 0;
    // MapLL and RedPressLL (firmware above 1100000).
    bool pressureLabelsVisible = false;
    // RailTempLM and ReducerTempLM, °C: Region1 ends and Region2 starts here.
    double railTempOn = 0;
    double reducerTempOn = 0;
    // angmReducerTemp zones.
    int reducerTempPercent1 = 0;
    int reducerTempPercent2 = 0;
    // PressLM's scale maximum, bar: 2.5 below firmware 1100000, 3.0 from it.
    double pressScaleMax = 0;
    // Below firmware 1100000 the pressure zones come from here (from 1100000
    // the live refresh sets them on every sample): PressLM regions 0..P,
    // P..P and P..3.0 with P = pressOn in bar; angmPress zones.
    bool pressZonesSet = false;
    double pressOn = 0;
    int pressPercent1 = 0;
    int pressPercent2 = 0;
    // RpmAM zones: below the switch-on speed, up to the cut-off, above it.
    int rpmPercent1 = 0;
    int rpmPercent2 = 0;
    // LambdaCH's left axis, volts: set the maximum first, then the minimum.
    float lambdaMax = 0;
    float lambdaMin = 0;
    // Visibility by capability: TpsLM, TpsLL, LabelTPS, Shape1 / RpmAM,
    // RpmLL / RailTempLM, LabelTgas, RailTempLL, Shape7 / LambdaCH, LambdaLL.
    bool tpsVisible = false;
    bool rpmVisible = false;
    bool railTempVisible = false;
    bool lambdaVisible = false;
};

// The lambda chart's range for a probe type (the configuration window's list
// position); types 7 and above count as type 6 ("no probe").
struct sLambdaAxisRange {
    float maximum;
    float minimum;
};
sLambdaAxisRange lambdaAxisRange(unsigned probeType);

sDisplayMeterSetup displayMeterSetup(const cDevTarvos& snapshot, const cVelmora::sState& capabilities);
