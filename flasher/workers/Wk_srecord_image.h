#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The Pemra workers' view of a firmware text: one image of the 64 KB
// address space and a mask of the bytes to be written.
namespace pyrelle {

struct sFirmwareImage {
    static constexpr std::uint32_t kSize = 0x10000;
    enum : std::uint8_t { mNone = 0, mFile = 1, mLaidIn = 2 };
    std::array<std::uint8_t, kSize> image;   // 0xFF where the file gives nothing
    std::array<std::uint8_t, kSize> mask;    // mNone, mFile, or mLaidIn (jump table)
    void clear() {
        image.fill(0xFF);
        mask.fill(mNone);
    }
};

// Splits a text into lines at CR, LF or CR LF; a NUL ends the text.
std::vector<std::string> splitFirmwareLines(std::string_view text);
// Overwrites every character of every line, so the plain text does not
// outlive the parse.
void wipeLines(std::vector<std::string>& lines);

// Fills the image from S1/S2/S3 records up to the first S7/S8/S9: 0, or 2
// (wrInvalidFile) for a record that cannot be read, has a wrong checksum,
// starts or ends above 0xFFFF, or when no data record exists at all.
int parseSRecordImage(const std::vector<std::string>& lines, sFirmwareImage& out);

}  // namespace pyrelle
