#pragma once

#include <array>
#include <string>
#include <string_view>

class cDevTarvos;

// The debug window's work on the tree: its read labels, its read requests,
// and the raw debug cells and bits it writes. Every function that touches
// the live tree takes its lock itself.

// The read channels and coefficients as the 24 value labels show them, in
// this order: debug.rdByte[0..3] unsigned, debug.rdInt[0..3] as signed
// 16-bit, debug.rdLong[0..2] as signed 32-bit, algorithm.kGlobal unsigned,
// kPsi, kTg, kPg, kPrognosis and k1..k8 as signed 32-bit. Plain decimal,
// whatever the firmware and the nodes' presence.
constexpr int debugReadLabelCount = 24;
std::array<std::string, debugReadLabelCount> debugReadTexts(const cDevTarvos& snapshot);

// The refresh timer's tick: read requests of priority 1 on the three read
// channels and on the algorithm branch (which marks only the coefficients
// the firmware has), then the daemon is woken.
void markDebugReads(cDevTarvos& live);

// The write edits: ten bytes (debug.wrByte) and ten words (debug.wrInt).
enum class eDebugCells { bytes, words };
// "Value out of range [0, 255]" or "[0, 65535]", shown untranslated.
const char* debugRangeMessage(eDebugCells cells);

enum class eDebugEntry { stored, notANumber, outOfRange };
// Reads an edit's text as the framework's integer and stores it in element
// index (0..9) of the cells with a write request 1. A negative number is out of
// range too. Anything but stored leaves the tree alone.
eDebugEntry storeDebugEntry(cDevTarvos& live, eDebugCells cells, int index, std::string_view text);

// The two bit bytes the window's toggle buttons write.
enum class eDebugBits { debugBits, sensorEmulation };
// The byte as it stands in a snapshot.
unsigned char debugBitsOf(const cDevTarvos& snapshot, eDebugBits bits);
// Sets or clears one bit of the byte as the live tree holds it now (the
// other bits stay as they are), with a write request 1.
void storeDebugBit(cDevTarvos& live, eDebugBits bits, int bit, bool set);
