// The console LED row: level LEDs from the gas level, fuel LEDs and frames
// from the fuel state, the blinking gas LED while waiting on petrol.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "device/Dev_tarvos.h"
#include "gui/display/core/App_console_leds.h"

namespace {

using namespace console_led;

// The two sides of one limit: below 1100000 the reported gas level is raised by one before the
// LEDs are chosen, from 1100000 on it is used as it comes.
constexpr unsigned oldFirmware = 1099999;
constexpr unsigned newFirmware = 1100000;

// A row with every field set to something no rule produces, so that a test
// sees what an update leaves alone.
sConsoleLeds markedLeds() {
    // Both frames on at once and the numbers 1 to 8 as colours do not come out of any rule, so a
    // field still holding its mark was not written.
    sConsoleLeds leds;
    leds.level = {1, 2, 3, 4, 5, 6};
    leds.gas = 7;
    leds.petrol = 8;
    leds.petrolFrame = true;
    leds.gasFrame = true;
    return leds;
}

}  // namespace

// The row that other tests start from. The first level LED and the petrol LED are dark green, the
// rest dark red.
TEST(ConsoleLeds, TheDarkRowHasEachLedsOwnDarkColourAndNoFrame) {
    const sConsoleLeds dark = darkConsoleLeds();
    EXPECT_EQ(dark.level, (std::array<int, 6>{darkGreen, darkRed, darkRed, darkRed, darkRed, darkRed}));
    EXPECT_EQ(dark.gas, darkRed);
    EXPECT_EQ(dark.petrol, darkGreen);
    EXPECT_FALSE(dark.petrolFrame);
    EXPECT_FALSE(dark.gasFrame);
    // Pins the numbers behind the names. Red sits in the low byte and green in the next one: 255
    // is 0xFF, 65280 is 0xFF00, and 16384 is 0x4000, the green counterpart of 64.
    EXPECT_EQ(darkRed, 64);
    EXPECT_EQ(darkGreen, 16384);
    EXPECT_EQ(red, 255);
    EXPECT_EQ(lime, 65280);
}

// Level 0 leaves the row dark and level 1 lights only the first LED, in red. From level 2 on the
// first LED is dark and those from the second up to the level's own number are lime, with 6 as the
// top: level 3 lights the second and third.
TEST(ConsoleLeds, LevelLedsFollowTheGasLevelCountedFromOneOnOlderFirmware) {
    struct Case {
        unsigned firmware;
        unsigned gasLevel;
        std::array<int, 6> level;
    };
    // D1 is the dark colour of the first LED alone, which differs from that of the other five.
    const int D1 = darkGreen, D = darkRed, L = lime;
    const Case cases[] = {
        {oldFirmware, 0, {red, D, D, D, D, D}},     // level 1: the red LED alone
        {newFirmware, 0, {D1, D, D, D, D, D}},      // level 0: all dark
        {newFirmware, 1, {red, D, D, D, D, D}},
        {oldFirmware, 1, {D1, L, D, D, D, D}},
        {newFirmware, 3, {D1, L, L, D, D, D}},
        {oldFirmware, 2, {D1, L, L, D, D, D}},
        {newFirmware, 5, {D1, L, L, L, L, D}},
        {newFirmware, 6, {D1, L, L, L, L, L}},
        {newFirmware, 200, {D1, L, L, L, L, L}},
        {oldFirmware, 255, {D1, L, L, L, L, L}},    // 256: no wrap to 0
        {1220000, 4, {D1, L, L, L, D, D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firmware) + " level " + std::to_string(c.gasLevel));
        sConsoleLeds leds = markedLeds();
        std::int32_t count = 0;
        // Fuel state 0 changes no fuel field, so only the level rule is at work. The row starts
        // marked, so all six LEDs have to be written each time, the dark ones included.
        updateConsoleLeds(leds, count, c.gasLevel, 0, c.firmware);
        EXPECT_EQ(leds.level, c.level);
    }
}

