#pragma once

#include <string>

// JPEG pictures for the tests, written with libjpeg's compressor: a
// diagonal colour ramp (or its grey) of the given size, and the damaged
// copies the decoder must survive.

enum class eJpegKind { baseline, progressive, grayscale, cmyk };

std::string makeJpeg(unsigned width, unsigned height, eJpegKind kind = eJpegKind::baseline, int quality = 85);

// The first part of a picture's bytes: its data end early.
std::string truncatedJpeg(const std::string& jpeg, double keptFraction);

// The same bytes with the frame header saying width x height.
std::string withClaimedSize(std::string jpeg, unsigned width, unsigned height);

// The colour of the ramp at (x, y) in a picture of that size, as written.
struct sRampColor {
    unsigned char r, g, b;
};
sRampColor rampColor(unsigned x, unsigned y, unsigned width, unsigned height);

void writeBytes(const std::string& path, const std::string& bytes);
