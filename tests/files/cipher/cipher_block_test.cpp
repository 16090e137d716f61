// The block cipher, its key schedule, the IV and the four block modes.
#include <gtest/gtest.h>

#include <array>

#include "cipher_test_util.h"
#include "files/Blowfish.h"

using namespace cipher_test;

namespace {

// Enciphers one block and gives it back as hex. The text has to hold 16 hex digits, since the
// fixed span takes 8 bytes without checking the length. In a chained mode each call also moves the
// chain on; in ECB it leaves nothing behind.
std::string encipherBlockHex(TBlowfish& cipher, std::string_view plainHex) {
    const auto plain = fromHex(plainHex);
    std::array<unsigned char, 8> out{};
    cipher.EncBlock(std::span<const unsigned char, 8>(plain.data(), 8), out);
    return toHex(out.data(), out.size());
}

// The counterpart of encipherBlockHex, with the same need for 16 digits.
std::string decipherBlockHex(TBlowfish& cipher, std::string_view cipherHex) {
    const auto in = fromHex(cipherHex);
    std::array<unsigned char, 8> out{};
    cipher.DecBlock(std::span<const unsigned char, 8>(in.data(), 8), out);
    return toHex(out.data(), out.size());
}

// The three values are hex text and are compared as text, so their upper case has to match what
// toHex writes.
struct sVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

}  // namespace

// Each vector gets a new cipher object and is run in both directions. Both directions are checked
// against the table, so two errors that cancel each other out would still show.
TEST(CipherBlock, PublishedEcbVectorsBothWays) {
    const sVector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    for (const sVector& v : vectors) {
        SCOPED_TRACE(v.key);
        TBlowfish cipher;
        cipher.InitialiseByte(fromHex(v.key));
        EXPECT_EQ(encipherBlockHex(cipher, v.plain), v.cipher);
        EXPECT_EQ(decipherBlockHex(cipher, v.cipher), v.plain);
    }
}

