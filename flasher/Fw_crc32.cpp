/*
 * Builds the lookup tables once per object, then folds data into a running register. Successive
 * update calls continue the same checksum until reset.
 */
#include "flasher/Fw_crc32.h"

namespace pyrelle {

cCrc32::cCrc32() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        table_[i] = c;
    }
    // slices_[k][i] is the contribution of byte i after k + 1 zero bytes have followed it.
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = table_[i];
        for (int k = 0; k < 7; ++k) {
            c = (c >> 8) ^ table_[c & 0xFFu];
            slices_[k][i] = c;
        }
    }
    reset();
}

void cCrc32::update(std::span<const std::uint8_t> bytes) {
    std::uint32_t r = reg_;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    auto le32 = [](const std::uint8_t* q) {
        return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
               static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
    };
    while (n >= 8) {
        // The 32-bit register overlaps just the first four bytes. The first of the eight has seven
        // bytes after it and uses slices_[6]; the last has none and uses table_.
        const std::uint32_t one = le32(p) ^ r;
        const std::uint32_t two = le32(p + 4);
        r = slices_[6][one & 0xFFu] ^ slices_[5][(one >> 8) & 0xFFu] ^ slices_[4][(one >> 16) & 0xFFu] ^
            slices_[3][one >> 24] ^ slices_[2][two & 0xFFu] ^ slices_[1][(two >> 8) & 0xFFu] ^
            slices_[0][(two >> 16) & 0xFFu] ^ table_[two >> 24];
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p) r = (r >> 8) ^ table_[(*p ^ r) & 0xFFu];
    reg_ = r;
}

}  // namespace pyrelle
