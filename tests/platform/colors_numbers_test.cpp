/*
 * Checks two conversions: window colours held as integers against QColor, in both directions, and
 * numbers against text under the user's locale. The number test puts the same values through
 * formatting and parsing in a US English block and then a German one, so only the separator may
 * differ between the two sets of results.
 */
#include <QLocale>

#include <gtest/gtest.h>

#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"
#include "test_application.h"

TEST(WindowColors, ConvertBothWaysExactly) {
    struct Case {
        int value;
        QColor color;
    } cases[] = {
        {64, QColor(64, 0, 0)},           // dark red
        {16384, QColor(0, 64, 0)},        // dark green
        {255, QColor(255, 0, 0)},         // red
        {65280, QColor(0, 255, 0)},       // lime
        {0xFF0000, QColor(0, 0, 255)},    // blue in the high byte
        {0, QColor(0, 0, 0)},
        {0xFFFFFF, QColor(255, 255, 255)},
        {0xABE8E9, QColor(0xE9, 0xE8, 0xAB)},
    };
    for (const Case& c : cases) {
        // Red sits in the low byte: 0xABE8E9 splits into red 0xE9, green 0xE8 and blue 0xAB.
        EXPECT_EQ(colorFromWindowColor(c.value), c.color) << c.value;
        EXPECT_EQ(windowColorFromColor(c.color), c.value) << c.value;
    }
    // Only 0 to 0xFFFFFF are plain colours; a negative value or one past that range must give an
    // invalid QColor.
    EXPECT_FALSE(colorFromWindowColor(-16777201).isValid());   // a system colour
    EXPECT_FALSE(colorFromWindowColor(0x1000000).isValid());
    // A colour held as HSV has to be turned into RGB first: hue 120 at full strength is green 255,
    // and 255 * 256 = 65280.
    EXPECT_EQ(windowColorFromColor(QColor::fromHsv(120, 255, 255)), 65280);
}

TEST(NumberPatterns, FollowTheUsersDecimalSeparator) {
    testApplication();
    {
        ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(decimalSeparator(), QStringLiteral("."));
        // 1.125 and 5.25 are exact in binary, so both are true ties: they must round up to 1.13
        // and 5.3, where rounding to even would give 1.12 and 5.2.
        EXPECT_EQ(FormatFloat("0.00", 1.125), QStringLiteral("1.13"));
        EXPECT_EQ(FormatFloat("00.0", 5.25), QStringLiteral("05.3"));
        EXPECT_EQ(FormatFloat("000", 42), QStringLiteral("042"));
        EXPECT_EQ(FormatFloat("0.0", 0.1f), QStringLiteral("0.1"));
        double v = 0;
        EXPECT_TRUE(TextToFloat(QStringLiteral("0.7"), v));
        EXPECT_DOUBLE_EQ(v, 0.7);
        EXPECT_FALSE(TextToFloat(QStringLiteral("0,7"), v));
    }
    {
        ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(decimalSeparator(), QStringLiteral(","));
        EXPECT_EQ(FormatFloat("0.00", 1.125), QStringLiteral("1,13"));
        EXPECT_EQ(FormatFloat("00.0", 5.25), QStringLiteral("05,3"));
        EXPECT_EQ(FormatFloat("000", 42), QStringLiteral("042"));
        EXPECT_EQ(FormatFloat("0.0", 0.1f), QStringLiteral("0,1"));
        double v = 0;
        EXPECT_TRUE(TextToFloat(QStringLiteral("0,7"), v));
        EXPECT_DOUBLE_EQ(v, 0.7);
        EXPECT_FALSE(TextToFloat(QStringLiteral("0.7"), v));
    }
}
