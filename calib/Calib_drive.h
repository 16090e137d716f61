#pragma once

// A drive calibration as its window holds it.
class cDriveCalib {
public:
    virtual ~cDriveCalib() = default;

    // The factor by which the shown and recorded gas injection time is
    // multiplied while the calibration runs; 1 for a calibration that keeps
    // no factor of its own.
    virtual double multiplierFactor() { return 1.0; }
};
