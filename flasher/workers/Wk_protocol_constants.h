#pragma once

#include <array>
#include <cstdint>
#include <string>

class cIniFile;

// The byte values that the bootloaders of the controllers share with the
// workers. The compiled values are PLACEHOLDERS (the real ones are not at
// hand); they are chosen so that a missing, reversed or misapplied transform
// shows in the tests. The section Protocol of Pyrelle's settings file may
// give the real ones (docs/PYRELLE-CONSTANTS.md). The project's emulators use
// the same table.
namespace pyrelle {

struct sBootloaderConstants {
    // Pemra: the sync value, also the acknowledgement.
    std::uint8_t pemraSync = 0x5A;
    // Pemra scrambler, to send: XOR k1, + k2, swap nibbles, XOR k3.
    std::uint8_t pemraK1 = 0x3C, pemraK2 = 0x77, pemraK3 = 0xA5;
    // Tarvo address transform: high byte XOR then ADD, low byte XOR then ADD.
    std::uint8_t tarvoAddressXorHigh = 0xC3, tarvoAddressAddHigh = 0x11;
    std::uint8_t tarvoAddressXorLow = 0x5E, tarvoAddressAddLow = 0x87;
    // Tarvo byte transform: rotate right, XOR, ADD.
    std::uint8_t tarvoByteXor = 0x69, tarvoByteAdd = 0x2D;
    std::array<std::uint8_t, 6> tarvoWakeUp{0x55, 0xA3, 0x5C, 0x3A, 0xC5, 0x96};
    std::array<std::uint8_t, 8> tarvoPasswordFiller{};
};

// Keys of the section Protocol.
inline constexpr const char* protocolPemraSyncKey = "PemraSync";
inline constexpr const char* protocolPemraScramblerKey = "PemraScrambler";      // 3 bytes: K1 K2 K3
inline constexpr const char* protocolTarvoAddressKey = "TarvoAddressTransform"; // 4 bytes
inline constexpr const char* protocolTarvoByteKey = "TarvoByteTransform";       // 2 bytes
inline constexpr const char* protocolTarvoWakeUpKey = "TarvoWakeUp";            // 6 bytes
inline constexpr const char* protocolTarvoFillerKey = "TarvoPasswordFiller";    // 8 bytes

sBootloaderConstants defaultBootloaderConstants();
// The compiled values, each replaced by a key of the section Protocol that
// holds exactly its number of bytes.
sBootloaderConstants readBootloaderConstants(const cIniFile& settings);
// The same from Pyrelle's settings file (compiled values when it cannot be read).
sBootloaderConstants bootloaderConstantsFromSettingsFile(const std::string& path);

// Pemra's byte scrambler and its inverse.
std::uint8_t pemraScramble(const sBootloaderConstants& c, std::uint8_t b);
std::uint8_t pemraDescramble(const sBootloaderConstants& c, std::uint8_t b);

// Tarvo's link transforms; neither is ever reversed by the worker.
std::uint8_t tarvoByte(const sBootloaderConstants& c, std::uint8_t b);
std::array<std::uint8_t, 2> tarvoAddress(const sBootloaderConstants& c, std::uint16_t address);

}  // namespace pyrelle
