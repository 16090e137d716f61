/*
 * Builds enciphered firmware files from a recipe and checks what readFirmwareFile makes of them. A
 * file is a 32-byte header, with format, controller type, free bytes and checksum, and then a
 * CBC-enciphered body whose last bytes are padding. The tests change one part at a time and follow
 * it to an outcome: accepted with the plain text, unsupported format, invalid format or
 * unreadable. The fixture lends one cipher to all readings of a test, so a key left in it would
 * carry over to the next reading.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/Blowfish.h"
#include "firmware_file_builder.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/Fw_firmware_file.h"

using namespace pyrelle;
namespace fs = std::filesystem;

namespace {

using Outcome = sFirmwareReading::eOutcome;

// Three S-records: a header, sixteen data bytes at 0xC000 and an end record. With line breaks they
// make 18 + 44 + 12 = 74 bytes, which is not a whole number of blocks, so the text needs padding.
const std::string kText = "S00600004844521B\r\nS113C000000102030405060708090A0B0C0D0E0FB4\r\nS9030000FC\r\n";

// The defaults describe a file that is accepted. The seeds are those the reader uses by default,
// so a test that wants a refusal changes just the one field it is about.
sFirmwareRecipe recipe(std::uint8_t format = 2, std::uint8_t type = 4, std::string text = kText) {
    sFirmwareRecipe s;
    s.format = format;
    s.controllerType = type;
    s.text = std::move(text);
    const sCipherSeeds seeds = defaultCipherSeeds();
    s.keySeed = seeds.keySeed;
    s.ivSeed = seeds.ivSeed;
    return s;
}

// The folder name holds the process number, so test programs running side by side do not write
// over each other's files.
class FirmwareFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pyrelle-fw-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    sFirmwareReading read(const std::vector<std::uint8_t>& bytes, const sCipherSeeds& seeds = defaultCipherSeeds()) {
        const std::string path = (dir_ / "file.ep4").string();
        writeFileBytes(path, bytes);
        return readFirmwareFile(path, seeds, cipher_);
    }
    // A reading without a text gives a marker, so a comparison fails with a readable message
    // instead of following a null pointer.
    std::string textOf(const sFirmwareReading& r) {
        return r.plain ? std::string(r.plain->bytes().begin(), r.plain->bytes().end()) : std::string("<none>");
    }

    fs::path dir_;
    TBlowfish cipher_{TCipherMode::CBC};
};

}  // namespace

TEST_F(FirmwareFileTest, HeaderOutcomes) {
    const std::vector<std::uint8_t> good = buildFirmwareFile(recipe());
    // Flips the lowest bit of one byte: format 2 becomes 3, and type 4 becomes 5. The checksum is
    // left as it was, so in format 2 it no longer fits.
    auto changed = [&](std::size_t at) {
        auto f = good;
        f[at] ^= 0x01;
        return f;
    };
    // Overrides the checksum the builder would work out. Formats 0 and 1 are accepted with any
    // value there, so only format 2 protects its header and body this way.
    auto withChecksum = [&](std::uint8_t format, std::uint8_t type, std::uint32_t crc) {
        auto s = recipe(format, type);
        s.checksum = crc;
        return buildFirmwareFile(s);
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        Outcome outcome;
    } cases[] = {
        {"format 2, right checksum", good, Outcome::accepted},
        // The format byte decides whether there is a checksum at all.
        {"format 2 turned into 3", changed(0), Outcome::unsupportedFormat},
        {"format 2, type byte changed", changed(1), Outcome::invalidFormat},
        {"format 2, free byte 2 changed", changed(2), Outcome::invalidFormat},
        {"format 2, free byte 27 changed", changed(27), Outcome::invalidFormat},
        {"format 2, checksum byte 28 changed", changed(28), Outcome::invalidFormat},
        {"format 2, checksum byte 31 changed", changed(31), Outcome::invalidFormat},
        {"format 2, first body byte changed", changed(32), Outcome::invalidFormat},
        {"format 2, last body byte changed", changed(good.size() - 1), Outcome::invalidFormat},
        {"format 0, wrong checksum", withChecksum(0, 4, 0x12345678u), Outcome::accepted},
        {"format 1, wrong checksum", withChecksum(1, 0, 0), Outcome::accepted},
        {"format 3, type 2", buildFirmwareFile(recipe(3, 2)), Outcome::unsupportedFormat},
        {"format 255", buildFirmwareFile(recipe(255, 4)), Outcome::unsupportedFormat},
        {"format 1, type 5", buildFirmwareFile(recipe(1, 5)), Outcome::invalidFormat},
        {"format 2, type 1", buildFirmwareFile(recipe(2, 1)), Outcome::invalidFormat},
        {"format 0, type 0x84", buildFirmwareFile(recipe(0, 0x84)), Outcome::invalidFormat},
        {"31 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 31), Outcome::invalidFormat},
        {"empty", {}, Outcome::invalidFormat},
        // Cut by erase: GCC takes a shrinking resize for a fill of 2^64 bytes.
        {"body not whole blocks",
         [&] { auto s = recipe(0); auto f = buildFirmwareFile(s); f.erase(f.end() - 3, f.end()); return f; }(),
         Outcome::invalidFormat},
    };
    for (const auto& c : cases) {
        const sFirmwareReading r = read(c.file);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // The text is there exactly when the outcome is accepted, so callers may use the pointer
        // only after looking at the outcome.
        EXPECT_EQ(r.plain != nullptr, c.outcome == Outcome::accepted) << c.name;
        // Refused files count as well: the key must be gone whichever way the reading ended.
        EXPECT_FALSE(cipher_.KeySet()) << c.name << ": the key outlives the reading";
    }
}

TEST_F(FirmwareFileTest, EveryKnownControllerTypeIsAcceptedAndDeciphered) {
    for (const std::uint8_t type : {0, 2, 3, 4, 8}) {
        for (const std::uint8_t format : {0, 1, 2}) {
            const sFirmwareReading r = read(buildFirmwareFile(recipe(format, type)));
            // This has to stop the test on failure, because the lines below use the text, which a
            // refused file does not have.
            ASSERT_EQ(r.outcome, Outcome::accepted) << int(format) << "/" << int(type);
            EXPECT_EQ(r.controllerType, type);
            EXPECT_EQ(textOf(r), kText);
            // The stream is handed over at its start, so the next reader needs no rewind.
            EXPECT_EQ(r.plain->Position(), 0u);
        }
    }
}

TEST_F(FirmwareFileTest, TextsOfEveryLengthAroundTheBlocksComeBackByteExactly) {
    // The lengths lie on and beside multiples of eight. At 8, 16 and 4096 the padding is a whole
    // extra block, so an error in removing it would show there first.
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 4095u, 4096u, 4097u, 10000u}) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + 3);
        const sFirmwareReading r = read(buildFirmwareFile(recipe(2, 4, text)));
        ASSERT_EQ(r.outcome, Outcome::accepted) << length;
        EXPECT_EQ(textOf(r), text) << length;
    }
}

TEST_F(FirmwareFileTest, PaddingIsCheckedBeforeTheTextIsHandedOn) {
    // Passes the plain bytes with their padding already in place, so a test can give endings that
    // the builder would not make itself.
    auto withPadding = [&](std::vector<std::uint8_t> plain, std::uint8_t format = 0) {
        auto s = recipe(format);
        s.paddedText = std::move(plain);
        return buildFirmwareFile(s);
    };
    std::vector<std::uint8_t> thirteen(13, 'x');
    // Thirteen letters, two bytes of 3 and the given last byte fill two blocks. With 3 at the end,
    // three bytes go and 13 remain. 0 and 9 lie just outside the valid 1 to 8, and 0x80 would be
    // negative if read as a signed char.
    auto endingIn = [&](std::uint8_t last) {
        auto p = thirteen;
        p.insert(p.end(), 2, 3);
        p.push_back(last);
        return p;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        Outcome outcome;
        std::string text;
    } cases[] = {
        {"13-byte text, last byte 0", withPadding(endingIn(0)), Outcome::invalidFormat, ""},
        {"13-byte text, last byte 9", withPadding(endingIn(9)), Outcome::invalidFormat, ""},
        {"13-byte text, last byte 0x80", withPadding(endingIn(0x80), 2), Outcome::invalidFormat, ""},
        {"13-byte text, right padding", withPadding(endingIn(3)), Outcome::accepted, std::string(13, 'x')},
        {"a last block of eight 8s goes whole", withPadding({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 8, 8, 8, 8, 8, 8, 8, 8}),
         Outcome::accepted, "abcdefgh"},
        {"a single block of eight 8s gives an empty text", withPadding({8, 8, 8, 8, 8, 8, 8, 8}), Outcome::accepted, ""},
    };
    for (const auto& c : cases) {
        const sFirmwareReading r = read(c.file);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        if (c.outcome == Outcome::accepted) {
            EXPECT_EQ(textOf(r), c.text) << c.name;
        }
    }
}

TEST_F(FirmwareFileTest, AWrongKeyIsFoundByThePaddingInAnyFormat) {
    sCipherSeeds other = defaultCipherSeeds();
    other.keySeed[12] ^= 0x20;   // the rule overwrites bytes 0..7 before it reads them
    int refused = 0;
    // A wrong key leaves a random last byte: it passes as padding now and
    // then (1 in 32), so the claim is about most of many files.
    for (int i = 0; i < 64; ++i) {
        // Format 0 has no checksum that counts, so the padding alone can show the wrong key. The
        // number at the end makes each file's last block different.
        const sFirmwareReading r = read(buildFirmwareFile(recipe(0, 4, kText + std::to_string(i))), other);
        if (r.outcome == Outcome::invalidFormat) ++refused;
        if (r.outcome == Outcome::accepted) {
            // When chance lets a file through, its text must still be wrong, or the changed seed
            // would have had no effect on the key.
            EXPECT_NE(textOf(r), kText + std::to_string(i));
        }
    }
    // A last byte from 1 to 8 passes, 8 of 256 values, so about 2 of the 64 files slip through.
    // The limit leaves room for 15.
    EXPECT_GT(refused, 48);
}

TEST_F(FirmwareFileTest, ExactlyTheHeaderPassesWithAnEmptyText) {
    // Format 2: the checksum then covers the 28 header bytes alone.
    std::vector<std::uint8_t> header(32, 0);
    header[0] = 2;
    header[1] = 3;
    const std::uint32_t crc = jamCrcBitwise(std::vector<std::uint8_t>(header.begin(), header.begin() + 28));
    // The checksum is stored low byte first: 0x12345678 would be written as 78 56 34 12.
    for (int i = 0; i < 4; ++i) header[28 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    const sFirmwareReading r = read(header);
    ASSERT_EQ(r.outcome, Outcome::accepted);
    EXPECT_EQ(r.controllerType, 3);
    // With no body there is no last block and so no padding to check. The text is empty but not
    // null, unlike that of a refused file.
    EXPECT_TRUE(r.plain->bytes().empty());
}

TEST_F(FirmwareFileTest, FilesThatCannotBeReadSayWhy) {
    const std::string folder = (dir_ / "folder.ep4").string();
    fs::create_directories(folder);
    // Opening a named pipe for reading normally waits for a writer. None comes here, so a reader
    // that did not guard against it would hang the test.
    const std::string fifo = (dir_ / "fifo.ep4").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder, fifo, (dir_ / "missing.ep4").string()}) {
        const sFirmwareReading r = readFirmwareFile(path, defaultCipherSeeds(), cipher_);
        EXPECT_EQ(r.outcome, Outcome::unreadable) << path;
        EXPECT_FALSE(r.problem.empty()) << path;
    }
}

TEST(FirmwareLineSettings, ByControllerType) {
    const struct {
        int type;
        // The order is speed, interval, constant, multiplier. Only type 2 differs, with a slower
        // line and longer waits: a silent line costs it 300 + 200 = 500 ms for one byte, against
        // 150 ms for the others.
        sLineSettings settings;
    } cases[] = {
        {2, {2400, 200, 300, 200}}, {0, {9600, 50, 100, 50}}, {3, {9600, 50, 100, 50}},
        {4, {9600, 50, 100, 50}},   {8, {9600, 50, 100, 50}},
    };
    for (const auto& c : cases) {
        const sLineSettings s = lineSettingsFor(c.type);
        EXPECT_EQ(s.baudRate, c.settings.baudRate) << c.type;
        EXPECT_EQ(s.interval, c.settings.interval) << c.type;
        EXPECT_EQ(s.constant, c.settings.constant) << c.type;
        EXPECT_EQ(s.multiplier, c.settings.multiplier) << c.type;
    }
    EXPECT_TRUE(isTarvoType(0) && isTarvoType(4) && isTarvoType(8));
    // Type 3 shares its line settings with types 0, 4 and 8 but is not of their kind, so the
    // settings cannot stand in for this question.
    EXPECT_FALSE(isTarvoType(2) || isTarvoType(3));
}
