#include <gtest/gtest.h>

#include "widgets/Wg_chart_format.h"

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* point;  // with a decimal point and comma groups
    const char* comma;  // with a decimal comma and dot groups
};

class ChartFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ChartFormat, PatternUnderBothSeparators) {
    const FormatCase c = GetParam();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(chartValueText(c.value, QString::fromUtf8(c.pattern), english).toStdString(), c.point);
    EXPECT_EQ(chartValueText(c.value, QString::fromUtf8(c.pattern), german).toStdString(), c.comma);
}

INSTANTIATE_TEST_SUITE_P(
    Chart, ChartFormat,
    ::testing::Values(
        // The axis formats of the lambda, trim and multiplier charts.
        FormatCase{0.2, "#,##0.### V", "0.2 V", "0,2 V"}, FormatCase{1, "#,##0.### V", "1 V", "1 V"},
        FormatCase{0.8, "#,##0.### V", "0.8 V", "0,8 V"}, FormatCase{-50, "#,##0.### %", "-50 %", "-50 %"},
        FormatCase{2.5, "#,##0.### ", "2.5 ", "2,5 "}, FormatCase{1234.5678, "#,##0.###", "1,234.568", "1.234,568"},
        FormatCase{1234567, "#,##0.###", "1,234,567", "1.234.567"},
        // Value marks of the multiplier points.
        FormatCase{1.23, "#,##0.###", "1.23", "1,23"}, FormatCase{0.1, "#,##0.###", "0.1", "0,1"},
        // Fixed decimals and leading zeros.
        FormatCase{1.005, "0.00", "1.00", "1,00"}, FormatCase{13.8, "00.0", "13.8", "13,8"},
        FormatCase{5, "000", "005", "005"}, FormatCase{-0.0001, "0.00", "0.00", "0,00"},
        FormatCase{0.5, "#.##", ".5", ",5"}, FormatCase{7, "'x='0", "x=7", "x=7"}));

TEST(ChartFormat, EmptyPatternGivesThePlainNumber) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(chartValueText(2.25, QString(), english), QStringLiteral("2.25"));
}

}  // namespace
