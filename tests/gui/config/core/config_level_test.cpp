// The gas level box and the buzzer of the configuration window, on the
// tree: presets, thresholds as typed, the display filter, the tank and the
// buzzer bits.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_level.h"
#include "gui/config/core/App_config_view.h"

namespace {

// Fixture over one fresh device tree per test. The store functions under test write into this
// tree, and the tests read back three things: the value, the write request and the change event.
class ConfigLevel : public ::testing::Test {
protected:
    // The answer is dropped on purpose. Querying the event here keeps a signal left over from
    // building the tree from being mistaken for one raised by the store under test.
    void SetUp() override { woken(); }
    bool woken() { return t.changeEvent()->isSet(); }
    std::unique_ptr<cDevTarvos> tree = std::make_unique<cDevTarvos>();
    // Bound to the object that tree owns, so tree has to stay declared above it: members are
    // initialised in declaration order.
    cDevTarvos& t = *tree;
};

}  // namespace

TEST(LevelThresholds, PresetRowsByTypeCode) {
    // Type code 0 is a real preset that happens to hold zeros. It differs from codes 13 and -1,
    // which yield no preset, so a caller has to test for presence and not for zeros.
    EXPECT_EQ(thresholdPreset(0), (tLevelThresholds{0, 0, 0, 0, 0}));
    EXPECT_EQ(thresholdPreset(1), (tLevelThresholds{117, 88, 61, 38, 20}));
    // Neighbouring thresholds may be equal, as the last two are here, so strict descent is not a
    // rule of the table.
    EXPECT_EQ(thresholdPreset(6), (tLevelThresholds{223, 174, 142, 115, 115}));
    EXPECT_EQ(thresholdPreset(12), (tLevelThresholds{235, 195, 152, 132, 108}));
    EXPECT_FALSE(thresholdPreset(13));
    EXPECT_FALSE(thresholdPreset(-1));
}

