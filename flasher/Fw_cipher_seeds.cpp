/*
 * Supplies the two cipher seeds, from the settings or the built-in defaults, and turns them into
 * the key and IV texts. foldIv separately reduces a text to eight bytes.
 */
#include "flasher/Fw_cipher_seeds.h"

#include "flasher/Fl_protocol_settings.h"

namespace pyrelle {

namespace {

// Placeholders: the real seeds are supplied through the settings.
constexpr char kDefaultKeySeed[] = "PyrelleFwKeySeed1";
constexpr char kDefaultIvSeed[] = "PyrelleFwIvSeed01";
// sizeof counts the terminating null, hence the minus one.
static_assert(sizeof kDefaultKeySeed - 1 == sCipherSeeds::kLength);
static_assert(sizeof kDefaultIvSeed - 1 == sCipherSeeds::kLength);

std::string seedFromSettings(const cIniFile& settings, const char* key, const std::string& fallback) {
    const std::vector<std::uint8_t> bytes = readProtocolBytes(
        settings, key, std::vector<std::uint8_t>(fallback.begin(), fallback.end()));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

sCipherSeeds defaultCipherSeeds() { return {kDefaultKeySeed, kDefaultIvSeed}; }

sCipherSeeds readCipherSeeds(const cIniFile& settings) {
    const sCipherSeeds defaults = defaultCipherSeeds();
    return {seedFromSettings(settings, protocolKeySeedKey, defaults.keySeed),
            seedFromSettings(settings, protocolIvSeedKey, defaults.ivSeed)};
}

std::string deriveSeedText(std::string seed) {
    const std::size_t n = seed.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Works in place, so the second half reads bytes already rewritten: "abc" becomes "cce",
        // not a shifted reversal. A separate output buffer would change the derived key.
        seed[i] = static_cast<char>(static_cast<unsigned char>(seed[n - 1 - i]) + i);
    }
    return seed;
}

sCipherTexts cipherTextsFrom(const sCipherSeeds& seeds) {
    return {deriveSeedText(seeds.keySeed), deriveSeedText(seeds.ivSeed)};
}

std::array<std::uint8_t, 8> foldIv(std::string_view text) {
    std::array<std::uint8_t, 8> iv{};
    // Of 17 bytes, numbers 0, 8 and 16 all land in iv[0].
    for (std::size_t i = 0; i < text.size(); ++i) iv[i % 8] ^= static_cast<std::uint8_t>(text[i]);
    return iv;
}

}  // namespace pyrelle
