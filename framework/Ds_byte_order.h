#pragma once

#include <cstddef>
#include <cstring>

// Copies between a value's bytes and its image bytes, element by element.
// With reverse set, the bytes within each element of elementSize bytes are
// swapped end for end; the elements keep their order. Swapping is its own
// inverse, so one function serves both directions.
inline void copyElementBytes(unsigned char* dst, const unsigned char* src, std::size_t size,
                             std::size_t elementSize, bool reverse) {
    if (!reverse || elementSize < 2) {
        std::memcpy(dst, src, size);
        return;
    }
    for (std::size_t k = 0; k + elementSize <= size; k += elementSize) {
        for (std::size_t j = 0; j < elementSize; ++j) dst[k + j] = src[k + elementSize - 1 - j];
    }
}

// True at the first value byte that differs from the image byte the load
// would take for it.
inline bool elementBytesDiffer(const unsigned char* value, const unsigned char* image, std::size_t size,
                               std::size_t elementSize, bool reverse) {
    if (!reverse || elementSize < 2) return std::memcmp(value, image, size) != 0;
    for (std::size_t k = 0; k + elementSize <= size; k += elementSize) {
        for (std::size_t j = 0; j < elementSize; ++j) {
            if (value[k + j] != image[k + elementSize - 1 - j]) return true;
        }
    }
    return false;
}
