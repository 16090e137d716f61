/*
 * Checks how a 17-byte seed becomes the cipher's key text and its eight-byte IV, and where the
 * seeds come from. A seed is first turned into a derived text of the same length, and the IV is
 * that text folded to eight bytes. The results are compared with fixed numbers and with a second
 * implementation in the test file builder. The last test follows seeds from the protocol section
 * of an ini file, where a value that does not decode to 17 bytes leaves the default in force.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/Blowfish.h"
#include "firmware_file_builder.h"
#include "flasher/Fl_protocol_settings.h"
#include "flasher/Fw_cipher_seeds.h"
#include "platform/base/Msw_ini_file.h"

using namespace pyrelle;

namespace {

// The loop variable is unsigned, so bytes above 0x7F give an index from 0 to 15 instead of a
// negative one.
std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(CipherSeeds, TheSeedRuleTakesBytesAlreadyReplaced) {
    // The expected text fits byte i = byte (16 - i) + i, worked in place. Byte 1 is 'P' + 1 = 'Q',
    // but byte 9 reads byte 7 after it was replaced, so it is 'Q' + 9 = 'Z' and not 'H' + 9.
    const std::string text = deriveSeedText("ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(text, "QQQQQQQQQZ[\\]^_`a");
    const auto iv = foldIv(text);
    // Each value is the XOR of the text bytes eight apart: 0x51 ^ 0x5A = 0x0B for the second. The
    // first takes three bytes, as 17 is one more than two rounds of eight: 0x51 ^ 0x51 ^ 0x61 =
    // 0x61.
    const std::array<std::uint8_t, 8> expected{0x61, 0x0B, 0x0A, 0x0D, 0x0C, 0x0F, 0x0E, 0x31};
    EXPECT_EQ(iv, expected);
    // The builder of the test files follows the rule on its own.
    EXPECT_EQ(derivedSeedText("ABCDEFGHIJKLMNOPQ"), text);
}

TEST(CipherSeeds, SumsWrapAtByteSize) {
    const std::string seed(17, '\xFF');
    const std::string text = deriveSeedText(seed);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x00);   // 0xFF + 1
    // Compares all 17 bytes, the zero at index 1 included, because std::string does not stop at
    // it.
    EXPECT_EQ(text, derivedSeedText(seed));
}

// The compiled-in seeds decide which files the program reads: a change
// must be deliberate (and the table in the documentation follow it).
TEST(CipherSeeds, DefaultSeedsAreFixed) {
    const sCipherSeeds seeds = defaultCipherSeeds();
    EXPECT_EQ(seeds.keySeed, "PyrelleFwKeySeed1");
    EXPECT_EQ(seeds.ivSeed, "PyrelleFwIvSeed01");
    const auto iv = foldIv(cipherTextsFrom(seeds).ivText);
    EXPECT_EQ(hexOf(std::string(iv.begin(), iv.end())), "0F68E00B1C2D0810");
    EXPECT_EQ(cipherTextsFrom(seeds).keyText, derivedSeedText(seeds.keySeed));
}

TEST(CipherSeeds, ProtocolSectionOverridesOnlyWithSeventeenHexBytes) {
    const sCipherSeeds defaults = defaultCipherSeeds();
    const std::string abc = "ABCDEFGHIJKLMNOPQ";
    const struct {
        const char* name;
        std::string keySeedValue;   // empty: no key
        std::string expectedKeySeed;
    } cases[] = {
        {"absent", "", defaults.keySeed},
        {"packed hex", hexOf(abc), abc},
        {"spaced lower-case hex", "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51", abc},
        {"sixteen bytes", hexOf(abc.substr(0, 16)), defaults.keySeed},
        {"eighteen bytes", hexOf(abc + "R"), defaults.keySeed},
        {"odd digits", hexOf(abc) + "4", defaults.keySeed},
        {"not hex", std::string(34, 'g'), defaults.keySeed},
    };
    // Every row sets the key seed alone, so the IV seed must stay at its default: the two are
    // overridden separately. The row of 34 letters has the right length and fails only for its
    // digits.
    for (const auto& c : cases) {
        cIniFile ini("");
        if (!c.keySeedValue.empty()) ini.writeString(protocolSection, protocolKeySeedKey, c.keySeedValue);
        const sCipherSeeds seeds = readCipherSeeds(ini);
        EXPECT_EQ(seeds.keySeed, c.expectedKeySeed) << c.name;
        EXPECT_EQ(seeds.ivSeed, defaults.ivSeed) << c.name;
    }
    cIniFile ini("");
    ini.writeString(protocolSection, protocolIvSeedKey, hexOf(abc));
    EXPECT_EQ(readCipherSeeds(ini).ivSeed, abc);
    EXPECT_EQ(readCipherSeeds(ini).keySeed, defaults.keySeed);
}
