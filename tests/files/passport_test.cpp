// The passport's text fields, dates and mileage.
#include <gtest/gtest.h>

#include <vector>

#include "files/Misc_passport.h"

namespace {

// Takes ints so that a row can mix character literals with numbers such as 0xFF; the cast keeps
// the low eight bits.
std::vector<unsigned char> field(std::initializer_list<int> bytes) {
    std::vector<unsigned char> out;
    for (int b : bytes) out.push_back(static_cast<unsigned char>(b));
    return out;
}

}  // namespace

// The end of the text is whichever comes first: a zero, an FF or the length n. The rows without a
// terminator, such as the ten letters and the VIN, show that n alone must stop the read.
TEST(PassportField, TextEndsAtTheFirstZeroOrFfByte) {
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        int n;
        std::string text;
    } cases[] = {
        {"ABC then FF", field({0x41, 0x42, 0x43, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 10, "ABC"},
        {"ten letters", field({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}), 10, "ABCDEFGHIJ"},
        {"FF inside", field({0x41, 0x42, 0xFF, 0x43, 0x44}), 5, "AB"},
        {"zero inside", field({0x41, 0x42, 0x00, 0x43, 0x44}), 5, "AB"},
        {"all FF", std::vector<unsigned char>(20, 0xFF), 20, ""},
        {"all zero", std::vector<unsigned char>(20, 0x00), 20, ""},
        {"full VIN", field({'W', 'V', 'W', 'Z', 'Z', 'Z', '1', 'J', 'Z', '3', 'W', '3', '8', '6', '7', '5', '2'}), 17,
         "WVWZZZ1JZ3W386752"},
        {"code page bytes pass", field({0xA5, 0x8A, 0x41}), 3, "\xA5\x8A" "A"},
        {"no length", field({0x41}), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fieldText(c.bytes.data(), c.n), c.text);
    }
    // A null field gives empty text even with a length of 3, so the pointer has to be checked
    // before the bytes are read.
    EXPECT_EQ(fieldText(nullptr, 3), "");
}

// The copy stops at n bytes and fills the rest with zeroes. An FF inside the text is copied as it
// is, although fieldText would later end there.
TEST(PassportField, CopyZeroesTheFieldAndCutsTheText) {
    const struct {
        std::string text;
        int n;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"ABC", 10, field({0x41, 0x42, 0x43, 0, 0, 0, 0, 0, 0, 0})},
        {"", 4, field({0, 0, 0, 0})},
        {"ABCDEFGHIJKL", 10, field({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'})},
        {"x\xFFy", 5, field({'x', 0xFF, 'y', 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 0xEE filling shows any byte the copy leaves alone; a target of zeroes would hide
        // missing padding.
        std::vector<unsigned char> target(static_cast<std::size_t>(c.n), 0xEE);
        target.push_back(0x5A);   // the byte after the field stays
        copyToField(target.data(), c.n, c.text);
        // The last byte is the guard, so it is left out of the comparison with the field.
        EXPECT_EQ(std::vector<unsigned char>(target.begin(), target.end() - 1), c.bytes);
        EXPECT_EQ(target.back(), 0x5A);
    }
}

// The highest byte comes first: 38985 is 0x9849, stored as 00 00 98 49. Only 0 and -1, four zero
// bytes and four FF bytes, count as not set here; -2 is a set date, so a test on the sign would be
// wrong.
TEST(PassportDate, DayNumbersBigEndian) {
    const struct {
        std::int32_t day;
        std::vector<unsigned char> bytes;
        bool set;
    } cases[] = {
        {38718, field({0x00, 0x00, 0x97, 0x3E}), true},   // 1 January 2006
        {38985, field({0x00, 0x00, 0x98, 0x49}), true},   // 25 September 2006
        {1, field({0x00, 0x00, 0x00, 0x01}), true},       // 31 December 1899
        {0, field({0x00, 0x00, 0x00, 0x00}), false},
        {-1, field({0xFF, 0xFF, 0xFF, 0xFF}), false},
        {-2, field({0xFF, 0xFF, 0xFF, 0xFE}), true},
        {0x01020304, field({0x01, 0x02, 0x03, 0x04}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        unsigned char stored[4] = {};
        storePassportDay(stored, c.day);
        EXPECT_EQ(std::vector<unsigned char>(stored, stored + 4), c.bytes);
        EXPECT_EQ(passportDayNumber(c.bytes.data()), c.day);
        EXPECT_EQ(passportDateIsSet(c.bytes.data()), c.set);
    }
}

// Blanks and tabs around the digits and leading zeroes are accepted, while signs, hex, inner
// blanks and trailing letters are not. The twenty-digit row makes sure that a number too large for
// the usual integer types is refused instead of wrapping into range.
TEST(PassportMileage, DecimalFromZeroTo65535) {
    const struct {
        const char* text;
        bool accepted;
        unsigned short value;
    } cases[] = {
        {"120", true, 120},  {"0", true, 0},        {"65535", true, 65535}, {" 42 ", true, 42}, {"\t7", true, 7},
        {"0120", true, 120}, {"abc", false, 0},     {"", false, 0},         {"   ", false, 0}, {"70000", false, 0},
        {"65536", false, 0}, {"-1", false, 0},      {"+5", false, 0},       {"0x10", false, 0}, {"1 2", false, 0},
        {"12a", false, 0},   {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 777 is no row's expected value, so it shows that a refused text leaves the caller's
        // variable unchanged.
        unsigned short value = 777;
        EXPECT_EQ(parseMileage(c.text, value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : 777);
    }
}
