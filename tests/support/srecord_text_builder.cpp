/*
 * Builds S-record lines and whole texts for tests. Both line functions share one helper that sums
 * the bytes as it prints them in hex; the text builder cuts each block into such lines between a
 * header and an end record.
 */
#include "srecord_text_builder.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string line(int type, std::uint32_t address, const std::vector<std::uint8_t>& data, int checksumOffset) {
    const int addressBytes = (type == 2 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    // The count covers address, data and checksum bytes: type 9 at address 0 without data has 2 +
    // 0 + 1 = 3, so the sum is 3, the checksum 0xFC and the line S9030000FC.
    const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    unsigned sum = count;
    std::string out = "S" + std::to_string(type);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X", count);
    out += hex;
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    for (std::uint8_t b : data) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", (0xFF - (sum & 0xFF) + checksumOffset) & 0xFF);
    return out + hex;
}

}  // namespace

std::string sRecordLine(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return line(type, address, data, 0);
}

std::string sRecordLineBadChecksum(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return line(type, address, data, 1);
}

// perLine must be at least 1, or the inner loop would not advance, and at most 251 for S2 lines,
// so that the count fits in two hex digits.
std::string sRecordText(const std::map<std::uint32_t, std::vector<std::uint8_t>>& blocks, std::size_t perLine) {
    std::string text = sRecordLine(0, 0, {'T', 'E', 'S', 'T'}) + "\r\n";
    for (const auto& [address, bytes] : blocks) {
        for (std::size_t i = 0; i < bytes.size(); i += perLine) {
            const std::uint32_t at = address + static_cast<std::uint32_t>(i);
            const std::vector<std::uint8_t> part(bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + perLine));
            // The type goes by each line's own start: 32 bytes at 0xFFF0 give an S1 line, then an
            // S2 line at 0x10000.
            text += sRecordLine(at >= 0x10000 ? 2 : 1, at, part) + "\r\n";
        }
    }
    return text + sRecordLine(9, 0, {}) + "\r\n";
}

std::vector<std::uint8_t> countingBytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i);
    return out;
}
