/*
 * Builds the table of protocol bytes from the compiled values and the settings, and computes the
 * Pemra and Tarvo transforms from it. The transforms keep no state, so their result depends only
 * on the table and the input, and both ends of a link need the same table. Sums are cut to one
 * byte and wrap at 256.
 */
#include "flasher/workers/Wk_protocol_constants.h"

#include <algorithm>
#include <vector>

#include "flasher/Fl_protocol_settings.h"
#include "platform/base/Msw_ini_file.h"

namespace pyrelle {

namespace {

std::uint8_t swapNibbles(std::uint8_t b) { return static_cast<std::uint8_t>((b << 4) | (b >> 4)); }

// The order of targets is the order of the bytes in the key. The present values go in as defaults,
// and the loop needs at least N bytes back.
template <std::size_t N>
void overrideBytes(const cIniFile& settings, const char* key, std::array<std::uint8_t*, N> targets) {
    std::vector<std::uint8_t> defaults;
    for (std::uint8_t* t : targets) defaults.push_back(*t);
    const std::vector<std::uint8_t> bytes = readProtocolBytes(settings, key, defaults);
    for (std::size_t i = 0; i < N; ++i) *targets[i] = bytes[i];
}

template <std::size_t N>
void overrideArray(const cIniFile& settings, const char* key, std::array<std::uint8_t, N>& target) {
    const std::vector<std::uint8_t> bytes =
        readProtocolBytes(settings, key, std::vector<std::uint8_t>(target.begin(), target.end()));
    // The copy runs to the end of bytes, so there must be no more than N of them.
    std::copy(bytes.begin(), bytes.end(), target.begin());
}

}  // namespace

sBootloaderConstants defaultBootloaderConstants() { return {}; }

sBootloaderConstants readBootloaderConstants(const cIniFile& settings) {
    sBootloaderConstants c;
    overrideBytes<1>(settings, protocolPemraSyncKey, {&c.pemraSync});
    overrideBytes<3>(settings, protocolPemraScramblerKey, {&c.pemraK1, &c.pemraK2, &c.pemraK3});
    overrideBytes<4>(settings, protocolTarvoAddressKey,
                     {&c.tarvoAddressXorHigh, &c.tarvoAddressAddHigh, &c.tarvoAddressXorLow, &c.tarvoAddressAddLow});
    overrideBytes<2>(settings, protocolTarvoByteKey, {&c.tarvoByteXor, &c.tarvoByteAdd});
    overrideArray(settings, protocolTarvoWakeUpKey, c.tarvoWakeUp);
    overrideArray(settings, protocolTarvoFillerKey, c.tarvoPasswordFiller);
    return c;
}

sBootloaderConstants bootloaderConstantsFromSettingsFile(const std::string& path) {
    cIniFile ini(path);
    return readBootloaderConstants(ini);
}

// With the compiled values 0x00 becomes 0x3C, 0xB3, 0x3B and finally 0x9E.
std::uint8_t pemraScramble(const sBootloaderConstants& c, std::uint8_t b) {
    b ^= c.pemraK1;
    b = static_cast<std::uint8_t>(b + c.pemraK2);
    b = swapNibbles(b);
    return static_cast<std::uint8_t>(b ^ c.pemraK3);
}

// Undoes the steps of pemraScramble in reverse order, subtracting where it added: 0x9E goes back
// through 0x3B, 0xB3 and 0x3C to 0x00.
std::uint8_t pemraDescramble(const sBootloaderConstants& c, std::uint8_t b) {
    b ^= c.pemraK3;
    b = swapNibbles(b);
    b = static_cast<std::uint8_t>(b - c.pemraK2);
    return static_cast<std::uint8_t>(b ^ c.pemraK1);
}

// With the compiled values 0x01 rotates to 0x80, the XOR gives 0xE9, and the addition wraps to
// 0x16.
std::uint8_t tarvoByte(const sBootloaderConstants& c, std::uint8_t b) {
    b = static_cast<std::uint8_t>((b >> 1) | (b << 7));
    b ^= c.tarvoByteXor;
    return static_cast<std::uint8_t>(b + c.tarvoByteAdd);
}

// With the compiled values 0x0100 shifts to 0x00 and 0x80, then ends as 0xD4 and 0x65, high byte
// first.
std::array<std::uint8_t, 2> tarvoAddress(const sBootloaderConstants& c, std::uint16_t address) {
    const std::uint8_t high = static_cast<std::uint8_t>(address >> 8);
    const std::uint8_t low = static_cast<std::uint8_t>(address);
    // Each byte shifts right by one and takes the other's lowest bit on top.
    std::uint8_t h = static_cast<std::uint8_t>((high >> 1) | ((low & 1) << 7));
    std::uint8_t l = static_cast<std::uint8_t>((low >> 1) | ((high & 1) << 7));
    h = static_cast<std::uint8_t>((h ^ c.tarvoAddressXorHigh) + c.tarvoAddressAddHigh);
    l = static_cast<std::uint8_t>((l ^ c.tarvoAddressXorLow) + c.tarvoAddressAddLow);
    return {h, l};
}

}  // namespace pyrelle
