#pragma once

#include <array>

// The rules of the diagnostics window's injection-timing display and of its
// capture request, on plain numbers so that they can be checked without a
// window or a tree.

// The capture request needs this firmware or later.
constexpr unsigned firstCaptureFirmware = 10804;

// controller.control with the capture bit: bit 7 kept, bit 2 set, the rest
// cleared.
unsigned char captureControlValue(unsigned char control);

// The capture may go into controller.control unless a fuel switch (bit 0) or
// the petrol injection memo (bit 1) still waits there for the device daemon:
// replacing it would lose that command. writeRequest is the node's pending
// write request (0: none).
bool captureMayReplace(unsigned char control, int writeRequest);

// An entry of the injection stack as a number: below firmware 1100000 the
// controller stores it with its two bytes exchanged.
unsigned short stackValue(unsigned short raw, unsigned firmware);

// The engine cycle as a divisor; 0 counts as 1.
float cycleLength(unsigned short cycle);

// The Top of a marker whose centre shows where value lies in the cycle: the
// band's top edge for 0, its bottom edge for a value equal to the cycle,
// below it for larger ones. Single precision, truncated, not clamped.
int markerTop(unsigned short value, float cycle, float bandHeight, float bandTop, int markerHeight);

// The stack as the controller holds it: [position][level].
using tInjStack = std::array<std::array<unsigned short, 5>, 8>;

// True when one of the positions shown has an entry that is not 0.
bool hasData(const tInjStack& stack, const std::array<bool, 8>& shown);

// Entries of 0xFFFF mark levels without an injection: their markers are
// hidden.
constexpr unsigned short noInjection = 0xFFFF;
