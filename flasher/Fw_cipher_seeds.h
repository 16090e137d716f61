#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class cIniFile;

namespace pyrelle {

// The two seeds from which every reading of a firmware file builds the
// cipher's key and IV. They hide the key in the program rather than keep it
// secret. Files for the system are made with the same values; the compiled
// ones are placeholders (see docs/PYRELLE-CONSTANTS.md) that the settings'
// Protocol section overrides.
struct sCipherSeeds {
    static constexpr std::size_t kLength = 17;

    std::string keySeed;
    std::string ivSeed;
};

sCipherSeeds defaultCipherSeeds();

// The seeds from the Protocol section (KeySeed, IvSeed: 17 bytes in hex
// each); a key that is missing or not 17 bytes of hex keeps its default.
sCipherSeeds readCipherSeeds(const cIniFile& settings);

// The rule that turns a seed into its text: for i = 0 .. n-1 in order, the
// byte at n-1-i (as it stands then) plus i, modulo 256, goes to i.
std::string deriveSeedText(std::string seed);

struct sCipherTexts {
    std::string keyText;   // the Blowfish key (17 bytes)
    std::string ivText;    // folded into the 8-byte IV by the cipher
};
sCipherTexts cipherTextsFrom(const sCipherSeeds& seeds);

// The cipher's folding of a text into the IV: byte i XORed into i mod 8.
std::array<std::uint8_t, 8> foldIv(std::string_view text);

}  // namespace pyrelle
