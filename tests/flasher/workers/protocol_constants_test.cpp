/*
 * Checks the bootloader constants and the byte and address transforms that use them. The tests pin
 * known results, then prove properties that any chosen set of defaults must keep, and last
 * override single constants through an ini section. Each test builds its own constants and passes
 * them to the transforms, so no state is shared.
 */
#include <set>

#include <gtest/gtest.h>

#include "flasher/workers/Mt_worker_pemra.h"
#include "flasher/workers/Wk_protocol_constants.h"
#include "platform/base/Msw_ini_file.h"

using namespace pyrelle;

// Pins the compiled placeholders: a change of them is deliberate and
// docs/PYRELLE-CONSTANTS.md follows it.
TEST(BootloaderConstants, FixedVectors) {
    const sBootloaderConstants c = defaultBootloaderConstants();
    // Entry i is the expected result for input i, so the order of the table matters.
    const std::uint8_t scrambled[] = {0x9E, 0xEE, 0xFE, 0xCE, 0x5F, 0xAE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pemraScramble(c, static_cast<std::uint8_t>(i)), scrambled[i]) << i;
    const std::uint8_t transformed[] = {0x96, 0x16, 0x95, 0x15, 0x98, 0x18, 0x97};
    for (int v = 0; v <= 6; ++v) EXPECT_EQ(tarvoByte(c, static_cast<std::uint8_t>(v)), transformed[v]) << v;
    EXPECT_EQ(tarvoAddress(c, 0xFEFE), (std::array<std::uint8_t, 2>{0xCD, 0xA8}));
    EXPECT_EQ(tarvoAddress(c, 0x0030), (std::array<std::uint8_t, 2>{0xD4, 0xCD}));
}

TEST(BootloaderConstants, PlaceholdersShowAMissingOrReversedTransform) {
    const sBootloaderConstants c = defaultBootloaderConstants();
    // The round trip over all 256 values proves that no two bytes scramble to the same one. It
    // would also pass with both directions swapped, which is why the inequality checks follow.
    for (int b = 0; b < 256; ++b) {
        const auto x = static_cast<std::uint8_t>(b);
        EXPECT_EQ(pemraDescramble(c, pemraScramble(c, x)), x);
    }
    const std::uint8_t S = c.pemraSync;
    EXPECT_NE(pemraScramble(c, S), S);
    for (std::uint8_t x : {S, std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(pemraIdentify),
                           std::uint8_t(pemraErase), std::uint8_t(pemraWrite), std::uint8_t(pemraRead),
                           std::uint8_t(pemraRun)}) {
        EXPECT_NE(pemraScramble(c, x), pemraDescramble(c, x)) << int(x);
    }
    // The sync byte must differ from these values in plain form, or one of them could be taken for
    // it.
    for (std::uint8_t x : {std::uint8_t(pemraIdentify), std::uint8_t(pemraErase), std::uint8_t(pemraWrite),
                           std::uint8_t(pemraRead), std::uint8_t(pemraRun), std::uint8_t(0xCC), std::uint8_t(0x00),
                           std::uint8_t(0xFF)}) {
        EXPECT_NE(S, x);
    }
    for (int v = 0; v <= 6; ++v) EXPECT_NE(tarvoByte(c, static_cast<std::uint8_t>(v)), v);
    for (std::uint8_t b : c.tarvoWakeUp) {
        EXPECT_NE(b, 0xE0);
        EXPECT_NE(b, 0xE1);
        EXPECT_NE(b, 0x00);
    }
    // The address transform is a bijection over 16 bits.
    std::set<int> seen;
    for (int a = 0; a < 0x10000; ++a) {
        const auto t = tarvoAddress(c, static_cast<std::uint16_t>(a));
        // Joins both result bytes into one number. 65536 inputs giving 65536 different numbers
        // leave no room for a collision.
        seen.insert(t[0] << 8 | t[1]);
    }
    EXPECT_EQ(seen.size(), 0x10000u);
}

TEST(BootloaderConstants, TheProtocolSectionOverridesKeysOfTheRightLength) {
    cIniFile ini("");
    ini.writeString("Protocol", protocolPemraSyncKey, "A7");
    ini.writeString("Protocol", protocolPemraScramblerKey, "01 02");   // too short: kept
    ini.writeString("Protocol", protocolTarvoByteKey, "11 22");
    ini.writeString("Protocol", protocolTarvoWakeUpKey, "010203040506");
    // A value of the wrong length is ignored as a whole: the two scrambler bytes change nothing,
    // and pemraK1 stays 0x3C instead of becoming 0x01. Hex pairs are read with or without spaces.
    const sBootloaderConstants c = readBootloaderConstants(ini);
    EXPECT_EQ(c.pemraSync, 0xA7);
    EXPECT_EQ(c.pemraK1, 0x3C);
    EXPECT_EQ(c.tarvoByteXor, 0x11);
    EXPECT_EQ(c.tarvoByteAdd, 0x22);
    EXPECT_EQ(c.tarvoWakeUp, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(c.tarvoPasswordFiller, (std::array<std::uint8_t, 8>{}));
}
