// Buffers, streams, files, strings, the text form and the CBC-MAC.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cipher_test_util.h"
#include "files/Blowfish.h"

using namespace cipher_test;

namespace {

// The key is 16 bytes and the IV 8. The IV is also compared as text with the result of
// CBCMACString, so it has to stay in upper case.
const char* const kVectorKey = "0123456789ABCDEFF0E1D2C3B4A59687";
const char* const kVectorIv = "FEDCBA9876543210";
// "7654321 Now is the time for " and its terminating zero.
const std::string kVectorData = std::string("7654321 Now is the time for ") + '\0';

// Loading the IV also restarts the chain, so calling this again puts a cipher back at the start.
// It suits ECB as well, which ignores the IV.
void keyVector(TBlowfish& cipher) {
    cipher.InitialiseByte(fromHex(kVectorKey));
    cipher.LoadIVByte(fromHex(kVectorIv));
}

// Gives a repeatable byte sequence in which neighbours differ; it repeats after 256 bytes because
// 31 is odd.
std::vector<unsigned char> pattern(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    return bytes;
}

// Used mostly with ciphers in the default ECB mode, where the same input gives the same output on
// each call. That lets a test encipher again with the same object to get its expected bytes.
void keyFormat(TBlowfish& cipher) {
    cipher.InitialiseString("WOMBATFIDDLE");
    cipher.LoadIVString("PUMPERNICKELS");
}

// Enciphers chosen plain blocks as they stand, so a test can build any
// deciphered ending.
std::vector<unsigned char> rawBlocks(TBlowfish& cipher, const std::vector<unsigned char>& plain) {
    // The plain bytes must be whole blocks and fit into WorkBuffer. No padding is added here, and
    // the earlier contents of the buffer are overwritten.
    std::copy(plain.begin(), plain.end(), cipher.WorkBuffer().begin());
    cipher.EncBuffer(plain.size());
    return {cipher.WorkBuffer().begin(), cipher.WorkBuffer().begin() + static_cast<long>(plain.size())};
}

// Makes a folder with a unique name and removes it with all its contents when the test ends, also
// when a fatal check leaves the test early.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cipher-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer. path_ takes a copy before that string goes out of scope.
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    // Just puts the name together; nothing is created, so a test can also ask for a file that does
    // not exist.
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Replaces an existing file, and the stream closes on return, so the bytes are there for whoever
// opens the file next.
void writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as no bytes, the same as an empty file.
std::vector<unsigned char> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream that claims a size it cannot hold.
class HugeStream : public TStream {
public:
    // 2^31, one more than a signed 32-bit number can hold. Read gives nothing, so the cipher has
    // to refuse on the size alone.
    std::uint64_t Size() const override { return std::uint64_t{1} << 31; }
    std::uint64_t Position() const override { return 0; }
    void Seek(std::uint64_t) override {}
    std::size_t Read(std::span<unsigned char>) override { return 0; }
    void Write(std::span<const unsigned char>) override {}
};

}  // namespace

