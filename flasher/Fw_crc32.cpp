#include "flasher/Fw_crc32.h"

namespace pyrelle {

cCrc32::cCrc32() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        table_[i] = c;
    }
    reset();
}

void cCrc32::update(std::span<const std::uint8_t> bytes) {
    std::uint32_t r = reg_;
    for (const std::uint8_t b : bytes) r = (r >> 8) ^ table_[(b ^ r) & 0xFFu];
    reg_ = r;
}

}  // namespace pyrelle
