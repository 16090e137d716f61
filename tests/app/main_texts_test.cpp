// The main window's plain texts and orders: port names, controller text
// fields, firmware versions, the type label and the flashing program's
// arguments.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/Gui_main_texts.h"

TEST(MainTexts, PortNamesInNaturalOrderByDeviceKind) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"/dev/ttyS2", "/dev/ttyS10", true},
        {"/dev/ttyS10", "/dev/ttyS2", false},
        {"/dev/ttyS31", "/dev/ttyACM0", true},
        {"/dev/ttyACM9", "/dev/ttyUSB0", true},
        {"/dev/ttyUSB2", "/dev/ttyUSB10", true},
        {"/dev/ttyUSB0", "/dev/pts/3", true},
        {"/dev/pts/3", "/dev/ttyS0", false},
        // Everything else keeps the order it was found in.
        {"/dev/pts/3", "/dev/pts/12", false},
        {"/dev/pts/12", "/dev/pts/3", false},
        {"/dev/ttyS", "/dev/ttyS0", false},
        {"/dev/ttyS0", "/dev/ttyS", true},
        {"/dev/ttyS1", "/dev/ttyS01", false},
        {"/dev/ttyS01", "/dev/ttyS1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(portNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;

    std::vector<std::string> ports{"/dev/pts/7", "/dev/ttyUSB1", "/dev/ttyS10", "/dev/ttyACM0",
                                   "/dev/ttyS2", "/dev/pts/2",   "/dev/ttyUSB0"};
    std::stable_sort(ports.begin(), ports.end(), portNameLess);
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyACM0", "/dev/ttyUSB0",
                                               "/dev/ttyUSB1", "/dev/pts/7", "/dev/pts/2"}));
}

TEST(MainTexts, FieldTextStopsAtTheFirstZeroOrFfByte) {
    struct Case {
        std::vector<unsigned char> bytes;
        int n;
        const char* text;
    } cases[] = {
        {{0x41, 0x42, 0x00, 0x43}, 4, "AB"},
        {{0x41, 0xFF, 0x42}, 3, "A"},
        {{0x41, 0x42}, 2, "AB"},
        {{0x41, 0x42, 0x43}, 2, "AB"},
        {{0x00, 0x41}, 2, ""},
        {{0xFF, 0xFF}, 2, ""},
        {{0x41}, 0, ""},
        {{0xE9, 0x41}, 2, "\xE9" "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(fieldText(c.bytes.data(), c.n), c.text);
    EXPECT_EQ(fieldText(nullptr, 3), "");
}

TEST(MainTexts, FirmwareVersionTexts) {
    struct Case {
        unsigned v;
        const char* version;
        const char* release;
    } cases[] = {
        {10900, "1.09.00", "0"},   {10803, "1.08.03", "3"},   {1220000, "1.22.00", "0"},
        {1101341, "1.10.13", "41"}, {1000000, "100.00.00", "0"}, {1000001, "1.00.00", "1"},
        {5, "..5", "5"},           {0, "..0", "0"},
    };
    for (const Case& c : cases) {
        const sFirmwareVersionText t = firmwareVersionText(c.v);
        EXPECT_EQ(t.version, c.version) << c.v;
        EXPECT_EQ(t.release, c.release) << c.v;
    }
}

TEST(MainTexts, TypeLabel) {
    EXPECT_EQ(ecuTypeLabel(6, 4, false), "Morvane604S");
    EXPECT_EQ(ecuTypeLabel(5, 1, false), "Morvane501S");
    EXPECT_EQ(ecuTypeLabel(7, 2, true), "Morvane702S Plus");
}

TEST(MainTexts, FlasherArguments) {
    EXPECT_EQ(flasherArguments("/dev/ttyS2", "pl"),
              (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=/dev/ttyS2", "--lang=PL"}));
    EXPECT_EQ(flasherArguments("/dev/ttyUSB0", "pt_BR"),
              (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=/dev/ttyUSB0", "--lang=PT"}));
    EXPECT_EQ(flasherArguments("", "en"), (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=", "--lang=EN"}));
    EXPECT_EQ(shortLanguageCode("pl_PL"), "pl");
    EXPECT_EQ(shortLanguageCode("pl"), "pl");
    EXPECT_EQ(shortLanguageCode("sr_Latn"), "sr_Latn");
    EXPECT_EQ(shortLanguageCode("de_DE@x"), "de_DE@x");
}
