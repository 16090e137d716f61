// Reading a vehicle data file: deciphering, parsing and the strict check
// that refuses every damaged, foreign or incomplete file before the tree.
#include <gtest/gtest.h>

#include <random>

#include "vehicle_test_util.h"

using namespace vehicle_test;

namespace {

// Runs a file through deciphering, staging and checking, and returns the first fault met, so a
// test that uses it learns that a file is refused but not at which stage. The cipher must hold no
// key afterwards. That is tested before the fault is looked at, so it covers files that fail to
// decipher as well as good ones.
eVehicleFileFault readBytes(const std::vector<unsigned char>& file, const std::string& key = "WOMBATFIDDLE") {
    TBlowfish cipher;
    sVehicleFileCipher keys;
    keys.key = key;
    std::string text;
    eVehicleFileFault fault = decipherVehicleFile(file, cipher, keys, text);
    EXPECT_FALSE(cipher.KeySet());
    if (fault != eVehicleFileFault::none) return fault;
    sVehicleFile staged;
    fault = stageVehicleFile(text, staged);
    return fault != eVehicleFileFault::none ? fault : checkVehicleFile(staged);
}

// Takes the same path as readBytes from staging onwards. With no cipher in the way, a changed line
// reaches the parser exactly as the test wrote it, and the fault belongs to that line.
eVehicleFileFault checkText(const std::string& ini) {
    sVehicleFile file;
    const eVehicleFileFault fault = stageVehicleFile(ini, file);
    return fault != eVehicleFileFault::none ? fault : checkVehicleFile(file);
}

// The generator in fillRandom is seeded, so one version and seed give the same tree on every run
// and a failure can be repeated from the two numbers in its trace.
std::string validText(unsigned version, unsigned seed = 3) {
    cDevTarvos tree;
    fillRandom(tree, seed, version);
    return vehicleDataText(tree);
}

// The text with one key's value replaced (the first line "KEY=...").
std::string withValue(std::string ini, const std::string& key, const std::string& value) {
    // The line break in front and the equals sign behind make the search match a whole key name:
    // looking for RPM_ON does not stop inside CHANGE_OVER_RPM_ON. A key on the very first line of
    // the text would not be found.
    const std::size_t at = ini.find("\r\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    // Skips the line break (2), the name and the equals sign (1). In "\r\nMap=1,\r\n" the match is
    // at 0, so the value starts at 0 + 2 + 3 + 1 = 6. The next break is at 8, and two characters
    // are replaced.
    const std::size_t start = at + 2 + key.size() + 1;
    return ini.replace(start, ini.find("\r\n", start) - start, value);
}

std::string withoutLine(std::string ini, const std::string& key) {
    const std::size_t at = ini.find("\r\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    // Erasing starts behind the leading break, and the count runs from before it, so the line goes
    // together with its own break. With a match at 10 and the next break at 20, the ten characters
    // 12 to 21 go and the lines around stay whole.
    return ini.erase(at + 2, ini.find("\r\n", at + 2) - at);
}

// Several entries are neighbours, such as 1099999 and 1100000 or 1210008 and 1210009, so that both
// sides of a step in the file's layout are tried.
const unsigned kVersions[] = {10600, 10800, 10801, 10900, 10901, 1099999, 1100000, 1101332, 1101341, 1209999, 1210000, 1210008, 1210009, 1220000};

}  // namespace

// Fourteen versions with four seeds each make 56 files. Every leaf holds random bytes before a few
// are made plain, so the strict check has to admit nearly whatever the tree can hold, not just
// sensible settings.
TEST(VehicleReader, EveryFileTheWriterProducesPasses) {
    for (const unsigned version : kVersions) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(::testing::Message() << version << " seed " << seed);
            EXPECT_EQ(readBytes(encipher(validText(version, seed))), eVehicleFileFault::none);
        }
    }
}

