#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Makes firmware files for tests, apart from the program's reader: its own
// bitwise CRC, its own key and IV rule and padding; only the block cipher
// itself is the shared component.
struct sFirmwareRecipe {
    std::uint8_t format = 2;
    std::uint8_t controllerType = 4;
    std::array<std::uint8_t, 26> freeBytes{};   // header bytes 2..27
    std::string text;                           // the plaintext before padding
    // The plaintext exactly as enciphered, padding included (whole blocks):
    // for files with broken padding.
    std::optional<std::vector<std::uint8_t>> paddedText;
    std::optional<std::uint32_t> checksum;      // another header checksum than the right one
    std::string keySeed;
    std::string ivSeed;
};

// CRC-32/JAMCRC computed bit by bit.
std::uint32_t jamCrcBitwise(const std::vector<std::uint8_t>& bytes);
// The seed rule: for i = 0..n-1, s[i] = s[n-1-i] + i in place.
std::string derivedSeedText(std::string seed);
// PKCS #5 padding to whole 8-byte blocks (a whole block when aligned).
std::vector<std::uint8_t> padded(const std::string& text);

std::vector<std::uint8_t> buildFirmwareFile(const sFirmwareRecipe& recipe);
// Enciphers whole blocks in CBC with the seeds' key and IV.
std::vector<std::uint8_t> encipherBody(const std::vector<std::uint8_t>& paddedPlain, const std::string& keySeed,
                                       const std::string& ivSeed);

// Writes bytes to a file, replacing it.
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
