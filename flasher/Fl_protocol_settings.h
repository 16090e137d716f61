#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class cIniFile;

// The constants that the controllers' protocols and the firmware files
// depend on (see docs/PYRELLE-CONSTANTS.md) have compiled-in defaults; a
// section Protocol in Pyrelle's settings file may give other values, read at
// start and never written, so real values can be supplied without a new
// build.
namespace pyrelle {

inline constexpr const char* protocolSection = "Protocol";
inline constexpr const char* protocolKeySeedKey = "KeySeed";
inline constexpr const char* protocolIvSeedKey = "IvSeed";

// Bytes written as pairs of hexadecimal digits, blanks allowed between the
// pairs ("41 42 43" or "414243"); nothing for any other text.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text);

// The bytes of a Protocol key when it holds exactly as many as the default
// has; the default otherwise.
std::vector<std::uint8_t> readProtocolBytes(const cIniFile& settings, const std::string& key,
                                            const std::vector<std::uint8_t>& defaultBytes);

}  // namespace pyrelle