// Each case asks for some fault, not a certain one, because damage may show in the length, the
// padding, the parsing or the check.
TEST(VehicleReader, DamagedForeignAndEmptyFilesAreRefused) {
    const std::vector<unsigned char> good = encipher(validText(1220000));
    std::mt19937 random(99);
    // 4096 is a whole number of eight-byte cipher blocks, so the length alone does not give the
    // noise away.
    std::vector<unsigned char> noise(4096);
    for (auto& b : noise) b = static_cast<unsigned char>(random());
    // Eight bytes are exactly one block: what is left still has a valid length, and the loss must
    // be noticed by other means. The three bytes added below break the block length instead.
    std::vector<unsigned char> lessLastBlock(good.begin(), good.end() - 8);
    std::vector<unsigned char> plusThree = good;
    plusThree.insert(plusThree.end(), {1, 2, 3});
    std::vector<unsigned char> flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    const std::string ini = validText(1220000);

    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string key;
    } cases[] = {
        {"random 4096 bytes", noise, "WOMBATFIDDLE"},
        {"less its last block", lessLastBlock, "WOMBATFIDDLE"},
        {"plus three bytes", plusThree, "WOMBATFIDDLE"},
        {"another key", encipher(ini, "WOMBATFIDDLF"), "WOMBATFIDDLE"},
        {"a key of no valid length", good, ""},
        {"empty", {}, "WOMBATFIDDLE"},
        {"one byte", {0x41}, "WOMBATFIDDLE"},
        {"above 1 MiB", std::vector<unsigned char>(kMaxVehicleFileSize + 8, 0), "WOMBATFIDDLE"},
        {"a flipped bit", flipped, "WOMBATFIDDLE"},
        {"hello", encipher("hello"), "WOMBATFIDDLE"},
        {"empty text", encipher(""), "WOMBATFIDDLE"},
        {"Version=0", encipher(withValue(ini, "Version", "0")), "WOMBATFIDDLE"},
        {"Version=abc", encipher(withValue(ini, "Version", "abc")), "WOMBATFIDDLE"},
        {"missing one key", encipher(withoutLine(ini, "CHANGE_OVER_RPM_OFF")), "WOMBATFIDDLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(readBytes(c.bytes, c.key), eVehicleFileFault::none);
    }
    // The undamaged file passes under the same key, so the refusals above come from the damage and
    // not from the way the files are built.
    EXPECT_EQ(readBytes(good), eVehicleFileFault::none);
}

TEST(VehicleReader, EveryKeyOfEveryVersionIsNeeded) {
    for (const unsigned version : kVersions) {
        const std::string ini = validText(version);
        for (const std::string& name : vehicleKeyNames(version)) {
            // Keeps what follows the first slash. A name without a slash would stay whole, because
            // npos + 1 wraps to 0.
            const std::string key = name.substr(name.find('/') + 1);
            SCOPED_TRACE(::testing::Message() << version << " " << key);
            const eVehicleFileFault fault = checkText(withoutLine(ini, key));
            // Two faults are right here: a text without its Version line is staged with version 0,
            // which is refused as a bad version rather than as a missing key.
            EXPECT_TRUE(fault == eVehicleFileFault::missingKey || fault == eVehicleFileFault::version) << int(fault);
        }
    }
}

TEST(VehicleReader, VersionsThatNoFirmwareWrites) {
    // The limits lie at the edges of an unsigned 32-bit number: 4294967295 is taken, while
    // 4294967296, which would wrap to 0, is refused. Between 256 and 10801 the rows tried are
    // refused, and so are signs, exponents and hexadecimal.
    const struct {
        const char* version;
        bool accepted;
    } cases[] = {
        {"256", true},  {"10801", true}, {"1220000", true}, {"4294967295", true}, {"0", false},  {"255", false},
        {"257", false}, {"10800", false}, {"-1", false},    {"+10801", false},    {"1e6", false}, {"4294967296", false},
        {"", false},    {"0x2A0000", false},
    };
    // A 256 file needs only the old keys; the others carry every key.
    const std::string old = validText(10600);
    const std::string full = validText(1220000);
    // "10800" is refused here although files written from a tree of version 10800 pass in the
    // first test, so a tree's version and the text after "Version=" must not be taken for the same
    // thing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string& base = std::string(c.version) == "256" ? old : full;
        EXPECT_EQ(checkText(withValue(base, "Version", c.version)) == eVehicleFileFault::none, c.accepted);
    }
}

TEST(VehicleReader, ValuesMustFitTheirNodes) {
    const std::string ini = validText(1220000);
    const std::string older = validText(1099999);
    std::string map90, map89, map91, psi154;
    for (int i = 0; i < 90; ++i) map90 += "1,";
    // Drops the first "1,", which leaves 89 items. Put behind "300," or "-1," it makes 90 again,
    // so those rows are judged by the value of the first item and not by the count.
    map89 = map90.substr(2);
    map91 = map90 + "1,";
    for (int i = 0; i < 154; ++i) psi154 += "65535,";
    // Each row changes one value in a text that passes otherwise, so the verdict belongs to that
    // value. The base is a pointer because the same map item can be too large for one version and
    // fit another.
    const struct {
        const std::string* base;
        const char* key;
        std::string value;
        bool accepted;
    } cases[] = {
        {&ini, "ENGINE_No_Cylinders", "255", true},
        {&ini, "ENGINE_No_Cylinders", "256", false},
        {&ini, "ENGINE_No_Cylinders", "-1", false},
        {&ini, "ENGINE_No_Cylinders", "4 ", true},   // blanks at the ends are trimmed
        {&ini, "ENGINE_No_Cylinders", "4x", false},
        {&ini, "ENGINE_No_Cylinders", "", false},
        {&ini, "ENGINE_No_Cylinders", "$10", false},
        {&ini, "ENGINE_No_Cylinders", "0x10", false},
        {&ini, "ENGINE_No_Cylinders", "+4", false},
        {&ini, "ENGINE_No_Cylinders", "1.5", false},
        {&ini, "CHANGE_OVER_Rail_Temperature_ON", "-128", true},
        {&ini, "CHANGE_OVER_Rail_Temperature_ON", "127", true},
        {&ini, "CHANGE_OVER_Rail_Temperature_ON", "128", false},
        {&ini, "CHANGE_OVER_Rail_Temperature_ON", "200", false},
        {&ini, "AUTOCALIBRATION_tau", "-32768", true},
        {&ini, "AUTOCALIBRATION_tau", "-32769", false},
        {&ini, "CHANGE_OVER_RPM_ON", "65535", true},
        {&ini, "CHANGE_OVER_RPM_ON", "65536", false},
        {&ini, "INIT_DATE0", "255", true},
        {&ini, "INIT_DATE0", "256", false},
        {&ini, "MILEAGE", "70000", false},
        {&ini, "Map", map90, true},
        {&ini, "Map", map89, false},
        {&ini, "Map", map91, false},
        {&ini, "Map", map90.substr(0, map90.size() - 1), false},   // no comma after the last
        {&ini, "Map", map90 + "7", false},                         // text after the last comma
        {&ini, "Map", "300," + map89, false},                      // 8-bit on the new generation
        {&older, "Map", "300," + map89, true},                     // 16-bit before it
        {&older, "Map", "65536," + map89, false},
        {&ini, "Map", "-1," + map89, false},
        {&ini, "Map", "," + map89, false},
        {&ini, "KPsiMap", psi154, true},
        {&ini, "KPsiMap", psi154 + "1,", false},
        {&ini, "KPsiMap", "", false},
        {&ini, "MAKE", "any text at all", true},
        {&ini, "MAKE", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << "=" << c.value);
        // The row says only whether the value is accepted. Which fault a refusal gives is left
        // open, since a bad list can stop in staging and a number out of range in the check.
        EXPECT_EQ(checkText(withValue(*c.base, c.key, c.value)) == eVehicleFileFault::none, c.accepted);
    }
}