// Runs the same 29 bytes through the buffer, string and byte calls, so the published values cover
// each of these ways in.
TEST(CipherModes, PublishedChainedVectors) {
    {
        TBlowfish cbc(TCipherMode::CBC);
        keyVector(cbc);
        auto data = bytesOf(kVectorData);
        // Fills the 29 bytes with zeros to four blocks, as EncBuffer adds no padding of its own.
        data.resize(32, 0);
        std::copy(data.begin(), data.end(), cbc.WorkBuffer().begin());
        cbc.EncBuffer(32);
        EXPECT_EQ(toHex(cbc.WorkBuffer().data(), 32),
                  "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    }
    // The first 24 bytes equal the zero-filled result above. The last block differs because
    // EncString and EncBytes fill up with 32 - 29 = 3 bytes of value 3.
    const std::string paddedCbc = "6B77B4D63006DEE605B156E27403979358DEB9E7154616D9749DECBEC05D264B";
    {
        // smNormal returns the enciphered bytes themselves; the default smEncode would return
        // their text form.
        TBlowfish cbc(TCipherMode::CBC, TStringMode::smNormal);
        keyVector(cbc);
        std::string out;
        cbc.EncString(kVectorData, out);
        EXPECT_EQ(toHex(out), paddedCbc);
        std::string mac;
        cbc.CBCMACString(mac);
        // The CBC-MAC is the last enciphered block, here the last 16 digits of paddedCbc.
        EXPECT_EQ(mac, "749DECBEC05D264B");
    }
    {
        TBlowfish cbc(TCipherMode::CBC);
        keyVector(cbc);
        EXPECT_EQ(toHex(cbc.EncBytes(bytesOf(kVectorData))), paddedCbc);
    }
    const struct {
        TCipherMode mode;
        // Only the 29 data bytes are compared, as the last three come from the padding. The first
        // 8 bytes agree in both modes, since both XOR the first block with the enciphered IV; from
        // the second block on they part.
        const char* first29;
    } streamModes[] = {
        {TCipherMode::CFB, "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3"},
        {TCipherMode::OFB, "E73214A2822139CA62B343CC5B65587310DD908D0C241B2263C2CF80DA"},
    };
    for (const auto& c : streamModes) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TBlowfish cipher(c.mode);
        keyVector(cipher);
        const auto out = cipher.EncBytes(bytesOf(kVectorData));
        ASSERT_EQ(out.size(), 32u);
        EXPECT_EQ(toHex(out.data(), 29), c.first29);
    }
    // Every mode deciphers what it enciphered.
    for (const TCipherMode mode : {TCipherMode::ECB, TCipherMode::CBC, TCipherMode::CFB, TCipherMode::OFB}) {
        // Separate objects for the two directions, each starting from the IV; one object would go
        // on from the end of the first chain.
        TBlowfish enc(mode);
        keyVector(enc);
        TBlowfish dec(mode);
        keyVector(dec);
        EXPECT_EQ(dec.DecBytesStrict(enc.EncBytes(bytesOf(kVectorData))), bytesOf(kVectorData));
    }
}

TEST(CipherFormat, HeaderTextAndPaddingBlockUnderTheFormatKey) {
    TBlowfish cipher;
    keyFormat(cipher);
    // 27 bytes are filled with five bytes of value 5 to 32.
    EXPECT_EQ(toHex(cipher.EncBytes(bytesOf("[HEADER]\r\nVersion=1220000\r\n"))),
              "6E7F982C70649B427F29B0872FE39417CF44CF268F02A55E4059B8C8E30DB373");
    // A text of whole blocks ends with this block.
    const auto out = cipher.EncBytes(bytesOf("8 bytes!"));
    ASSERT_EQ(out.size(), 16u);
    // Eight bytes of value 8. In ECB this block comes out the same after any text of whole blocks
    // under this key.
    EXPECT_EQ(toHex(out.data() + 8, 8), "92AB5CE22FEB52F0");
}

TEST(CipherBuffer, LengthsOutsideWholeBlocksOfTheBufferAreRefused) {
    TBlowfish cipher;
    keyFormat(cipher);
    // 0 is refused as well, 4 and 12 are not whole blocks, and 4112 and 100000 are whole blocks
    // but too long. The longest length accepted is 4104: 4096 and one block more.
    for (const std::size_t n : {0u, 4u, 12u, 4112u, 100000u}) {
        SCOPED_TRACE(n);
        EXPECT_NE(messageOf<EInputError>([&] { cipher.EncBuffer(n); }), "");
        EXPECT_NE(messageOf<EInputError>([&] { cipher.DecBuffer(n); }), "");
    }
    for (const std::size_t n : {8u, 4096u, 4104u}) {
        EXPECT_NO_THROW(cipher.EncBuffer(n));
        EXPECT_NO_THROW(cipher.DecBuffer(n));
    }
}

// The output is (n / 8 + 1) * 8 bytes long: 5 gives 8, 8 gives 16 and 4096 gives 4104. Padding is
// added even to whole blocks, so the last byte always tells how much to take off. The sizes lie
// around one and two chunks of 4096.
TEST(CipherStream, LengthsAndRoundTrips) {
    const struct {
        std::size_t in;
        std::size_t out;
    } cases[] = {{1, 8}, {5, 8}, {8, 16}, {4088, 4096}, {4095, 4096}, {4096, 4104}, {4097, 4104}, {8192, 8200}, {10000, 10008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        for (const TCipherMode mode : {TCipherMode::ECB, TCipherMode::CBC}) {
            TBlowfish enc(mode);
            keyVector(enc);
            TBlowfish dec(mode);
            keyVector(dec);
            const auto data = pattern(c.in);
            const auto out = enc.EncBytes(data);
            EXPECT_EQ(out.size(), c.out);
            EXPECT_EQ(dec.DecBytes(out), data);
            // The chunk boundaries do not show: one buffer of whole blocks
            // gives the same bytes.
            if (c.out <= TBlowfish::kWorkBufferSize) {
                TBlowfish whole(mode);
                keyVector(whole);
                auto padded = data;
                // Builds the padding by hand: the number of bytes added, 1 to 8, is also their
                // value.
                padded.resize(c.out, static_cast<unsigned char>(c.out - c.in));
                EXPECT_EQ(rawBlocks(whole, padded), out);
            }
        }
    }
}

// With nothing to encipher the key is not asked for. The output is still set back to its start,
// from 2 to 0, but keeps its contents.
TEST(CipherStream, EmptyInputWritesNothingAndNeedsNoKey) {
    TBlowfish keyless;
    TMemoryStream in;
    TMemoryStream out(bytesOf("old"));
    out.Seek(2);
    EXPECT_NO_THROW(keyless.EncStream(in, out));
    EXPECT_NO_THROW(keyless.DecStream(in, out));
    EXPECT_EQ(out.bytes(), bytesOf("old"));
    EXPECT_EQ(out.Position(), 0u);
    // The strict call wants a padding block at the end, and an empty input has none.
    EXPECT_NE(messageOf<EInputError>([&] { keyless.DecStreamStrict(in, out); }), "");
}

TEST(CipherStream, OutputIsWrittenFromItsStartAndNotTruncated) {
    TBlowfish cipher;
    keyFormat(cipher);
    TMemoryStream in(bytesOf("abc"));
    // The input stands at its end, yet the whole text is enciphered: EncStream goes back to the
    // start of both streams itself.
    in.Seek(3);
    TMemoryStream out(std::vector<unsigned char>(20, 0xEE));
    out.Seek(11);
    cipher.EncStream(in, out);
    ASSERT_EQ(out.bytes().size(), 20u);
    EXPECT_EQ(out.Position(), 8u);
    EXPECT_EQ(std::vector<unsigned char>(out.bytes().begin(), out.bytes().begin() + 8), cipher.EncBytes(bytesOf("abc")));
    // Bytes behind the new output stay as they were. A caller who reuses a longer stream has to go
    // by Position(), here 8, and not by the stream's size.
    EXPECT_EQ(std::vector<unsigned char>(out.bytes().begin() + 8, out.bytes().end()),
              std::vector<unsigned char>(12, 0xEE));
}

TEST(CipherStream, LenientAndStrictPadding) {
    TBlowfish cipher;
    keyFormat(cipher);
    const std::vector<unsigned char> text = bytesOf("ABCDEFGHIJKLMN");
    // Two chosen bytes after the 14 of text make two whole blocks, so the deciphered ending is
    // exactly what the case names.
    auto withEnding = [&](std::vector<unsigned char> ending) {
        auto plain = text;
        plain.insert(plain.end(), ending.begin(), ending.end());
        return rawBlocks(cipher, plain);
    };
    // The lenient call looks at the last byte alone and drops that many bytes, without checking
    // the others: 0 drops none, 8 leaves 8 of 16, and 17 is more than there is and leaves nothing.
    // The strict call wants a count from 1 to 8 with that many equal bytes.
    const struct {
        const char* name;
        std::vector<unsigned char> ending;   // after 14 text bytes
        std::size_t lenientLength;           // what DecStream writes
        bool strictAccepts;
    } cases[] = {
        {"two pad bytes", {2, 2}, 14, true},
        {"zero drops nothing", {9, 0}, 16, false},
        {"above the chunk drops it", {0, 17}, 0, false},
        {"eight within reach", {3, 8}, 8, false},
        {"mismatched pad bytes", {1, 2}, 14, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto enciphered = withEnding(c.ending);
        EXPECT_EQ(cipher.DecBytes(enciphered).size(), c.lenientLength);
        if (c.strictAccepts) {
            EXPECT_EQ(cipher.DecBytesStrict(enciphered), text);
        } else {
            EXPECT_EQ(messageOf<EInputError>([&] { cipher.DecBytesStrict(enciphered); }),
                      "Blowfish: Input not valid - bad padding");
        }
    }
    // A padding block alone at the end of a second chunk yields nothing of it.
    const auto full = cipher.EncBytes(pattern(4096));
    // 4096 bytes of data and a block of padding, which lies alone in the second chunk.
    ASSERT_EQ(full.size(), 4104u);
    EXPECT_EQ(cipher.DecBytes(full), pattern(4096));
    EXPECT_EQ(cipher.DecBytesStrict(full), pattern(4096));
}

TEST(CipherStream, InputsThatAreNoWholeBlocksOrTooLongAreRefused) {
    TBlowfish cipher;
    keyFormat(cipher);
    // 9 bytes become 16, so the cuts leave 15, 13 and 9 bytes, none of them whole blocks.
    const auto good = cipher.EncBytes(bytesOf("some text"));
    for (const std::size_t cut : {1u, 3u, 7u}) {
        std::vector<unsigned char> bad(good.begin(), good.end() - static_cast<long>(cut));
        EXPECT_NE(messageOf<EInputError>([&] { cipher.DecBytes(bad); }), "");
        EXPECT_NE(messageOf<EInputError>([&] { cipher.DecBytesStrict(bad); }), "");
    }
    HugeStream huge;
    TMemoryStream out;
    // The key is set and the message speaks of the length, so the refusal is due to the size and
    // comes before any reading.
    EXPECT_EQ(messageOf<EInputError>([&] { cipher.EncStream(huge, out); }), "Blowfish: Input not valid - too long");
    EXPECT_EQ(messageOf<EInputError>([&] { cipher.DecStream(huge, out); }), "Blowfish: Input not valid - too long");
}

// Unlike an empty input, three bytes need a key. The check comes before the first write, so the
// output stays empty.
TEST(CipherStream, KeyIsCheckedBeforeTheFirstBlock) {
    TBlowfish keyless;
    TMemoryStream in(bytesOf("abc"));
    TMemoryStream out;
    EXPECT_EQ(messageOf<EKeyError>([&] { keyless.EncStream(in, out); }), "Blowfish: Key not set");
    EXPECT_TRUE(out.bytes().empty());
}

// 9000 bytes run over more than two chunks. They are whole blocks, so a full padding block follows
// and the enciphered file holds 9008 bytes.
TEST(CipherStream, FileBackedStreamsRoundTrip) {
    ScratchFolder folder;
    writeFile(folder.file("plain"), pattern(9000));
    TBlowfish cipher;
    keyFormat(cipher);
    {
        TFileStream in(folder.file("plain"), TFileStream::TMode::read);
        // The inner block ends the life of both streams, so the file is closed before it is read
        // back.
        TFileStream out(folder.file("enc"), TFileStream::TMode::create);
        cipher.EncStream(in, out);
    }
    EXPECT_EQ(readFile(folder.file("enc")), cipher.EncBytes(pattern(9000)));
    {
        TFileStream in(folder.file("enc"), TFileStream::TMode::read);
        TFileStream out(folder.file("dec"), TFileStream::TMode::create);
        cipher.DecStreamStrict(in, out);
    }
    EXPECT_EQ(readFile(folder.file("dec")), pattern(9000));
}

TEST(CipherFile, RoundTripsAndMatchesTheStream) {
    ScratchFolder folder;
    for (const std::size_t n : {0u, 5u, 4088u, 4096u, 4097u, 8192u}) {
        SCOPED_TRACE(n);
        for (const TCipherMode mode : {TCipherMode::ECB, TCipherMode::CBC}) {
            writeFile(folder.file("plain"), pattern(n));
            TBlowfish enc(mode);
            keyVector(enc);
            enc.EncFile(folder.file("plain"), folder.file("enc"));
            const auto enciphered = readFile(folder.file("enc"));
            // An empty file becomes one block of padding, 8 bytes, where an empty stream gives
            // nothing. The comparison with EncBytes below therefore leaves out n = 0.
            EXPECT_EQ(enciphered.size(), (n / 8 + 1) * 8);
            if (n > 0) {
                TBlowfish stream(mode);
                keyVector(stream);
                EXPECT_EQ(stream.EncBytes(pattern(n)), enciphered);
            }
            TBlowfish dec(mode);
            keyVector(dec);
            dec.DecFile(folder.file("enc"), folder.file("dec"));
            EXPECT_EQ(readFile(folder.file("dec")), pattern(n));
        }
    }
}

// Each kind of failure has its own message, and the key is in place until the last case, so the
// message names the cause under test.
TEST(CipherFile, Failures) {
    ScratchFolder folder;
    TBlowfish cipher;
    keyFormat(cipher);
    writeFile(folder.file("plain"), pattern(20));
    EXPECT_EQ(messageOf<EFileError>([&] { cipher.EncFile(folder.file("missing"), folder.file("out")); }),
              "Blowfish: Input file not found");
    EXPECT_EQ(messageOf<EFileError>([&] { cipher.EncFile(folder.file("plain"), folder.file("no/such/out")); }),
              "Blowfish: Could not open output file");
    EXPECT_EQ(messageOf<EFileError>([&] { cipher.DecFile(folder.file("missing"), folder.file("out")); }),
              "Blowfish: Input file not found");
    // /dev/full can be opened, but each write to it fails as on a full disk. Systems without this
    // device skip the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(messageOf<EFileError>([&] { cipher.EncFile(folder.file("plain"), "/dev/full"); }),
                  "Blowfish: Error writing output file");
    }

    // Inputs that cannot be deciphered create no output.
    auto enciphered = cipher.EncBytes(pattern(20));
    // 20 bytes become 24, and the cut leaves 21. Both faults can be told from the size alone,
    // before the output is opened.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } bad[] = {
        {"empty", {}},
        {"cut by three", std::vector<unsigned char>(enciphered.begin(), enciphered.end() - 3)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        writeFile(folder.file("bad"), c.bytes);
        // Clears what an earlier step may have left, or the check for a missing output would fail
        // for the wrong reason. Removing a file that is not there is no error.
        std::filesystem::remove(folder.file("out"));
        EXPECT_NE(messageOf<EInputError>([&] { cipher.DecFile(folder.file("bad"), folder.file("out")); }), "");
        EXPECT_FALSE(std::filesystem::exists(folder.file("out")));
    }
    auto plain = pattern(16);
    // A padding count of 9 is above the block size. It shows only after deciphering, so nothing is
    // said here about whether the output file exists.
    plain[15] = 9;
    writeFile(folder.file("badpad"), rawBlocks(cipher, plain));
    EXPECT_EQ(messageOf<EInputError>([&] { cipher.DecFile(folder.file("badpad"), folder.file("out")); }),
              "Blowfish: Input not valid - bad padding");

    TBlowfish keyless;
    // The input file exists, so the missing key is the one thing to refuse.
    EXPECT_EQ(messageOf<EKeyError>([&] { keyless.EncFile(folder.file("plain"), folder.file("out")); }),
              "Blowfish: Key not set");
}

TEST(CipherString, EncipherAndDecipher) {
    for (const TStringMode stringMode : {TStringMode::smEncode, TStringMode::smNormal}) {
        SCOPED_TRACE(static_cast<int>(stringMode));
        TBlowfish cipher(TCipherMode::ECB, stringMode);
        cipher.InitialiseString("WOMBATFIDDLE");
        // The length of 23 is given because the text holds a zero byte, at which a plain C string
        // would end. "exactly8" tests the added block: 8 bytes become 16.
        for (const std::string& text : {std::string("a"), std::string("exactly8"), std::string("a longer text\0with zero", 23)}) {
            std::string enciphered, back;
            cipher.EncString(text, enciphered);
            if (stringMode == TStringMode::smNormal) {
                EXPECT_EQ(enciphered.size(), (text.size() / 8 + 1) * 8);
            } else {
                const auto bytes = cipher.EncBytes(bytesOf(text));
                // In smEncode the result is the text form of the very bytes that EncBytes gives.
                EXPECT_EQ(enciphered, TBlowfish::EncodeString(std::string(bytes.begin(), bytes.end())));
            }
            cipher.DecString(enciphered, back);
            EXPECT_EQ(back, text);
            // Input and output may be one string.
            std::string same = text;
            // The input must be read in full, or copied, before the output is changed; clearing
            // the output first would destroy the text.
            cipher.EncString(same, same);
            cipher.DecString(same, same);
            EXPECT_EQ(same, text);
        }
    }
}

// Unlike the stream calls, the string calls ask for a key even when the text is empty.
TEST(CipherString, EdgeCases) {
    TBlowfish keyless;
    std::string out = "old";
    EXPECT_EQ(messageOf<EKeyError>([&] { keyless.EncString("", out); }), "Blowfish: Key not set");
    EXPECT_EQ(messageOf<EKeyError>([&] { keyless.DecString("", out); }), "Blowfish: Key not set");

    TBlowfish cipher(TCipherMode::ECB, TStringMode::smNormal);
    cipher.InitialiseString("WOMBATFIDDLE");
    cipher.EncString("", out);
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_EQ(messageOf<EInputError>([&] { cipher.DecString("short", out); }), "Blowfish: Input not valid - too short");
    // The output is emptied even though the call is refused, so a caller cannot take the old
    // contents for a result.
    EXPECT_EQ(out, "");

    // A last byte that is no padding count drops one byte.
    for (const unsigned char last : {0, 9, 255}) {
        SCOPED_TRACE(last);
        auto plain = pattern(16);
        plain[15] = last;
        const auto enciphered = rawBlocks(cipher, plain);
        cipher.DecString(std::string(enciphered.begin(), enciphered.end()), out);
        // 15 of 16 bytes stay for 0, 9 and 255 alike. DecStream treats such endings differently:
        // there a last byte of 0 drops nothing.
        EXPECT_EQ(out, std::string(plain.begin(), plain.begin() + 15));
    }

    TBlowfish encode(TCipherMode::ECB, TStringMode::smEncode);
    encode.InitialiseString("WOMBATFIDDLE");
    EXPECT_EQ(messageOf<EConvertError>([&] { encode.DecString("abc=defg", out); }),
              "Blowfish: Error converting from Base64 - invalid character");

    TBlowfish cbc(TCipherMode::CBC);
    keyVector(cbc);
    std::string first, second;
    cbc.EncString("same", first);
    cbc.EncString("same", second);
    // The chain runs on between strings as it does between streams, so the two results differ.
    EXPECT_NE(first, second);
}

// Each character carries 6 bits, from '+' for 0 to 'z' for 63. "ABC" splits into 16, 20, 9 and 3,
// written E, I, 7 and 1. No filler is added at the end, so 1, 2, 3 and 4 bytes give 2, 3, 4 and 6
// characters.
TEST(CipherText, EncodeAndDecode) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {std::string(1, '\0'), "++"},
        {std::string(2, '\0'), "+++"},
        {std::string(3, '\0'), "++++"},
        {std::string(4, '\0'), "++++++"},
        {"\xFF\xFF\xFF", "zzzz"},
        {"ABC", "EI71"},
        {"Karsolin", "Gq3mQqxgOKs"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TBlowfish::EncodeString(c.bytes), c.text);
        EXPECT_EQ(TBlowfish::DecodeString(c.text), c.bytes);
    }
    // Every byte value survives.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(TBlowfish::DecodeString(TBlowfish::EncodeString(all)), all);
    // A lone final character carries no whole byte.
    EXPECT_EQ(TBlowfish::DecodeString("EI71E"), "ABC");
    // '=' and the space are refused like any other foreign character, and so is a zero byte, which
    // is why the last text is given its length. 0xC3 is negative where char is signed, so it must
    // not be used as a table index unconverted.
    for (const std::string& bad : {std::string("EI7="), std::string("EI 1"), std::string("EI71\xC3"), std::string("EI\0", 3)}) {
        EXPECT_EQ(messageOf<EConvertError>([&] { TBlowfish::DecodeString(bad); }),
                  "Blowfish: Error converting from Base64 - invalid character");
    }
}