// One 24-byte key serves all the cases: the length argument makes the cipher take just its first
// bytes, so length 1 uses F0 alone and length 24 the whole key.
TEST(CipherBlock, PublishedKeyLengthVectors) {
    const auto longKey = fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const struct {
        std::size_t length;
        const char* cipher;
    } cases[] = {
        {1, "F9AD597C49DB005E"},  {2, "E91D21C1D961A6D6"},  {3, "E9C2B70A1BC65CF3"},  {4, "BE1E639408640F05"},
        {8, "E87A244E2CC85E82"},  {16, "93142887EE3BE15C"}, {24, "05044B62FA52D080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TBlowfish cipher;
        cipher.InitialiseByte(longKey, c.length);
        EXPECT_EQ(encipherBlockHex(cipher, "FEDCBA9876543210"), c.cipher);
    }
}

// The key schedule starts the key again when its bytes run out, so a key and the same key written
// twice are equal. The longest case, 28 bytes, doubles to 56, the upper limit.
TEST(CipherBlock, KeyBytesAreUsedCyclically) {
    for (const std::size_t n : {1u, 5u, 13u, 28u}) {
        SCOPED_TRACE(n);
        std::string key;
        for (std::size_t i = 0; i < n; ++i) key += static_cast<char>(0x31 + 7 * i);
        TBlowfish once;
        TBlowfish twice;
        once.InitialiseString(key);
        twice.InitialiseString(key + key);
        EXPECT_EQ(encipherBlockHex(once, "0123456789ABCDEF"), encipherBlockHex(twice, "0123456789ABCDEF"));
    }
}

// The refused lengths are 0, 57 and a length beyond the array given; 1 and 56 are the limits still
// accepted. The block enciphered at the start serves to tell which key is in force.
TEST(CipherBlock, KeyLengthLimits) {
    const char* const lengthError = "Blowfish: Key must be between 1 and 56 bytes";
    TBlowfish cipher;
    cipher.InitialiseString("WOMBATFIDDLE");
    const std::string before = encipherBlockHex(cipher, "0000000000000000");
    // A refused key leaves the earlier one in force.
    EXPECT_EQ(messageOf<EKeyError>([&] { cipher.InitialiseString(""); }), lengthError);
    EXPECT_EQ(messageOf<EKeyError>([&] { cipher.InitialiseString(std::string(57, 'k')); }), lengthError);
    const unsigned char shortArray[4] = {1, 2, 3, 4};
    // 5 would be a valid key length, but the array holds 4 bytes, so the length is also checked
    // against the data.
    EXPECT_NE(messageOf<EKeyError>([&] { cipher.InitialiseByte(shortArray, 5); }), "");
    EXPECT_TRUE(cipher.KeySet());
    EXPECT_EQ(encipherBlockHex(cipher, "0000000000000000"), before);

    EXPECT_NO_THROW(cipher.InitialiseString("k"));
    EXPECT_NO_THROW(cipher.InitialiseString(std::string(56, 'k')));
    // An accepted key, unlike a refused one, replaces the earlier key at once.
    EXPECT_NE(encipherBlockHex(cipher, "0000000000000000"), before);
}

// The key is checked before the IV: after Burn() both are missing and the message names the key.
// ECB asks for no IV, while CBC refuses the block until one is loaded.
TEST(CipherBlock, MissingKeyOrIvIsRefusedBeforeAnyBlock) {
    unsigned char block[8] = {};
    TBlowfish fresh;
    EXPECT_EQ(fresh.GetCipherMode(), TCipherMode::ECB);
    EXPECT_EQ(fresh.GetStringMode(), TStringMode::smEncode);
    EXPECT_EQ(TBlowfish::GetVersion(), "Blowfish 1.15");
    EXPECT_EQ(messageOf<EKeyError>([&] { fresh.EncBlock(block, block); }), "Blowfish: Key not set");

    TBlowfish chained(TCipherMode::CBC);
    chained.InitialiseString("WOMBATFIDDLE");
    EXPECT_EQ(messageOf<EKeyError>([&] { chained.DecBlock(block, block); }), "Blowfish: IV not set");
    chained.LoadIVString("");
    EXPECT_NO_THROW(chained.EncBlock(block, block));

    // After Burn the old IV bytes do not count: a new key needs a new IV.
    chained.Burn();
    EXPECT_FALSE(chained.KeySet());
    EXPECT_FALSE(chained.IVSet());
    EXPECT_EQ(messageOf<EKeyError>([&] { chained.EncBlock(block, block); }), "Blowfish: Key not set");
    chained.InitialiseString("WOMBATFIDDLE");
    EXPECT_EQ(messageOf<EKeyError>([&] { chained.EncBlock(block, block); }), "Blowfish: IV not set");
}

// The IV text is XORed onto eight zero bytes, going round again after the eighth. In
// "PUMPERNICKELS" the ninth letter C meets P: 0x50 ^ 0x43 = 0x13. Letters six to eight have no
// partner and stay 52 4E 49. Two equal halves cancel out to zero.
TEST(CipherBlock, IvLoadingFoldsOntoEightBytes) {
    const struct {
        std::string iv;
        const char* chain;
    } cases[] = {
        {"", "0000000000000000"},
        {"ABC", "4142430000000000"},
        {"PUMPERNICKELS", "131E081C16524E49"},
        {"abcdefghabcdefgh", "0000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iv);
        TBlowfish cipher(TCipherMode::CBC);
        cipher.InitialiseString("key");
        cipher.LoadIVString(c.iv);
        EXPECT_TRUE(cipher.IVSet());
        std::string mac;
        // Before any block is processed the chain register still holds the IV, so the MAC call
        // makes it readable.
        cipher.CBCMACString(mac);
        EXPECT_EQ(mac, c.chain);
    }
}

TEST(CipherBlock, EcbIgnoresTheIv) {
    TBlowfish plain;
    TBlowfish withIv;
    plain.InitialiseString("WOMBATFIDDLE");
    withIv.InitialiseString("WOMBATFIDDLE");
    withIv.LoadIVString("PUMPERNICKELS");
    // Two ciphers with the same key, one of them with an IV, must agree in ECB.
    EXPECT_EQ(encipherBlockHex(plain, "0011223344556677"), encipherBlockHex(withIv, "0011223344556677"));
    // Each block stands alone.
    EXPECT_EQ(encipherBlockHex(withIv, "0011223344556677"), encipherBlockHex(withIv, "0011223344556677"));
}

// The register is carried between calls, so two EncBlock calls equal one EncBuffer call over 16
// bytes in each chained mode. Both ciphers start from the same key and IV, or the outputs could
// not be compared.
TEST(CipherBlock, ChainedModesGiveTheSameOutputBlockByBlockAndAsOneBuffer) {
    const auto data = fromHex("00112233445566778899AABBCCDDEEFF");
    for (const TCipherMode mode : {TCipherMode::CBC, TCipherMode::CFB, TCipherMode::OFB}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TBlowfish byBlock(mode);
        TBlowfish byBuffer(mode);
        for (TBlowfish* c : {&byBlock, &byBuffer}) {
            c->InitialiseString("chain key");
            c->LoadIVString("12345678");
        }
        std::array<unsigned char, 16> blocks{};
        byBlock.EncBlock(std::span<const unsigned char, 8>(data.data(), 8), std::span<unsigned char, 8>(blocks.data(), 8));
        byBlock.EncBlock(std::span<const unsigned char, 8>(data.data() + 8, 8),
                         std::span<unsigned char, 8>(blocks.data() + 8, 8));
        // EncBuffer and DecBuffer work in place on WorkBuffer, so the data is put there first and
        // the result is read from there.
        std::copy(data.begin(), data.end(), byBuffer.WorkBuffer().begin());
        byBuffer.EncBuffer(16);
        EXPECT_EQ(toHex(blocks.data(), 16), toHex(byBuffer.WorkBuffer().data(), 16));

        // And back, continuing a fresh chain from the same IV.
        byBuffer.LoadIVString("12345678");
        byBuffer.DecBuffer(16);
        EXPECT_EQ(toHex(byBuffer.WorkBuffer().data(), 16), toHex(data));
    }
}

// Ending a stream does not reset the register, so equal texts give different results one after the
// other. Whoever deciphers has to take the streams in the same order or load the matching IV.
TEST(CipherBlock, TheChainCarriesOverFromOneStreamToTheNext) {
    TBlowfish cipher(TCipherMode::CBC);
    cipher.InitialiseString("chain key");
    cipher.LoadIVString("12345678");
    const auto data = bytesOf("same text");
    const auto first = cipher.EncBytes(data);
    const auto second = cipher.EncBytes(data);
    EXPECT_NE(toHex(first), toHex(second));
    // The second stream's first block is chained on the first stream's last.
    TBlowfish fresh(TCipherMode::CBC);
    fresh.InitialiseString("chain key");
    // In CBC the register after a stream is its last enciphered block. The 9 bytes of text fill
    // 16, so this is bytes 8 to 15, and loading them as the IV puts the new cipher at the same
    // point.
    fresh.LoadIVByte(std::span<const unsigned char>(first.data() + first.size() - 8, 8));
    EXPECT_EQ(toHex(fresh.EncBytes(data)), toHex(second));

    // A new key keeps the register; a new IV restarts it.
    cipher.InitialiseString("chain key");
    cipher.LoadIVString("12345678");
    EXPECT_EQ(toHex(cipher.EncBytes(data)), toHex(first));
}
