/*
 * Runs tables of cases through three conversions between text and numbers: whole numbers from
 * text, floats to text by a pattern, and floats from text with a given decimal separator. The two
 * reading functions return whether the text was accepted and write the number through a reference.
 * On refusal that variable must keep its old value, which the tests check with a preset number.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Msw_number_text.h"

TEST(StrToInt, ReadsWhatTheFrameworkReads) {
    // Blanks are accepted in front but not behind. Hexadecimal may use all 32 bits, so $FFFFFFFF
    // gives -1, while decimal 2147483648 is out of range.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"  -17", true, -17},
        {"+5", true, 5},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"$100000000", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"0x", false, 0},
    };
    for (const Case& c : cases) {
        // Any value that no case expects would do; it must still be there after a refusal.
        int v = 12345;
        EXPECT_EQ(strToInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(FormatFloatPattern, PicturesOfTheWindows) {
    // A 0 in the pattern forces a digit and a # shows one only when needed, so 2.0 gives "2" with
    // "0.##". Digits before the point are never cut: 123.4 with "00.0" stays "123.4".
    struct Case {
        double value;
        const char* pattern;
        const char* sep;
        const char* expected;
    } cases[] = {
        {0.1, "0.0", ".", "0.1"},
        {0.1, "0.0", ",", "0,1"},
        {0.25, "0.0", ".", "0.3"},      // halves away from zero
        {-0.25, "0.0", ".", "-0.3"},
        {0.0, "0.0", ".", "0.0"},
        {-0.04, "0.0", ".", "0.0"},     // rounds to zero: no sign
        {3.14159, "0.00", ",", "3,14"},
        {2.5, "00.0", ".", "02.5"},
        {123.4, "00.0", ".", "123.4"},
        {7, "000", ".", "007"},
        {7.5, "000", ".", "008"},
        {1234, "000", ".", "1234"},
        {9.96, "0.0", ".", "10.0"},     // carry into a new digit
        {0.05, "0.0", ".", "0.1"},
        {1e-9, "0.00", ".", "0.00"},
        {1.5, "0.##", ".", "1.5"},
        {2.0, "0.##", ".", "2"},
        {double(0.7f), "0.0", ".", "0.7"},
        {12.5, "0.0 V", ".", "12.5 V"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFloatPattern(c.value, c.pattern, c.sep), c.expected) << c.value << " " << c.pattern;
    }
}

TEST(ParseLocaleFloat, AcceptsTheLocaleFormOnly) {
    // Only the separator passed in is accepted, and blanks may stand on both sides. A number too
    // big for a double, such as 1e999, is refused.
    struct Case {
        const char* text;
        const char* sep;
        bool ok;
        double value;
    } cases[] = {
        {"0.7", ".", true, 0.7},
        {"0,7", ",", true, 0.7},
        {"0,7", ".", false, 0},
        {"0.7", ",", false, 0},
        {"  -1.5  ", ".", true, -1.5},
        {"+2", ".", true, 2},
        {"1e3", ".", true, 1000},
        {"1,5E-1", ",", true, 0.15},
        {".5", ".", true, 0.5},
        {"5.", ".", true, 5},
        {"", ".", false, 0},
        {"   ", ".", false, 0},
        {".", ".", false, 0},
        {"1e", ".", false, 0},
        {"1.000,5", ",", false, 0},   // no thousands separators
        {"1.2.3", ".", false, 0},
        {"abc", ".", false, 0},
        {"1e999", ".", false, 0},
        {"0", ".", true, 0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(parseLocaleFloat(c.text, c.sep, v), c.ok) << c.text;
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        else EXPECT_EQ(v, -99) << c.text;
    }
}
