#pragma once

#include <array>
#include <cstdint>

class cDevTarvos;

// The calibration values of the live tree as the drive calibrations read and
// write them (the window's GetK, SetK, ...). Each takes the tree's lock for
// its one node: the readers release it with unlock, the writers with
// unlockAndNotify, which wakes the device daemon; the writers set no write
// request, the daemon finds the changed node by comparing with its image.
// A factor becomes raw by a product in double precision from the float,
// truncated toward zero and held to the node's range; not-a-number stores
// nothing. Window thread.

// k is scaled by its node: 1/1000 from firmware 10900, 1/1024 below.
float driveK(cDevTarvos& tree);
void setDriveK(cDevTarvos& tree, float k);
// kB in 1/10000.
float driveKB(cDevTarvos& tree);
void setDriveKB(cDevTarvos& tree, float kB);
// tau in ms, held in microseconds.
void setDriveTau(cDevTarvos& tree, float tauMs);
// bMax in 1/1000; only a value above 0 is stored.
float driveBMax(cDevTarvos& tree);
void setDriveBMax(cDevTarvos& tree, float bMax);

// Every node a drive calibration may write, as it stood when a run began
// from the chart page, so that the user's "No" can put it all back.
struct sDriveCalibSaved {
    std::uint16_t k = 0;
    std::int16_t tau = 0;
    std::uint16_t kB = 0;
    std::uint16_t bMax = 0;
    std::array<std::uint8_t, 15> pressOffTab{};
    std::array<std::int16_t, 41> injCharacteristic{};
    std::uint8_t typeOfAlgorithm = 0;
    std::array<std::uint8_t, 90> userMap{};

    bool operator==(const sDriveCalibSaved&) const = default;
};

// Reads them under one hold of the lock.
sDriveCalibSaved saveDriveCalibValues(cDevTarvos& tree);
// Stores them back under one hold of the lock, each node with a write
// request of priority 1, so each is written even where the controller holds
// that value already; releases with unlockAndNotify.
void restoreDriveCalibValues(cDevTarvos& tree, const sDriveCalibSaved& saved);

// The lambda chart's axis by config.lambdaSensor.type (7 and above as 6).
struct sLambdaAxis {
    double maximum;
    double minimum;
};
sLambdaAxis lambdaAxisFor(unsigned probeType);
// Probe types from which the lambda signal cannot be used (wide-band, none).
constexpr unsigned firstUnusableProbeType = 5;
