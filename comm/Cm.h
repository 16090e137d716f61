#pragma once

// Bytes and limits of the serial frames.
constexpr unsigned char kHdlcFlag = 0x7E;
constexpr unsigned char kHdlcEscape = 0x7D;
// An escaped byte is sent as the escape byte followed by the byte XOR this.
constexpr unsigned char kHdlcEscapeXor = 0x20;

// Bytes that are not flags skipped while hunting for a flag; one more is an error.
constexpr unsigned kHdlcMaxHuntBytes = 257;

// Bound of a frame under collection, flags included. The largest frame the
// controller's tree produces (its whole image, every byte escaped) stays far
// below it; a peer that never closes its frame is cut off here instead of
// filling memory.
constexpr unsigned kHdlcMaxFrameBytes = 64 * 1024;
