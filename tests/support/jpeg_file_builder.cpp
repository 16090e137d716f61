/*
 * Compresses a colour ramp in memory with libjpeg and returns the file's bytes as a string. The
 * ramp is computed by a separate function, so a test can work out the colour a decoded pixel
 * should be close to. The other helpers cut such bytes short, overwrite the size in their frame
 * header, or write them to disk.
 */
#include "jpeg_file_builder.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

sRampColor rampColor(unsigned x, unsigned y, unsigned width, unsigned height) {
    // Runs from 0 to 255 across the width: x = 2 of 5 gives 2 * 255 / 4 = 127. A width of 1 would
    // divide by zero, hence the test.
    const unsigned r = width > 1 ? x * 255 / (width - 1) : 0;
    const unsigned g = height > 1 ? y * 255 / (height - 1) : 0;
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(255 - r)};
}

std::string makeJpeg(unsigned width, unsigned height, eJpegKind kind, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; freeing it
    // is left to this function.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    switch (kind) {
    case eJpegKind::grayscale:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case eJpegKind::cmyk:
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        break;
    default:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    }
    // Needs the input colour space set above. Quality and progression come after it, because it
    // would reset them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (kind == eJpegKind::progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * info.input_components);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < height) {
        const unsigned y = info.next_scanline;
        for (unsigned x = 0; x < width; ++x) {
            const sRampColor c = rampColor(x, y, width, height);
            unsigned char* px = row.data() + static_cast<std::size_t>(x) * info.input_components;
            if (kind == eJpegKind::grayscale) {
                px[0] = c.r;
            } else if (kind == eJpegKind::cmyk) {
                // The ramp goes straight into C, M and Y without conversion, and K stays 0.
                px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = 0;
            } else {
                px[0] = c.r, px[1] = c.g, px[2] = c.b;
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress, and the copy must be made before
    // the free.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return bytes;
}

std::string truncatedJpeg(const std::string& jpeg, double keptFraction) {
    // The size is rounded down: half of 1001 bytes keeps 500.
    return jpeg.substr(0, static_cast<std::size_t>(jpeg.size() * keptFraction));
}

std::string withClaimedSize(std::string jpeg, unsigned width, unsigned height) {
    // The frame header: FF C0 (baseline) or FF C2 (progressive), length,
    // precision, height, width.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        const auto b = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (b == 0xC0 || b == 0xC1 || b == 0xC2)) {
            // Both sizes are 16 bits, high byte first: 600 is written as 02 58. The loop's bound
            // keeps i + 8 inside the string.
            jpeg[i + 5] = static_cast<char>(height >> 8), jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8), jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}
