// The vehicle data file as the writer lays it out: sections, keys by
// firmware version, value forms, the cipher around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "files/Misc_ini_text.h"
#include "vehicle_test_util.h"

using namespace vehicle_test;

namespace {

// One parsed line. An empty key marks a section heading, and sectionsOf and keysOf rely on that to
// tell the two kinds apart.
struct sLine {
    std::string section;
    std::string key;
    std::string value;
};

// Every line of a text as written: "[S]" or "K=V", each ending in CR LF.
std::vector<sLine> keyLinesOf(const std::string& text) {
    std::vector<sLine> lines;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        // EXPECT_NE does not stop the function, so this break must. Without it, npos + 2 would
        // wrap to 1 and the scan would start over.
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (line.front() == '[') {
            // Takes off both brackets: "[HEADER]" has 8 characters, so 6 are kept from position 1.
            section = line.substr(1, line.size() - 2);
            lines.push_back({section, "", ""});
        } else {
            // The split is at the first '=', so a further one stays part of the value.
            const std::size_t eq = line.find('=');
            lines.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
        }
        start = end + 2;
    }
    return lines;
}

// Keeps file order and repeats, so a section opened twice shows up as a difference from the
// expected list.
std::vector<std::string> sectionsOf(const std::string& text) {
    std::vector<std::string> sections;
    for (const sLine& l : keyLinesOf(text)) {
        if (l.key.empty()) sections.push_back(l.section);
    }
    return sections;
}

std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> keys;
    for (const sLine& l : keyLinesOf(text)) {
        if (!l.key.empty()) keys.push_back(l.key);
    }
    return keys;
}

// Returns the first match in whichever section it stands. "<missing>" keeps an absent key apart
// from one written with an empty value.
std::string valueOf(const std::string& text, const std::string& key) {
    for (const sLine& l : keyLinesOf(text)) {
        if (l.key == key) return l.value;
    }
    return "<missing>";
}

// An absent key gives keys.size(), one past the last valid position.
std::ptrdiff_t positionOf(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) - keys.begin();
}

// Builds a new tree for each call, so no values carry over between versions. The version is set
// before fill runs, which means fill could replace it.
std::string textAt(unsigned version, const std::function<void(cDevTarvos&)>& fill = {}) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = version;
    if (fill) fill(tree);
    return vehicleDataText(tree);
}

// Names are compared byte for byte and in order, so the spellings must stay as the writer produces
// them; CALLIBRATION and CALIBRAION are two separate sections. The old and middle lists hold the
// same four names in a different order.
const std::vector<std::string> kNewSections = {"HEADER", "CONTROLLER", "CALLIBRATION", "CONFIGURATION", "CALIBRAION", "PASSPORT"};
const std::vector<std::string> kMiddleSections = {"HEADER", "CONTROLLER", "CALLIBRATION", "CONFIGURATION"};
const std::vector<std::string> kOldSections = {"HEADER", "CONFIGURATION", "CALLIBRATION", "CONTROLLER"};

}  // namespace

// A section or key keeps the place of its first write. "three" therefore joins [B] although [A]
// was opened in between, and "one" stays first with its later value. An empty value still gets its
// line, and a writer without entries gives empty text.
TEST(IniTextWriter, KeepsFirstPlacesAndTakesLastValues) {
    cIniTextWriter ini;
    ini.write("B", "one", "1");
    ini.write("A", "two", "2");
    ini.writeInteger("B", "three", -3);
    ini.write("B", "one", "again");
    ini.write("A", "empty", "");
    EXPECT_EQ(ini.text(), "[B]\r\none=again\r\nthree=-3\r\n[A]\r\ntwo=2\r\nempty=\r\n");
    EXPECT_EQ(cIniTextWriter().text(), "");
}

