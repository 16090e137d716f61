#pragma once

#include <optional>
#include <string>
#include <string_view>

class cDevTarvos;

// The calibration coefficients (calib.autoCalib), the smooth change-over
// (calib.advanced) and the commands of the calibration window.

// The gas multiplier K, forced into 0.1..3.0, is stored as K times its
// node's scale (1000 from firmware 10900, 1024 below), truncated. K is held
// in single precision and the product taken in double: 0.11 stores 109.
float clampK(float k);
unsigned short kRaw(float k, unsigned firmware);
// Stores K by the tree's firmware; returns the K stored (clamped).
float storeK(cDevTarvos& tree, float k);

// The offset tau in ms, forced into -5..5, stored in microseconds
// (truncated toward zero); returns the tau stored.
float storeTau(cDevTarvos& tree, float tau);

// The smooth change-over levels ("disabled", "weak ", "middle", "high").
struct sHeatingLevel {
    unsigned short phaseOneCycles;
    unsigned short phaseTwoCycles;
    unsigned short period;
    unsigned short intensity;
};
std::optional<sHeatingLevel> heatingLevel(int index);
// Stores the level's index into calib.advanced.mode and its four parameters,
// each with a write request, also when unchanged.
void storeHeatingLevel(cDevTarvos& tree, int index);

// The tau edit keeps only digits, the decimal separator and minus signs; the
// caret moves left by one for every character removed, wherever it stood,
// and not below 0.
struct sFilteredText {
    std::u16string text;
    int caret = 0;
};
sFilteredText filterTauText(std::u16string_view text, char16_t separator, int caret);

// The command byte controller.control: bit 7 stays, bits 0-6 take the command.
constexpr unsigned char petrolMemoCommand = 0x02;
// Tells the controller to memorise the present petrol injection time, with a
// write request so that every press is written; inside a cAskedEdit it is
// an asked write.
void sendPetrolMemo(cDevTarvos& tree);
// Asks the device daemon to read calib.injOffset, the memorised time.
void requestInjOffsetRead(cDevTarvos& tree);
