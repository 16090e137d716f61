// The diagnostics window's live read-outs on plain values.

#include <gtest/gtest.h>

#include <string>

#include "device/Dev_tarvos.h"
#include "gui/diag/core/App_diag_values.h"

// Checks how raw controller values become the texts of the window's labels. diagLiveValues fills
// an sDiagLiveValues from a device tree, and diagLiveTexts formats it with an rpm and a decimal
// separator given by the caller, so tests can also fill the struct by hand. The firmware in the
// struct decides which fields count: pressure, sensor flag and position times each have a limit of
// their own, tried on both sides. addRpmSample keeps its state in the caller's history and index,
// so the calls of the rpm test build on each other and their order matters.
TEST(DiagRpm, TheMeanOfThreeSlotsAlwaysDividesBy3) {
    int history[3] = {};
    int index = 0;
    // From program start: empty slots count as 0.
    EXPECT_EQ(addRpmSample(history, index, 900), 300);
    EXPECT_EQ(addRpmSample(history, index, 900), 600);
    EXPECT_EQ(addRpmSample(history, index, 900), 900);
    // Truncated; the oldest sample drops out.
    EXPECT_EQ(addRpmSample(history, index, 1000), 933);
    // 900 + 1000 + 1000 = 2900, and a third of it, 966.67, is cut and not rounded.
    EXPECT_EQ(addRpmSample(history, index, 1000), 966);
    EXPECT_EQ(addRpmSample(history, index, 1001), 1000);
    // Six samples have gone round the three slots twice, so the index is back at its start.
    EXPECT_EQ(index, 0);
    // The largest samples do not overflow.
    for (int i = 0; i < 3; ++i) addRpmSample(history, index, 65535);
    // Three such samples sum to 196605, so the sum needs more than 16 bits.
    EXPECT_EQ(addRpmSample(history, index, 65535), 65535);
}