// The rows stand on both sides of each step, since a boundary off by one would otherwise pass. For
// example, 10800 gives 43 keys and 10801 gives 46, while 1099999 gives 49 and 1100000 gives 84. A
// key added to the writer changes the counts from its first version onward.
TEST(VehicleFormat, KeysAndSectionsByFirmwareVersion) {
    const struct {
        unsigned version;
        std::size_t keys;
        const std::vector<std::string>* sections;
    } cases[] = {
        {0, 43, &kOldSections},          {10600, 43, &kOldSections},        {10800, 43, &kOldSections},
        {10801, 46, &kMiddleSections},   {10900, 46, &kMiddleSections},     {10901, 49, &kMiddleSections},
        {1099999, 49, &kMiddleSections}, {1100000, 84, &kNewSections},      {1101331, 84, &kNewSections},
        {1101332, 85, &kNewSections},    {1101340, 85, &kNewSections},      {1101341, 90, &kNewSections},
        {1209999, 90, &kNewSections},    {1210000, 92, &kNewSections},      {1220000, 92, &kNewSections},
        {0xFFFFFFFFu, 92, &kNewSections},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string text = textAt(c.version);
        const std::vector<std::string> keys = keysOf(text);
        EXPECT_EQ(keys.size(), c.keys);
        // The separate list of key names has to grow and shrink with the writer at the same
        // versions.
        EXPECT_EQ(vehicleKeyNames(c.version).size(), c.keys);
        EXPECT_EQ(sectionsOf(text), *c.sections);
        // No key twice, no blank line.
        std::vector<std::string> sorted = keys;
        // Sorting brings equal names next to each other, where adjacent_find can see them. It
        // works on a copy.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
    }
}

// At 10800 the Version key holds 256 instead of the firmware number, and the identity keys are
// absent; from 10801 the number itself is written.
TEST(VehicleFormat, VersionKeyAndIdentity) {
    EXPECT_EQ(valueOf(textAt(10800), "Version"), "256");
    EXPECT_EQ(valueOf(textAt(10800), "ID"), "<missing>");
    EXPECT_EQ(valueOf(textAt(10800), "HardwareVer"), "<missing>");
    EXPECT_EQ(valueOf(textAt(10800), "AUTOCALIBRATION_Bmax"), "<missing>");
    EXPECT_EQ(valueOf(textAt(10801), "Version"), "10801");
    const std::string text = textAt(1220000, [](cDevTarvos& t) {
        *t.controller.id.value() = 0x48;
        *t.controller.hardwareVer.value() = 255;
    });
    EXPECT_EQ(text.substr(0, 27), "[HEADER]\r\nVersion=1220000\r\n");
    EXPECT_EQ(valueOf(text, "ID"), "72");
    EXPECT_EQ(valueOf(text, "HardwareVer"), "255");
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so it would come out negative
    // if written as a signed number.
    EXPECT_EQ(valueOf(textAt(4000000000u), "Version"), "4000000000");
}

// The two pipe keys move as a pair, length before diameter. 1099999 is the last version with the
// older order and 1100000 the first with the newer one.
TEST(VehicleFormat, PipeKeysFollowPgnomOnTheNewGenerationAndInjectionTypeBefore) {
    const std::vector<std::string> newer = keysOf(textAt(1100000));
    EXPECT_EQ(positionOf(newer, "ENGINE_pipe_length"), positionOf(newer, "PGNOM") + 1);
    EXPECT_EQ(positionOf(newer, "ENGINE_pipe_diameter"), positionOf(newer, "PGNOM") + 2);
    for (const unsigned version : {10600u, 1099999u}) {
        const std::vector<std::string> older = keysOf(textAt(version));
        EXPECT_EQ(positionOf(older, "ENGINE_pipe_length"), positionOf(older, "ENGINE_Injection_Type") + 1);
        EXPECT_EQ(positionOf(older, "ENGINE_pipe_diameter"), positionOf(older, "ENGINE_Injection_Type") + 2);
    }
    // The injector type's key has no blank before "=" and is not an indexed one.
    const std::string text = textAt(1220000, [](cDevTarvos& t) {
        *t.config.injector.type.value() = 3;
        t.config.gasLevelSensor.customMap.value()[0] = 9;
    });
    // The line ends on both sides pin the whole line, so INJECTOR cannot be confused with
    // INJECTOR0, which comes from the first custom map entry.
    EXPECT_NE(text.find("\r\nINJECTOR=3\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nINJECTOR0=9\r\n"), std::string::npos);
    EXPECT_EQ(text.find("INJECTOR ="), std::string::npos);
}

