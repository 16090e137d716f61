#pragma once

// The factor by which the shown and recorded gas injection time is multiplied
// while an automatic calibration runs: the idle calibration's when one is
// held, else the drive calibration's, else 1. Only one factor is ever used.
double calibMultiplierFactor();
