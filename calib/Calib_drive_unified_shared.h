#pragma once

// What the parts of the unified drive calibration share. Internal to them.

#include <cmath>

namespace unified_calib {

inline constexpr int gasState = 2;
inline constexpr unsigned maskFirmware = 1100000;
inline constexpr unsigned revisionFirmware = 1101336;
inline constexpr unsigned driveFirmware = 1200000;
inline constexpr unsigned pressureNotMeasuredBit = 0x08;
inline constexpr double curveShiftFactor = 0.7142857;   // about 1 / 1.4
inline constexpr double assumedIdleManifold = 0.325;
inline constexpr int idleListPoints = 5;
inline constexpr int idleRpmLow = 2000, idleRpmHigh = 3000;
inline constexpr int rpmHoldTicks = 40;   // the tick after 40 in a row moves on
inline constexpr int settleShort = 1000, settleLong = 5000;

inline constexpr const char* accomplishedText = "Calibration accomplished successfully!";

// The load law: a fraction of full load for a manifold pressure in bar.
// A pressure below 0 (or not a number) counts as 0; the power has no value there.
inline double loadFraction(double bar) {
    if (!(bar > 0.0)) bar = 0.0;
    return std::pow(bar, 1.6) * 0.7 + 0.04;
}

}  // namespace unified_calib
