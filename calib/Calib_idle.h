#pragma once

// An idle calibration as its window holds it.
class cIdleCalib {
public:
    virtual ~cIdleCalib() = default;

    // The factor by which the shown gas injection time is multiplied while
    // the calibration runs; 1 for a calibration that keeps no factor of its own.
    virtual double multiplierFactor() { return 1.0; }
};
