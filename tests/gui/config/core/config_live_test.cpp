// The configuration window's live part from one sample.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_live.h"

namespace {

// Fixture that feeds the live part one sample at a time. The preview, the LEDs and the blink
// counter live here because they carry state from one call to the next.
class ConfigLive : public ::testing::Test {
protected:
    sConfigLive sample(unsigned rpm) {
        *t->display.rpm.value() = static_cast<unsigned short>(rpm);
        // Besides returning the texts and flags, the call advances the three state members, so the
        // number of sample() calls in a test matters.
        return configurationLive(*t, preview, leds, blinkCount);
    }

    std::unique_ptr<cDevTarvos> t = std::make_unique<cDevTarvos>();
    cRpmPreview preview;
    sConsoleLeds leds = darkConsoleLeds();
    std::int32_t blinkCount = 0;
};

}  // namespace

TEST_F(ConfigLive, TheRpmPreviewIsTheMeanOfThreeSamples) {
    struct Case {
        const char* name;
        std::vector<unsigned> samples;
        std::vector<std::string> shown;
    };
    // The window starts as three zeros and is divided by three from the start: 900 gives 300, then
    // 600, then 900. After that 750 replaces one 900, and 2550 / 3 is 850. The division truncates
    // (2 / 3 shows as 000), short results are padded to three digits, and three times 65535 needs
    // a sum wider than 16 bits.
    const Case cases[] = {
        {"a fresh start counts the zeros", {900, 900, 900, 750, 750, 750}, {"300", "600", "900", "850", "800", "750"}},
        {"steady zero", {0, 0, 0}, {"000", "000", "000"}},
        {"steady 12000", {12000, 12000, 12000}, {"4000", "8000", "12000"}},
        {"truncated", {1, 1, 0}, {"000", "000", "000"}},
        {"the top of the range", {65535, 65535, 65535}, {"21845", "43690", "65535"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new preview per case, or the last samples of the previous case would still be part of
        // the mean.
        preview = cRpmPreview();
        std::vector<std::string> shown;
        for (unsigned rpm : c.samples) shown.push_back(sample(rpm).rpmText);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(ConfigLive, TheRawGasLevelOnlyWhereTheFirmwareHasIt) {
    *t->config.gasLevelSensor.rawGasLevel.value() = 187;
    // The limit is inclusive: 1101336 shows the value, while 1101335 shows a dash although the
    // tree holds the same 187.
    const std::pair<unsigned, std::string> cases[] = {
        {1101336, "187"}, {1220000, "187"}, {1101335, "-"}, {10600, "-"},
    };
    for (const auto& [firmware, text] : cases) {
        SCOPED_TRACE(firmware);
        *t->controller.softwareVer.value() = firmware;
        EXPECT_EQ(sample(0).rawGasLevelText, text);
    }
}

TEST_F(ConfigLive, TheFilterCaptionFollowsCalibStep) {
    // The two low bits decide: 4 has them clear and counts as on, like 0.
    const std::pair<unsigned char, bool> cases[] = {{0, true}, {3, false}, {4, true}, {1, false}};
    for (const auto& [step, on] : cases) {
        SCOPED_TRACE(int(step));
        *t->config.gasLevelSensor.calibStep.value() = step;
        EXPECT_EQ(sample(0).displayFilterOn, on);
    }
}

TEST_F(ConfigLive, TheGasLedBlinksWhileWaitingOnPetrol) {
    *t->display.currFuel.value() = 1;
    *t->controller.softwareVer.value() = 1220000;
    std::vector<int> gas;
    // The comma operator finishes sample(0) before leds.gas is read, so the colour pushed is the
    // one this tick produced.
    for (int tick = 0; tick < 10; ++tick) gas.push_back((sample(0), leds.gas));
    const int d = console_led::darkRed, l = console_led::lime;
    EXPECT_EQ(gas, (std::vector<int>{d, d, d, d, l, l, l, l, l, d}));
    EXPECT_EQ(leds.petrol, console_led::darkGreen);
    // The counter is back at 0 after ten ticks, so the pattern starts over. The tenth dark tick
    // joins the four at the start, which makes five dark and five lime ticks in a row.
    EXPECT_EQ(blinkCount, 0);
}

TEST_F(ConfigLive, TheLevelLedsComeFromTheGasLevel) {
    *t->controller.softwareVer.value() = 1099999;
    *t->display.gasLevel.value() = 2;   // level 3 on older firmware
    *t->display.currFuel.value() = 2;
    sample(0);
    const int r = console_led::darkRed, g = console_led::darkGreen, l = console_led::lime;
    // Level 3 takes the first three LEDs off dark red; the first of them turns dark green and not
    // lime.
    EXPECT_EQ(leds.level, (std::array<int, 6>{g, l, l, r, r, r}));
    // With fuel state 2 the gas LED is lime on the very first sample, where state 1 in the test
    // above starts dark.
    EXPECT_EQ(leds.gas, l);
}
