// The main window's plain texts and orders: port names, controller text
// fields, the type label and the flashing program's arguments.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/Gui_main_texts.h"

// Runs the text helpers over tables of inputs and compares each result with an exact expected
// value. Port detection needs more preparation: a temporary folder imitates the sysfs tty tree,
// and both the folder setting and an environment variable are changed before detectedPorts runs
// and put back after it. Eliding is measured through a width function passed in by the caller, so
// these tests need no font or window.
TEST(MainTexts, PortNamesInNaturalOrderUsbAdaptersFirst) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"/dev/ttyUSB2", "/dev/ttyUSB10", true},
        {"/dev/ttyUSB10", "/dev/ttyUSB2", false},
        {"/dev/ttyUSB31", "/dev/ttyACM0", true},
        {"/dev/ttyACM0", "/dev/ttyUSB31", false},
        {"/dev/ttyACM9", "/dev/ttyS0", true},
        {"/dev/ttyACM2", "/dev/ttyACM10", true},
        {"/dev/ttyS2", "/dev/ttyS10", true},
        {"/dev/ttyS0", "/dev/pts/3", true},
        {"/dev/pts/3", "/dev/ttyUSB0", false},
        // Everything else keeps the order it was found in.
        {"/dev/pts/3", "/dev/pts/12", false},
        {"/dev/pts/12", "/dev/pts/3", false},
        {"/dev/ttyUSB", "/dev/ttyUSB0", false},
        {"/dev/ttyUSB0", "/dev/ttyUSB", true},
        {"/dev/ttyS1", "/dev/ttyS01", false},
        {"/dev/ttyS01", "/dev/ttyS1", false},
        // A family is known by its whole name, in /dev only.
        {"/dev/ttyUSBx1", "/dev/ttyS0", false},
        {"/tmp/ttyUSB0", "/dev/ttyS0", false},
    };
    // Numbers compare by value, so ttyUSB2 comes before ttyUSB10 although the character 1 sorts
    // before 2. Pairs that give false both ways, such as ttyS1 and ttyS01, count as equal, so only
    // a stable sort keeps them in the order found.
    for (const Case& c : cases) EXPECT_EQ(portNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

namespace {

// A sysfs tty folder: one entry per name, with a device behind it unless
// the name is in virtual, and a UART type when given (0: no UART there).
struct sTtyEntry {
    std::string name;
    bool device = true;
    // With -1 no type file is written, which is not the same as a file holding 0: the ttyUSB
    // entries have no file and are still listed, while ttyS3 with 0 is left out.
    int uartType = -1;
};

// The folder stays on disk after the return; the caller has to remove it.
std::filesystem::path makeTtyFolder(const std::vector<sTtyEntry>& entries) {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/karsolin-tty-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    for (const sTtyEntry& e : entries) {
        std::filesystem::create_directories(root / e.name);
        if (e.device) std::filesystem::create_directories(root / e.name / "device");
        // The temporary stream closes at the end of the statement, so the type is on disk before
        // detection reads it.
        if (e.uartType >= 0) std::ofstream(root / e.name / "type") << e.uartType << "\n";
    }
    return root;
}

}  // namespace

TEST(MainTexts, TheDetectedPortsComeUsbAdaptersFirstThenOnBoardThenTheExtraPorts) {
    const std::filesystem::path tty = makeTtyFolder({
        {"ttyS0", true, 4}, {"ttyS10", true, 4}, {"ttyS2", true, 4}, {"ttyS3", true, 0},   // no UART
        {"ttyUSB1"}, {"ttyUSB0"}, {"ttyACM10"}, {"ttyACM2"}, {"ttyAMA0"},
        {"tty1", false}, {"ptmx", false},                                                 // no device
    });
    setSystemTtyFolder(tty.string());
    // The extra ports are split at the colons and keep their given order: emulated-b stays ahead
    // of emulated-a.
    setenv("KARSOLIN_EXTRA_PORTS", "/tmp/emulated-b:/dev/pts/7:/tmp/emulated-a", 1);
    // The result is taken first and checked last, so the variable, the folder setting and the
    // temporary tree are already restored when a mismatch is reported.
    const std::vector<std::string> ports = detectedPorts();
    unsetenv("KARSOLIN_EXTRA_PORTS");
    setSystemTtyFolder("/sys/class/tty");
    std::filesystem::remove_all(tty);
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM2", "/dev/ttyACM10",
                                               "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyAMA0",
                                               "/tmp/emulated-b", "/dev/pts/7", "/tmp/emulated-a"}));
}

