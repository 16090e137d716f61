#pragma once

#include <array>
#include <optional>
#include <string>

class cDevTarvos;

// The change-over settings of the calibration window (branch
// calib.changeOver), from the user's choice to the stored raw value.

// The temperature pairs: the change-over value ("Gas" column) must stay at
// least 5 degrees above the change-back value ("Petrol" column).
enum class eTemperaturePair { Rail, Reducer };
struct sTemperatureChoice {
    bool accepted = false;
    int limit = 0;     // the pair's other value as the tree holds it
    int current = 0;   // the chosen list's own value as the tree holds it
};
// Reads the pair, and stores value into the list's own node when it keeps
// the distance (equality with the bound accepted). petrolColumn: the
// change-back list (railTempOff, reducerTempOff); otherwise the change-over
// list (railTempOn, reducerTempOn).
sTemperatureChoice chooseTemperature(cDevTarvos& tree, eTemperaturePair pair, bool petrolColumn, int value);

// Sets or clears one bit of typeOfChangeOver; the other bits stay.
constexpr unsigned char gasLevelLowFlag = 0x01;   // back to petrol when the gas level is low
constexpr unsigned char fallingRpmFlag = 0x02;    // change over when the engine speed is falling
constexpr unsigned char cutOffDelayFlag = 0x04;   // 60 s of rpm cut-off allowed on gas
void setChangeOverFlag(cDevTarvos& tree, unsigned char flag, bool set);

// Both overlap times of firmware below 1100000 in one byte: each nibble the
// overlap plus 7, gas to petrol high (8-bit arithmetic).
unsigned char packedOverlap(int gasToPetrol, int petrolToGas);
// Stores both overlap times by firmware: the packed byte below 1100000, the
// two signed nodes from 1100000.
void storeOverlap(cDevTarvos& tree, int gasToPetrol, int petrolToGas);

// The fifteen pressure-off texts as 8-bit values; nothing, with the index of
// the first text that is not a whole number within 0..255, otherwise.
std::optional<std::array<unsigned char, 15>> pressOffTable(const std::array<std::string, 15>& texts, int& firstBad);
// Stores the whole table with a write request.
void storePressOffTable(cDevTarvos& tree, const std::array<unsigned char, 15>& table);