// States 1, 2 and 3 each turn one frame on and the other off. The remaining states must touch
// nothing, which the table expresses by naming the marked values themselves as the expected
// result.
TEST(ConsoleLeds, TheFuelStateSetsTheFuelLedsAndFramesOtherStatesLeaveThem) {
    struct Case {
        unsigned fuel;
        int gas;
        int petrol;
        bool petrolFrame;
        bool gasFrame;
    };
    const sConsoleLeds marked = markedLeds();
    const Case cases[] = {
        {2, lime, darkGreen, false, true},
        {3, darkRed, red, true, false},
        {1, marked.gas, darkGreen, true, false},   // no toggle before the 5th update
        {0, marked.gas, marked.petrol, true, true},
        {4, marked.gas, marked.petrol, true, true},
        {255, marked.gas, marked.petrol, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuel);
        sConsoleLeds leds = marked;
        std::int32_t count = 0;
        updateConsoleLeds(leds, count, 0, c.fuel, newFirmware);
        EXPECT_EQ(leds.gas, c.gas);
        EXPECT_EQ(leds.petrol, c.petrol);
        EXPECT_EQ(leds.petrolFrame, c.petrolFrame);
        EXPECT_EQ(leds.gasFrame, c.gasFrame);
        // Had another state counted too, the rhythm of the blinking would depend on how long that
        // state lasted before.
        EXPECT_EQ(count, c.fuel == 1 ? 1 : 0);   // only state 1 counts
    }
}

// The count goes 1, 2, 3, 4; the fifth update toggles the LED to lime and sets the count back to
// 0, and the tenth turns it dark again. Updates 11 and 12 leave the count at 2.
TEST(ConsoleLeds, WaitingOnPetrolTheGasLedTogglesEveryFifthUpdate) {
    sConsoleLeds leds = darkConsoleLeds();
    std::int32_t count = 0;
    for (int update = 1; update <= 12; ++update) {
        updateConsoleLeds(leds, count, 0, 1, newFirmware);
        const int expected = update >= 5 && update < 10 ? lime : darkRed;
        EXPECT_EQ(leds.gas, expected) << "after update " << update;
    }
    EXPECT_EQ(count, 2);
}

// The toggle depends on two things kept between calls, the count and the LED's present colour, and
// neither is reset when the fuel state changes.
TEST(ConsoleLeds, TheBlinkCountCarriesOverAndALitGasLedIsTurnedDarkByTheFirstToggle) {
    sConsoleLeds leds = darkConsoleLeds();
    std::int32_t count = 0;
    for (int i = 0; i < 3; ++i) updateConsoleLeds(leds, count, 0, 1, newFirmware);
    EXPECT_EQ(count, 3);
    updateConsoleLeds(leds, count, 0, 2, newFirmware);   // on gas: lit, count kept
    EXPECT_EQ(leds.gas, lime);
    EXPECT_EQ(count, 3);
    // The count goes from 3 to 4, one short of a toggle, so the LED stays as the gas state left
    // it.
    updateConsoleLeds(leds, count, 0, 1, newFirmware);
    EXPECT_EQ(leds.gas, lime);
    updateConsoleLeds(leds, count, 0, 1, newFirmware);   // 5 - 3 updates after the return
    EXPECT_EQ(leds.gas, darkRed);
    EXPECT_EQ(count, 0);

    // Any colour other than exactly the dark one counts as lit.
    leds.gas = 65;
    count = 4;
    updateConsoleLeds(leds, count, 0, 1, newFirmware);
    EXPECT_EQ(leds.gas, darkRed);
}

// The overload taking a device tree must give the same row as the one taking single values: level
// 2 counts as 3 on the older firmware and lights two LEDs, then stays 2 on the newer one and
// lights one.
TEST(ConsoleLeds, TheSnapshotFormReadsLevelFuelAndFirmwareFromTheTree) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = oldFirmware;
    *tree.display.gasLevel.value() = 2;
    *tree.display.currFuel.value() = 3;
    sConsoleLeds leds = darkConsoleLeds();
    std::int32_t count = 0;
    updateConsoleLeds(leds, count, tree);
    EXPECT_EQ(leds.level, (std::array<int, 6>{darkGreen, lime, lime, darkRed, darkRed, darkRed}));
    EXPECT_EQ(leds.petrol, red);
    EXPECT_TRUE(leds.petrolFrame);

    *tree.controller.softwareVer.value() = newFirmware;
    // Uses the same row again, so the third LED has to go from lime back to dark when the level
    // falls.
    updateConsoleLeds(leds, count, tree);
    EXPECT_EQ(leds.level, (std::array<int, 6>{darkGreen, lime, darkRed, darkRed, darkRed, darkRed}));
}