TEST(CipherMac, OnlyInCbcAfterAKeyAndIv) {
    TBlowfish ecb;
    ecb.InitialiseString("key");
    unsigned char mac[8];
    // A value other than zero, so that the clearing of the block shows.
    std::fill(std::begin(mac), std::end(mac), 0xAA);
    EXPECT_EQ(messageOf<EKeyError>([&] { ecb.CBCMACBlock(mac); }), "Blowfish: Mode must be CBC for CBCMAC");
    // CBCMACBlock clears the block even when it refuses, whereas CBCMACString below leaves its
    // text alone.
    EXPECT_EQ(toHex(mac, 8), "0000000000000000");

    TBlowfish cbc(TCipherMode::CBC);
    std::string text = "unchanged";
    EXPECT_EQ(messageOf<EKeyError>([&] { cbc.CBCMACString(text); }), "Blowfish: Key not set");
    EXPECT_EQ(text, "unchanged");
    cbc.InitialiseByte(fromHex(kVectorKey));
    cbc.LoadIVByte(fromHex(kVectorIv));
    cbc.CBCMACString(text);
    // With no data processed yet the MAC is the IV itself.
    EXPECT_EQ(text, kVectorIv);
    // Deciphering in CBC leaves the last enciphered block as the MAC too.
    TBlowfish enc(TCipherMode::CBC);
    keyVector(enc);
    const auto enciphered = enc.EncBytes(bytesOf(kVectorData));
    // cbc still stands at the IV, since reading the MAC does not move the chain, and so it can
    // decipher this input from its start.
    cbc.DecBytesStrict(enciphered);
    cbc.CBCMACString(text);
    EXPECT_EQ(text, "749DECBEC05D264B");
}
