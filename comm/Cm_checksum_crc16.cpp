/*
 * Folds bytes into the running value one by one, so splitting a frame into blocks does not change
 * the result.
 */
#include "comm/Cm_checksum_crc16.h"

static_assert(cCrc16::table[0] == 0x0000 && cCrc16::table[1] == 0x1021 && cCrc16::table[2] == 0x2042 &&
              cCrc16::table[255] == 0x1EF0);

void cCrc16::update(const unsigned char& b) {
    // From value 0, byte 0x01 picks entry 0x1021, and its complement 0xEFDE becomes the value.
    const unsigned i = ((value_ >> 8) ^ b) & 0xFF;
    value_ = static_cast<std::uint16_t>(((value_ << 8) ^ static_cast<std::uint16_t>(~table[i])) & 0xFFFF);
}

void cCrc16::updateBlock(const unsigned char* data, const unsigned& length) {
    if (!data) return;
    for (unsigned i = 0; i < length; ++i) update(data[i]);
}
