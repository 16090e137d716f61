// The calibration window's number texts.

#include <gtest/gtest.h>

#include <optional>

#include "calib/Calib_form_numbers.h"

// Reads the window's number texts back into integers and checks that nothing is lost on the way.
// scaledDecimal works on the decimal digits and returns the value times a power of ten, while
// wholeNumberIn accepts an integer within given limits. Both return an empty optional for text
// they refuse. The middle test feeds texts from formatNumber through scaledDecimal and expects the
// original raw value.
TEST(CalibFormNumbers, ScaledDecimalReadsTheDigitsExactly) {
    struct Case {
        const char* text;
        const char* separator;
        int decimals;
        std::optional<long long> value;
    };
    // Surplus digits round half away from zero: 0,125 with two decimals gives 13 and -0,125 gives
    // -13. A missing fraction after the separator counts as zero, but the wrong separator is
    // refused.
    const Case cases[] = {
        {"0,05", ",", 2, 5},      {"0,29", ",", 2, 29},     {"1,10", ",", 2, 110},   {"2,55", ",", 2, 255},
        {"60,0", ",", 3, 60000},  {"0,3", ",", 3, 300},     {"65,5", ",", 3, 65500}, {"30", ",", 3, 30000},
        {"0.57", ".", 2, 57},     {"-1,5", ",", 3, -1500},  {"+2", ",", 2, 200},     {" 1,2 ", ",", 3, 1200},
        {"1,", ",", 2, 100},      {"0,125", ",", 2, 13},    {"0,124", ",", 2, 12},   {"-0,125", ",", 2, -13},
        {"0,29", ".", 2, {}},     {"", ",", 2, {}},         {",", ",", 2, {}},       {"1,2,3", ",", 2, {}},
        {"1e2", ",", 2, {}},      {"abc", ",", 2, {}},      {"1 2", ",", 2, {}},     {"-", ",", 2, {}},
        {"1234567890123456", ",", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scaledDecimal(c.text, c.separator, c.decimals), c.value);
    }
}

// Every value a load can show in a decimal list comes back as the raw value
// it was made from; truncating the binary product would lose one on some.
TEST(CalibFormNumbers, EveryShownPressureAndDelayConvertsBackToItsRawValue) {
    int truncationLosses = 0;
    for (int raw = 0; raw <= 255; ++raw) {
        const std::string shown = formatNumber(raw * 0.01, "0.00", ",");
        EXPECT_EQ(scaledDecimal(shown, ",", 2), raw) << shown;
        double parsed = 0;
        std::string dotted = shown;
        dotted[dotted.find(',')] = '.';
        parsed = std::stod(dotted);
        // Counts raw values that a plain double would miss: 0.29 * 100 comes out just under 29 and
        // truncates to 28.
        truncationLosses += static_cast<int>(parsed * 100) != raw;
    }
    EXPECT_GT(truncationLosses, 0);   // why the digits are read as digits

    // 655 tenths are 65500, the last full hundred that fits in 16 bits.
    for (int tenths = 0; tenths <= 655; ++tenths) {
        const std::string shown = formatNumber(tenths * 100 * 0.001, "0.0", ",");
        EXPECT_EQ(scaledDecimal(shown, ",", 3), tenths * 100) << shown;
    }
}

TEST(CalibFormNumbers, WholeNumbersWithinARange) {
    struct Case {
        const char* text;
        int lowest, highest;
        std::optional<int> value;
    };
    // A number outside the limits is refused, not clamped: 256 yields no value for a limit of 255.
    // The last case is too large for 32 bits and must not wrap into the range.
    const Case cases[] = {
        {"0", 0, 255, 0},     {"255", 0, 255, 255}, {"256", 0, 255, {}},     {"-1", 0, 255, {}},
        {" 42", 0, 255, 42},  {"65535", 0, 65535, 65535}, {"65536", 0, 65535, {}}, {"-7", -128, 127, -7},
        {"", 0, 255, {}},     {"1,5", 0, 255, {}},  {"12a", 0, 255, {}},     {"99999999999", 0, 65535, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeNumberIn(c.text, c.lowest, c.highest), c.value);
    }
}