TEST(VehicleReader, StagingReadsKeysAsThePlatformReaderDoes) {
    // One text holds several quirks: blanks around a name and its value, two names that differ
    // only in case, a list without its last comma, and a section that appears twice.
    const std::string ini = "[header]\r\n Version = 1100000 \r\n[CONTROLLER]\r\nid=5\r\nID=6\r\n"
                            "[CALLIBRATION]\r\nMap=1,2,3\r\nKPsiMap=7,\r\n[CALLIBRATION]\r\nMap=9,\r\n";
    sVehicleFile file;
    ASSERT_EQ(stageVehicleFile(ini, file), eVehicleFileFault::none);
    EXPECT_EQ(file.version, 1100000u);
    EXPECT_EQ(file.id, 5u);   // the first of equal names counts
    EXPECT_EQ(file.hardwareVer, 255u);
    // An item counts only once its comma has come, so "1,2,3" gives 1 and 2. The second section's
    // 9 does not replace them, as the first of two equal keys wins.
    EXPECT_EQ(file.map, (std::vector<long long>{1, 2}));
    EXPECT_EQ(file.psiMap, (std::vector<long long>{7}));
    EXPECT_TRUE(file.psiMapGiven);

    sVehicleFile empty;
    // Staging an empty text succeeds and leaves the defaults, among them 90 map items of 100.
    // Refusing it is the later check's work, which is why callers must run both. psiMapGiven tells
    // a map that was absent from one that was given.
    ASSERT_EQ(stageVehicleFile("", empty), eVehicleFileFault::none);
    EXPECT_EQ(empty.version, 0u);
    EXPECT_EQ(empty.id, 0u);
    EXPECT_EQ(empty.hardwareVer, 255u);
    EXPECT_EQ(empty.map, std::vector<long long>(90, 100));
    EXPECT_FALSE(empty.psiMapGiven);

    // A map value that is no number stops the reading before any import.
    sVehicleFile bad;
    // Unlike the uncounted last item above, an item closed by a comma must be a number: "x" is a
    // fault here, and so is the empty item between two commas in the next text.
    EXPECT_EQ(stageVehicleFile("[CALLIBRATION]\r\nMap=1,x,3,\r\n", bad), eVehicleFileFault::list);
    EXPECT_EQ(stageVehicleFile("[CALLIBRATION]\r\nKPsiMap=1,,3,\r\n", bad), eVehicleFileFault::list);
}

TEST(VehicleReader, WholeDecimalNumbers) {
    // The result is a long long, but the range is that of a signed 32-bit number, and one step
    // past either end is refused. Blanks are refused too, so the value "4 " that passes in a file
    // must have been trimmed before it gets here.
    const struct {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        {"0", true, 0},           {"-0", true, 0},         {"42", true, 42},          {"-2147483648", true, -2147483648LL},
        {"2147483647", true, 2147483647LL}, {"2147483648", false, 0}, {"-2147483649", false, 0}, {"", false, 0},
        {"-", false, 0},          {" 1", false, 0},        {"1 ", false, 0},          {"+1", false, 0},
        {"0x1", false, 0},        {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        long long value = -7;
        EXPECT_EQ(parseWholeDecimal(c.text, value), c.ok);
        // The number is compared only on success. What the output holds after a refusal is not
        // promised, so callers must look at the result first.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}