TEST(MainTexts, APortIsShownByItsDeviceName) {
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/ttyS10", "ttyS10"},
        {"/dev/pts/3", "pts/3"},
        {"/tmp/karsolin-run.Ab12Cd/controller", "/tmp/karsolin-run.Ab12Cd/controller"},
        {"/dev/", "/dev/"},
        {"/devices/x", "/devices/x"},
        {"ttyX", "ttyX"},
        {"", ""},
    };
    // The /dev/ prefix is dropped only when something follows it and only with its closing slash,
    // so /dev/ and /devices/x stay whole, while pts/3 keeps its subfolder.
    for (const Case& c : cases) EXPECT_EQ(portDisplayName(c.path), c.shown) << c.path;
}

TEST(MainTexts, APortTextIsElidedInTheMiddleKeepingTheDeviceName) {
    // One unit of width per character.
    const TextWidth perCharacter = [](const std::u32string& s) { return static_cast<int>(s.size()); };
    const std::u32string emulator = U"/tmp/karsolin-run.Ab12Cd/a-long-folder-of-the-emulator/controller";
    struct Case {
        const char* name;
        std::u32string before, port, after;
        int width;
        std::u32string shown;
    } cases[] = {
        {"fits", U"connected (", U"ttyUSB0", U")", 19, U"connected (ttyUSB0)"},
        {"folder elided", U"connected (", U"/tmp/abcdefgh/controller", U")", 30,
         U"connected (/tmp\u2026gh/controller)"},
        {"only the name left of the folder", U"connected (", U"/tmp/abcdefgh/controller", U")", 23,
         U"connected (\u2026controller)"},
        {"text before elided", U"Connecting to ECU (", U"/tmp/abcdefgh/controller", U")...", 24,
         U"Conn\u2026CU (\u2026controller)..."},
        {"a name without a folder", U"Connecting to ECU (", U"ttyUSB0", U")", 20, U"Connec\u2026ECU (ttyUSB0)"},
        {"not even the name", U"connected (", U"ttyUSB0", U")", 6, U"\u2026tt\u20260)"},
        {"nothing at all", U"a", U"b", U"c", 0, U"\u2026"},
    };
    for (const Case& c : cases) {
        // The port's folder shrinks first, then the text before it, and the name last. At width 30
        // the surrounding texts take 11 + 1, leaving 18 for /tmp…gh/controller; at 23 only 11
        // remain, just enough for …controller.
        const std::u32string shown = fitPortText(c.before, c.port, c.after, c.width, perCharacter);
        EXPECT_EQ(shown, c.shown) << c.name;
        // At width 0 the result is still one ellipsis, which is wider than the limit, so that case
        // is left out of the width check.
        if (c.width > 0) {
            EXPECT_LE(perCharacter(shown), c.width) << c.name;
        }
    }
    // Down to the width of an ellipsis, the name behind an ellipsis and the
    // text after it (20), the name stays whole; the text always fits.
    for (int width = 1; width < 80; ++width) {
        const std::u32string shown = fitPortText(U"Connecting to ECU (", emulator, U").......", width, perCharacter);
        EXPECT_LE(perCharacter(shown), width) << width;
        // The 20 is 1 for the ellipsis replacing the text before, 1 + 10 for …controller and 8 for
        // the text after.
        if (width >= 20) {
            EXPECT_NE(shown.find(U"controller"), std::u32string::npos) << width;
        }
    }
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
    // The count bounds the read when no end byte comes: three letters with a count of 2 give AB.
    // Byte 0xE9 passes through unconverted. Its literal is split because A is a hex digit and
    // would otherwise join the escape.
    for (const Case& c : cases) EXPECT_EQ(fieldText(c.bytes.data(), c.n), c.text);
    EXPECT_EQ(fieldText(nullptr, 3), "");
}

TEST(MainTexts, TypeLabel) {
    // The digits are the first number, a zero and the second number, so 6 and 4 give 604; the flag
    // only appends Plus.
    EXPECT_EQ(ecuTypeLabel(6, 4, false), "Morvane604S");
    EXPECT_EQ(ecuTypeLabel(5, 1, false), "Morvane501S");
    EXPECT_EQ(ecuTypeLabel(7, 2, true), "Morvane702S Plus");
}

TEST(MainTexts, FlasherArguments) {
    EXPECT_EQ(flasherArguments("/dev/ttyS2", "pl"),
              (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=/dev/ttyS2", "--lang=PL"}));
    EXPECT_EQ(flasherArguments("/dev/ttyUSB0", "pt_BR"),
              (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=/dev/ttyUSB0", "--lang=PT"}));
    // An empty port still yields its argument, so the list keeps four entries.
    EXPECT_EQ(flasherArguments("", "en"), (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=", "--lang=EN"}));
    EXPECT_EQ(shortLanguageCode("pl_PL"), "pl");
    EXPECT_EQ(shortLanguageCode("pl"), "pl");
    // Only a plain region such as _PL is cut off; a longer tail leaves the code unchanged.
    EXPECT_EQ(shortLanguageCode("sr_Latn"), "sr_Latn");
    EXPECT_EQ(shortLanguageCode("de_DE@x"), "de_DE@x");
}
