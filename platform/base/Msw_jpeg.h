#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Decoding JPEG pictures into 8-bit RGB, without Qt, bounded: a decoding
// error never ends the program (it comes back as a text), a header that
// claims a huge picture is refused before anything is allocated for it, and
// a file is read only up to a size cap. Gray and YCbCr pictures decode to
// RGB; CMYK and YCCK are refused. A picture whose data end early is a
// warning, not an error: what was decoded is returned.

namespace jpeg_limit {
inline constexpr unsigned maxSide = 16384;                         // pixels, either side
inline constexpr unsigned long long maxPixels = 64ull * 1024 * 1024;
inline constexpr std::size_t maxFileBytes = 64u * 1024 * 1024;
// What the library itself may allocate (progressive pictures keep all
// their coefficients).
inline constexpr long maxDecoderMemory = 512l * 1024 * 1024;
}  // namespace jpeg_limit

struct sJpegPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;   // width * height * 3 bytes, rows top to bottom
    // Why there is no picture; empty when rgb holds one.
    std::string error;

    bool ok() const { return error.empty(); }
};

sJpegPicture decodeJpeg(const unsigned char* data, std::size_t size);
// Reads a regular file of at most jpeg_limit::maxFileBytes and decodes it.
sJpegPicture decodeJpegFile(const std::string& path);