// The whole text has to be a number: a sign and leading zeros pass, while a leading blank or a
// trailing letter fails. Too large values are refused and not wrapped. Cut to one byte, 300 would
// become 44, which is also a valid entry in this table.
TEST(LevelThresholds, OnlyWholeNumbersFromZeroTo255AreThresholds) {
    const struct {
        const char* text;
        std::optional<unsigned char> value;
    } cases[] = {
        {"0", 0},        {"255", 255},  {"44", 44},     {"007", 7},     {"+12", 12},   {"-0", 0},
        {"256", {}},     {"300", {}},   {"-1", {}},     {"", {}},       {"-", {}},     {"+", {}},
        {"12a", {}},     {" 12", {}},   {"99999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(thresholdOf(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(ConfigLevel, TypeAndThresholdEditsStoreOnlyTheirNodes) {
    storeGasLevelSensorType(t, 6);
    EXPECT_EQ(*t.config.gasLevelSensor.type.value(), 6);
    EXPECT_TRUE(woken());
    const unsigned char before[5] = {1, 2, 3, 4, 5};
    for (int k = 0; k < 5; ++k) t.config.gasLevelSensor.customMap.value()[k] = before[k];
    // The index counts from zero, so 3 replaces the fourth threshold: 4 becomes 200 and its
    // neighbours stay.
    storeLevelThreshold(t, 3, 200);
    storeLevelThreshold(t, 5, 9);    // no such element
    storeLevelThreshold(t, -1, 9);
    const unsigned char* map = t.config.gasLevelSensor.customMap.value();
    EXPECT_EQ((std::vector<int>(map, map + 5)), (std::vector<int>{1, 2, 3, 200, 5}));
    EXPECT_EQ(*t.config.gasLevelSensor.type.value(), 6);
    // Threshold edits change the tree but mark nothing for writing, unlike the tank class and
    // reserve stores further down.
    EXPECT_EQ(t.config.gasLevelSensor.customMap.getWriteRequest(), 0);
}

TEST_F(ConfigLevel, TheDisplayFilterSwitchesBetweenZeroAndThree) {
    // The switch compares the whole value with zero: 0 becomes 3, and the other values tried
    // become 0. That is why 4, which already reads as on, is still on after the switch.
    const struct {
        unsigned char before, after;
        bool on;
    } cases[] = {{0, 3, false}, {3, 0, true}, {1, 0, true}, {4, 0, true}, {2, 0, true}};
    for (const auto& c : cases) {
        *t.config.gasLevelSensor.calibStep.value() = c.before;
        EXPECT_EQ(toggleDisplayFilter(t), c.on) << int(c.before);
        EXPECT_EQ(*t.config.gasLevelSensor.calibStep.value(), c.after);
        EXPECT_EQ(t.config.gasLevelSensor.calibStep.getWriteRequest(), 0);
        EXPECT_TRUE(woken());
    }
    // calibStep 4: "Disable" before and after (both on).
    EXPECT_TRUE(displayFilterOn(4));
}

TEST_F(ConfigLevel, TankClassesPresetTheReserveWithWriteRequests) {
    const struct {
        int tankClass;
        unsigned char reserve;
    } cases[] = {{0, 0}, {1, 4}, {2, 6}};
    for (const auto& c : cases) {
        // Clears the requests of the previous pass, so the ones expected below come from this
        // pass's store.
        t.setWriteRequest(0);
        *t.config.gasLevelSensor.liters.value() = 17;
        // The 17 planted before the call is none of the three reserves. Class 0 therefore has to
        // write its 0 actively, or the old volume would show.
        EXPECT_EQ(storeTankClass(t, c.tankClass), c.reserve);
        EXPECT_EQ(*t.config.gasLevelSensor.fuelTank.value(), c.tankClass);
        EXPECT_EQ(*t.config.gasLevelSensor.liters.value(), c.reserve);
        EXPECT_EQ(t.config.gasLevelSensor.fuelTank.getWriteRequest(), 1);
        EXPECT_EQ(t.config.gasLevelSensor.liters.getWriteRequest(), 1);
    }
}

TEST_F(ConfigLevel, TheReserveIsZeroWhileTheClassIsUndefined) {
    EXPECT_EQ(storeReserveVolume(t, 1, 0), 0);   // "0" with a class: stored as chosen
    EXPECT_EQ(storeReserveVolume(t, 2, 35), 35);
    EXPECT_EQ(*t.config.gasLevelSensor.liters.value(), 35);
    // A missing selection (-1) is not the undefined class 0: the volume is kept here, while the
    // next call forces it to 0.
    EXPECT_EQ(storeReserveVolume(t, -1, 12), 12);   // no class selected
    EXPECT_EQ(storeReserveVolume(t, 0, 12), 0);
    EXPECT_EQ(*t.config.gasLevelSensor.liters.value(), 0);
    EXPECT_EQ(t.config.gasLevelSensor.liters.getWriteRequest(), 1);
}

TEST_F(ConfigLevel, BuzzerEditsChangeOneBitAndKeepBitSix) {
    *t.controller.buzzer.value() = 0xA5;
    // The enabling bit is 0x80: 0xA5 without it is 0x25, and setting it again restores 0xA5 with
    // the event bits untouched.
    storeBuzzerBit(t, buzzer_bit::enabled, false);
    EXPECT_EQ(*t.controller.buzzer.value(), 0x25);
    storeBuzzerBit(t, buzzer_bit::enabled, true);
    EXPECT_EQ(*t.controller.buzzer.value(), 0xA5);
    *t.controller.buzzer.value() = 0x40;
    // Six distinct bits are added to 0x40. Together they are 0x3F, which gives 0x7F; two names
    // sharing a bit would leave a gap in the sum.
    for (unsigned char bit : {buzzer_bit::gasLevelLow, buzzer_bit::toPetrol, buzzer_bit::toWait, buzzer_bit::toGas,
                              buzzer_bit::onError, buzzer_bit::onKeyPress}) {
        storeBuzzerBit(t, bit, true);
    }
    EXPECT_EQ(*t.controller.buzzer.value(), 0x7F);
    storeBuzzerBit(t, buzzer_bit::toWait, false);
    // 0x7F less 0x7B is 0x04, so toWait is bit 2, and clearing it leaves the other events and bit
    // 6 alone.
    EXPECT_EQ(*t.controller.buzzer.value(), 0x7B);
    EXPECT_EQ(t.controller.buzzer.getWriteRequest(), 0);
    EXPECT_TRUE(woken());
}