// Signed fields must keep their minus sign and unsigned ones their full range: -128 for the
// overlap time, but 255 for the pressure and 65535 for the speed.
TEST(VehicleFormat, ValueForms) {
    const std::string text = textAt(1220000, [](cDevTarvos& t) {
        *t.calib.changeOver.railTempOn.value() = -20;
        *t.calib.changeOver.petToGasOverlapTime.value() = -128;
        *t.calib.autoCalib.tau.value() = -1234;
        *t.calib.changeOver.rpmOn.value() = 65535;
        *t.calib.changeOver.pressOn.value() = 255;
        // Numbers the cells row by row from 0 to 89. Swapped rows and columns would then break the
        // plain count expected in the text.
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 6; ++c) t.calib.userMap.value()[r][c] = static_cast<unsigned char>(r * 6 + c);
        for (int r = 0; r < 14; ++r)
            for (int c = 0; c < 11; ++c) t.calib.psiMap.value()[r][c] = static_cast<unsigned short>(1000 + r * 11 + c);
        for (int i = 0; i < 15; ++i) t.calib.changeOver.pressOffTab.value()[i] = static_cast<unsigned char>(200 + i);
        const unsigned char date[4] = {0x00, 0x00, 0x98, 0x49};
        std::copy(date, date + 4, t.passport.initDate.value());
        *t.passport.mileage.value() = 120;
    });
    EXPECT_EQ(valueOf(text, "CHANGE_OVER_Rail_Temperature_ON"), "-20");
    EXPECT_EQ(valueOf(text, "PET_TO_GAS_CHANGE_OVER_Overlapping_Time"), "-128");
    EXPECT_EQ(valueOf(text, "AUTOCALIBRATION_tau"), "-1234");
    EXPECT_EQ(valueOf(text, "CHANGE_OVER_RPM_ON"), "65535");
    EXPECT_EQ(valueOf(text, "CHANGE_OVER_Pressure_ON"), "255");
    std::string map, psi;
    // The comma follows each number, the last one included.
    for (int i = 0; i < 90; ++i) map += std::to_string(i) + ",";
    for (int i = 0; i < 154; ++i) psi += std::to_string(1000 + i) + ",";
    EXPECT_EQ(valueOf(text, "Map"), map);
    EXPECT_EQ(valueOf(text, "KPsiMap"), psi);
    EXPECT_EQ(valueOf(text, "PRESSOFFTAB0"), "200");
    EXPECT_EQ(valueOf(text, "PRESSOFFTAB14"), "214");
    // The date is written byte by byte in decimal: 0x98 is 152 and 0x49 is 73.
    EXPECT_EQ(valueOf(text, "INIT_DATE2"), "152");
    EXPECT_EQ(valueOf(text, "INIT_DATE3"), "73");
    EXPECT_EQ(valueOf(text, "MILEAGE"), "120");
}

// One key name has two sources: the coefficient table up to 1099999 and the user map from 1100000.
// Both are filled with different numbers, so reading the wrong one shows. Values from 40000 also
// exceed a signed 16-bit number and would turn negative if read as one.
TEST(VehicleFormat, MapIsTheCoefficientTableBeforeTheNewGeneration) {
    auto fill = [](cDevTarvos& t) {
        for (int r = 0; r < 15; ++r) {
            for (int c = 0; c < 6; ++c) {
                t.calib.coeffs.value()[r][c] = static_cast<unsigned short>(40000 + r * 6 + c);
                t.calib.userMap.value()[r][c] = 7;
            }
        }
    };
    std::string coeffs, user;
    for (int i = 0; i < 90; ++i) coeffs += std::to_string(40000 + i) + ",", user += "7,";
    EXPECT_EQ(valueOf(textAt(1099999, fill), "Map"), coeffs);
    EXPECT_EQ(valueOf(textAt(10600, fill), "Map"), coeffs);
    EXPECT_EQ(valueOf(textAt(1100000, fill), "Map"), user);
}