TEST(DiagPressure, BySensorCodeWithTheManifoldFrom1100000) {
    // With gasPress 120 and map 95 the rules can be told apart: 2.15 is the sum of the two, 2.20
    // is gasPress plus 100, 2.40 is gasPress doubled and 1.20 is gasPress alone. An unlisted code
    // such as 0 or 4 gives 0.00 from 1100000, but plain gasPress below it.
    struct Case {
        unsigned firmware;
        unsigned char sensor;
        const char* text;
    } cases[] = {
        {1100000, 1, "2.15"}, {1100000, 2, "2.20"}, {1100000, 3, "2.40"}, {1100000, 0, "0.00"}, {1100000, 4, "0.00"},
        {1220000, 1, "2.15"}, {1099999, 1, "1.20"}, {1099999, 2, "1.20"}, {1099999, 3, "2.40"}, {1099999, 0, "1.20"},
        {10600, 4, "1.20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " code " << int(c.sensor));
        sDiagLiveValues v;
        v.firmware = c.firmware;
        v.gasPress = 120;
        v.map = 95;
        v.sensorType = c.sensor;
        EXPECT_EQ(diagLiveTexts(v, 0, ".").pressure, c.text);
    }
    sDiagLiveValues v;
    v.firmware = 1220000;
    // 255 + 255 = 510 does not fit in a byte, so the sum must not wrap at 8 bits.
    v.gasPress = 255;
    v.map = 255;
    v.sensorType = 1;
    EXPECT_EQ(diagLiveTexts(v, 0, ",").pressure, "5,10");
}

TEST(DiagTexts, NumbersRoundHalvesAwayFromZeroWithTheUsersSeparator) {
    // 125 is 0.125 ms, an exact half even as a double; rounding halves to even would give 0.12
    // instead of 0.13.
    const std::pair<unsigned, const char*> milliseconds[] = {
        {0, "0.00"},      {125, "0.13"},    {625, "0.63"},   {1005, "1.01"},
        {12345, "12.35"}, {65535, "65.53"}, {5, "0.01"},     {4, "0.00"},
        // The product is a double: 4.005 lies just below, 1.005 just above.
        {4005, "4.00"},
    };
    for (const auto& [us, text] : milliseconds) {
        SCOPED_TRACE(us);
        EXPECT_EQ(millisecondsText(us, "."), text);
    }
    EXPECT_EQ(millisecondsText(125, ","), "0,13");

    sDiagLiveValues v;
    // The full byte 255 reads 5.00, so 23 is 23 * 5 / 255 = 0.451.
    v.lambda = 23;
    EXPECT_EQ(diagLiveTexts(v, 7, ".").lambda, "0.45");
    // The rpm text comes from the second argument, not from v.rpm. It is padded to three digits,
    // and longer numbers are not cut.
    EXPECT_EQ(diagLiveTexts(v, 7, ".").rpm, "007");
    EXPECT_EQ(diagLiveTexts(v, 1000, ".").rpm, "1000");
    v.lambda = 255;
    EXPECT_EQ(diagLiveTexts(v, 0, ",").lambda, "5,00");

    const std::pair<unsigned, const char*> volts[] = {{50, "5.0V"}, {118, "11.8V"}, {145, "14.5V"}, {0, "0.0V"},
                                                      {255, "25.5V"}};
    for (const auto& [tenths, text] : volts) EXPECT_EQ(voltageText(tenths, "."), text);
    EXPECT_EQ(voltageText(118, ","), "11,8V");
}

TEST(DiagTexts, TemperaturesAndRunTime) {
    EXPECT_EQ(temperatureText(-5), "-5°C");
    EXPECT_EQ(temperatureText(40), "40°C");
    EXPECT_EQ(temperatureText(-128), "-128°C");
    EXPECT_EQ(std::string(noTemperatureText), "--- °C");

    // Minutes become days / hours:minutes. 19515 is 13 days of 1440 and 795 minutes more, which is
    // 13:15. The day count is padded to two digits but may grow beyond them.
    const std::pair<unsigned, const char*> uptimes[] = {
        {0, "00 / 00:00"},     {1439, "00 / 23:59"},  {1440, "01 / 00:00"},
        {19515, "13 / 13:15"}, {144000, "100 / 00:00"}, {0xFFFFFFFF, "2982616 / 04:15"},
    };
    for (const auto& [minutes, text] : uptimes) EXPECT_EQ(uptimeText(minutes), text) << minutes;
}

TEST(DiagTexts, TheSensorFlagComesFromStatusOldUpTo1101335AndFromStatus1After) {
    // Bit 0 is the one that counts: 0xFE in status1 still gives dashes. In the rows around the
    // limit the two fields disagree, so reading the wrong one would show.
    struct Case {
        unsigned firmware;
        unsigned char status1;
        unsigned short statusOld;
        const char* rail;
    } cases[] = {
        {1101335, 0, 1, "-5°C"},    {1101335, 1, 0, "--- °C"}, {1101336, 1, 0, "-5°C"},
        {1101336, 0, 1, "--- °C"},  {1101336, 0xFE, 0, "--- °C"}, {10600, 0, 0xFFFF, "-5°C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        sDiagLiveValues v;
        v.firmware = c.firmware;
        v.status1 = c.status1;
        v.statusOld = c.statusOld;
        v.railTemp = -5;
        v.reducerTemp = 40;
        const sDiagLiveTexts t = diagLiveTexts(v, 0, ".");
        EXPECT_EQ(t.railTemp, c.rail);
        // One flag governs both temperatures: they are shown or dashed together.
        EXPECT_EQ(t.reducerTemp, std::string(c.rail) == "-5°C" ? "40°C" : "--- °C");
    }
}

TEST(DiagTexts, PositionTimesOnlyFrom1100035) {
    sDiagLiveValues v;
    for (int i = 0; i < 8; ++i) {
        v.positionPetTimes[i] = static_cast<unsigned short>(1000 * (i + 1));
        v.positionGasTimes[i] = static_cast<unsigned short>(125 + i);
    }
    v.firmware = 1100034;
    // Below the limit positionTimes is false although the times in the struct are filled.
    EXPECT_FALSE(diagLiveTexts(v, 0, ".").positionTimes);
    v.firmware = 1100035;
    const sDiagLiveTexts t = diagLiveTexts(v, 0, ",");
    ASSERT_TRUE(t.positionTimes);
    EXPECT_EQ(t.positionPet[0], "1,00");
    EXPECT_EQ(t.positionPet[7], "8,00");
    EXPECT_EQ(t.positionGas[0], "0,13");
    // The last time is 132, so 0.132 rounds down to the same text that 0.125 rounds up to.
    EXPECT_EQ(t.positionGas[7], "0,13");
}

TEST(DiagLiveValues, ReadFromATreeCopy) {
    cDevTarvos tree;
    tree.setVersion(1220000);
    *tree.controller.softwareVer.value() = 1220000;
    *tree.display.rpm.value() = 812;
    *tree.display.petInjTime.value() = 3125;
    *tree.display.gasInjTime.value() = 4005;
    *tree.display.railTemp.value() = -12;
    *tree.display.ecuTemp.value() = 55;
    *tree.config.pressSensor.sensorType.value() = 2;
    *tree.controller.ecuUptime.value() = 1441;
    *tree.controller.ecuStartupCnt.value() = 65535;
    tree.diagn2.gasInjTime.value()[7] = 999;
    *tree.display.currFuel.value() = 2;
    const sDiagLiveValues v = diagLiveValues(tree);
    EXPECT_EQ(v.firmware, 1220000u);
    EXPECT_EQ(v.rpm, 812);
    // The rail temperature is checked here as a number, since its text would also depend on
    // status1, which this test does not set.
    EXPECT_EQ(v.railTemp, -12);
    EXPECT_EQ(v.sensorType, 2);
    EXPECT_EQ(v.positionGasTimes[7], 999);
    const sDiagLiveTexts t = diagLiveTexts(v, 812, ".");
    EXPECT_EQ(t.petInj, "3.13");
    EXPECT_EQ(t.gasInj, "4.00");
    EXPECT_EQ(t.ecuTemp, "55°C");
    EXPECT_EQ(t.startupCount, "65535");
    EXPECT_EQ(t.uptime, "01 / 00:01");
    EXPECT_EQ(t.positionGas[7], "1.00");
}
