#pragma once

#include <array>
#include <cstdint>

#include "framework/Bs_object.h"

namespace crc16_detail {

// Entry i: i << 8 shifted eight times, XOR 0x1021 after each shift that moves
// a 1 out of bit 15.
constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
        t[i] = static_cast<std::uint16_t>(r & 0xFFFF);
    }
    return t;
}

}  // namespace crc16_detail

// Running 16-bit check value of the serial frames: polynomial 0x1021, most
// significant bit first, with each table entry complemented before it is
// combined. A new accumulator is made for every frame.
class cCrc16 : public cObject {
public:
    explicit cCrc16(const unsigned short& initial) : value_(initial) {}

    void update(const unsigned char& b);
    // A null pointer leaves the value unchanged.
    void updateBlock(const unsigned char* data, const unsigned& length);
    unsigned short value() const { return value_; }

    // Shared by every accumulator, fixed at compile time.
    static constexpr std::array<std::uint16_t, 256> table = crc16_detail::makeTable();

private:
    std::uint16_t value_;
};

// Start value of the check value of every frame.
constexpr unsigned short kFrameCrcInitial = 0xE4E4;
