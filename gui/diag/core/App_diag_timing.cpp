/*
 * Holds the arithmetic for an injection-timing display and the bit rules for a capture request.
 * Each function depends on its arguments alone and keeps no state. cycleLength supplies the
 * non-zero divisor that markerTop needs.
 */
#include "gui/diag/core/App_diag_timing.h"

namespace {

constexpr unsigned firstUnswappedStackFirmware = 1100000;
constexpr unsigned char keptBit = 0x80;
constexpr unsigned char captureBit = 0x04;
constexpr unsigned char commandsNotToReplace = 0x03;   // fuel switch, petrol injection memo

}  // namespace

unsigned char captureControlValue(unsigned char control) {
    return static_cast<unsigned char>((control & keptBit) | captureBit);
}

bool captureMayReplace(unsigned char control, int writeRequest) {
    return writeRequest <= 0 || (control & commandsNotToReplace) == 0;
}

unsigned short stackValue(unsigned short raw, unsigned firmware) {
    if (firmware >= firstUnswappedStackFirmware) return raw;
    // The left shift works in int, so the cast must drop the bits above 16: 0x3412 gives 0x1234.
    return static_cast<unsigned short>((raw >> 8) | (raw << 8));
}

float cycleLength(unsigned short cycle) { return cycle == 0 ? 1.0f : static_cast<float>(cycle); }

int markerTop(unsigned short value, float cycle, float bandHeight, float bandTop, int markerHeight) {
    const float centre = static_cast<float>(value) / cycle * bandHeight + bandTop;
    // Truncation comes before the integer half height is taken off: centre 60.9 and height 9 give
    // 60 - 4 = 56.
    return static_cast<int>(centre) - markerHeight / 2;
}

bool hasData(const tInjStack& stack, const std::array<bool, 8>& shown) {
    for (int c = 0; c < 8; ++c) {
        if (!shown[c]) continue;
        for (unsigned short entry : stack[c]) {
            if (entry != 0) return true;
        }
    }
    return false;
}
