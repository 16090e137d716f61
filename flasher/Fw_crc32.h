#pragma once

#include <cstdint>
#include <span>

namespace pyrelle {

// CRC-32/JAMCRC: the reflected CRC-32 polynomial, register preset to all
// ones and no final inversion (the bitwise complement of zlib's CRC-32).
// The firmware files' checksum.
class cCrc32 {
public:
    static constexpr std::uint32_t kPolynomial = 0xEDB88320u;

    cCrc32();

    void reset() { reg_ = 0xFFFFFFFFu; }
    void update(std::uint8_t byte) { reg_ = (reg_ >> 8) ^ table_[(byte ^ reg_) & 0xFFu]; }
    // Many bytes at once, eight at a time through derived tables: the same
    // value as updating byte by byte.
    void update(std::span<const std::uint8_t> bytes);
    std::uint32_t value() const { return reg_; }

    std::uint32_t tableEntry(std::uint8_t index) const { return table_[index]; }

private:
    std::uint32_t table_[256];
    std::uint32_t slices_[7][256];   // table_ advanced by 1..7 further bytes
    std::uint32_t reg_ = 0xFFFFFFFFu;
};

}  // namespace pyrelle