TEST(VehicleFormat, PassportTexts) {
    const std::string text = textAt(1220000, [](cDevTarvos& t) {
        // The text ends at the leading FF, so the letters after it must not appear.
        const unsigned char make[10] = {0xFF, 'A', 'B', 0, 0, 0, 0, 0, 0, 0};
        std::copy(make, make + 10, t.passport.make.value());
        const char model[] = "ABCDEFGHIJKLMNOPQRST";   // all 20 bytes, no terminator
        std::copy(model, model + 20, t.passport.model.value());
        // CR and LF each become one blank, and the zero ends the text before 'y', which leaves "VI
        // N x".
        const unsigned char vin[17] = {'V', 'I', '\r', 'N', '\n', 'x', 0, 'y'};
        std::copy(vin, vin + 17, t.passport.vin.value());
        const unsigned char others[20] = {0xA5, 0x8A, ' ', 'z', 0xFF, 'q'};
        std::copy(others, others + 20, t.passport.others.value());
    });
    EXPECT_EQ(valueOf(text, "MAKE"), "");
    EXPECT_EQ(valueOf(text, "MODEL"), "ABCDEFGHIJKLMNOPQRST");
    // A line break from the controller must not end the value.
    EXPECT_EQ(valueOf(text, "VIN"), "VI N x");
    // The two bytes above 0x7F pass unchanged, and the FF cuts off 'q'.
    EXPECT_EQ(valueOf(text, "COMMENTS"), "\xA5\x8A z");
}

// The same cipher object serves both runs, so state left over from the first would change the
// second.
TEST(VehicleFormat, OneStateGivesOneByteString) {
    cDevTarvos tree;
    fillRandom(tree, 7, 1220000);
    TBlowfish cipher;
    const sVehicleFileCipher keys;
    const auto first = encipherVehicleText(vehicleDataText(tree), cipher, keys);
    const auto second = encipherVehicleText(vehicleDataText(tree), cipher, keys);
    EXPECT_EQ(first, second);
    // The cipher holds no key afterwards.
    EXPECT_FALSE(cipher.KeySet());
    // Whole blocks, padded to the next block.
    EXPECT_EQ(first.size(), (vehicleDataText(tree).size() / 8 + 1) * 8);
}

// Equal blocks encipher alike in ECB, so the start of a full file can be compared with a short
// text that has the same header.
TEST(VehicleFormat, TheHeaderEnciphersAsTheFormatExample) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    const auto file = encipher(vehicleDataText(tree));
    // "[HEADER]", "\r\nVersio", "n=122000": each block stands alone in ECB.
    const auto example = encipher("[HEADER]\r\nVersion=1220000\r\n");
    ASSERT_EQ(example.size(), 32u);
    // Only the first three blocks match. The fourth holds "0\r\n" in both, but then padding in the
    // example and more text in the file.
    EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 24),
              std::vector<unsigned char>(example.begin(), example.begin() + 24));
}

// Passport texts filled to the end and five-digit map numbers make these values as long as they
// can be. The map alone takes 154 times 6 bytes, or 924, with its commas.
TEST(VehicleFormat, LargestTextStaysBelowOneChunk) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    for (auto* f : {tree.passport.make.value(), tree.passport.model.value(), tree.passport.vin.value(),
                    tree.passport.others.value()}) {
        // Ten bytes is the whole of make but only part of the other three, which are filled to
        // their own lengths below.
        std::fill(f, f + 10, 'W');
    }
    std::fill(tree.passport.model.value(), tree.passport.model.value() + 20, 'W');
    std::fill(tree.passport.vin.value(), tree.passport.vin.value() + 17, 'W');
    std::fill(tree.passport.others.value(), tree.passport.others.value() + 20, 'W');
    for (int r = 0; r < 14; ++r) std::fill(tree.calib.psiMap.value()[r], tree.calib.psiMap.value()[r] + 11, 65535);
    EXPECT_LT(vehicleDataText(tree).size(), 4096u);
}
