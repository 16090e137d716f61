#pragma once

#include <array>
#include <optional>
#include <string_view>

class cDevTarvos;

// The configuration window's gas level box and buzzer: the threshold presets
// of each gas level sensor type and the edits of the live tree behind the
// box's controls. Each edit takes the tree's lock and releases it with
// unlockAndNotify, which wakes the device daemon.

using tLevelThresholds = std::array<unsigned char, 5>;

// The five gas level LED thresholds preset for each sensor type code, in the
// order of the list of firmware 1100000 and later. Older firmware's shorter
// list picks its row by item index all the same.
inline constexpr std::array<tLevelThresholds, 13> gasLevelLedThresholds = {{
    {0, 0, 0, 0, 0},            // No sensor
    {117, 88, 61, 38, 20},      // 11 segments
    {172, 147, 123, 98, 73},    // Hallotron
    {195, 185, 175, 165, 155},  // Hallotron 2 LV
    {190, 170, 150, 130, 110},  // Hallotron 2 NL
    {171, 118, 93, 67, 10},     // AEB
    {223, 174, 142, 115, 115},  // Lovato
    {249, 231, 215, 203, 190},  // 0...90
    {60, 48, 37, 25, 10},       // 90...0
    {80, 60, 45, 25, 10},       // 110...0
    {212, 170, 127, 85, 42},    // CNG AEB806
    {140, 135, 125, 115, 105},  // CNG IR
    {235, 195, 152, 132, 108},  // CNG TH
}};

// The preset row of a sensor type code; nothing for a code beyond the table.
std::optional<tLevelThresholds> thresholdPreset(int typeCode);

// config.gasLevelSensor.type = code, no write request.
void storeGasLevelSensorType(cDevTarvos& tree, unsigned char code);

// A threshold as the spin edit shows it: a whole number 0 to 255 (an
// optional sign, decimal digits). Anything else, a number being typed past
// the range included, is no threshold and is not stored.
std::optional<unsigned char> thresholdOf(std::string_view text);

// customMap element k (0 to 4) = value, no write request. Other k: nothing.
void storeLevelThreshold(cDevTarvos& tree, int k, unsigned char value);

// The display filter's switch: calibStep 0 becomes 3 (filter off), any
// other value 0 (filter on). Returns whether the filter is now on.
bool toggleDisplayFilter(cDevTarvos& tree);

// The tank class at a list position (0 undefined, 1 up to 80 litres, 2 over
// 80 litres) and its reserve preset (0, 4, 6), both with write requests in
// two edits. Returns the reserve stored.
unsigned char storeTankClass(cDevTarvos& tree, int tankClass);

// The reserve volume chosen while the tank class list shows tankClass (-1:
// none selected): the litres with a write request, or 0 when the class is
// "undefined". Returns what was stored.
unsigned char storeReserveVolume(cDevTarvos& tree, int tankClass, unsigned char liters);

// Bits of controller.buzzer.
namespace buzzer_bit {
inline constexpr unsigned char enabled = 0x80;
inline constexpr unsigned char gasLevelLow = 0x01;
inline constexpr unsigned char toPetrol = 0x02;
inline constexpr unsigned char toWait = 0x04;
inline constexpr unsigned char toGas = 0x08;
inline constexpr unsigned char onError = 0x10;
inline constexpr unsigned char onKeyPress = 0x20;
}  // namespace buzzer_bit

// Sets or clears the given bits of controller.buzzer, keeping the others, no
// write request.
void storeBuzzerBit(cDevTarvos& tree, unsigned char mask, bool set);
