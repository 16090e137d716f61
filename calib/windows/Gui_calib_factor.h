#pragma once

// The factor by which the shown and recorded gas injection time is multiplied
// while an automatic calibration runs: the idle calibration's when one is
// held, else the drive calibration's, else 1. Only one factor is ever used.
double calibMultiplierFactor();

// What a capture record notes of the calibrations (whether the drive
// calibration runs is driveCalibrationRuns, app/common/App_calibration_runs.h).
// The idle calibration's factor while one runs, else 1: the recorded gas
// injection time carries this one alone.
double idleCalibrationFactor();
// The factor recorded as the ratio: the drive calibration's while one runs,
// else the idle calibration's, else 1.
double recordedCalibrationRatio();
