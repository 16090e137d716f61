// The change-over settings stored from the calibration window.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "calib/Calib_form_change_over.h"
#include "calib_form_tree.h"

namespace {

// Stores the change-over choices made in the calibration window and checks what lands in the tree.
// The tests start from a tree at firmware 1220000 whose requests and change event have been
// cleared, store a choice and then look at the raw values, at the leaves marked for writing and,
// in places, at the change event. Temperatures, flags and overlap times leave no write request
// behind, while the pressure table is marked. Reading the event also clears it, so an isSet() call
// uses up the signal it reports.
class ChangeOver : public ::testing::Test {
protected:
    ChangeOver() {
        setFirmware(tree, 1220000);
        settle(tree);
    }
    cDevTarvos tree;
};

}  // namespace

TEST_F(ChangeOver, TemperaturePairsKeepFiveDegreesBetweenChangeBackAndChangeOver) {
    struct Case {
        eTemperaturePair pair;
        bool petrolColumn;
        int off, on;   // the pair in the tree
        int chosen;
        bool accepted;
        // The opposite value of the pair, reported for accepted and refused choices alike. With 0
        // and 30 in the tree, an off choice of 25 leaves 30 - 25 = 5 and passes, 26 leaves 4 and
        // is refused; both report 30.
        int limit;
    };
    const Case cases[] = {
        {eTemperaturePair::Rail, true, 0, 30, 25, true, 30},
        {eTemperaturePair::Rail, true, 0, 30, 26, false, 30},
        {eTemperaturePair::Rail, true, 0, 30, 30, false, 30},
        {eTemperaturePair::Rail, false, 10, 40, 15, true, 10},
        {eTemperaturePair::Rail, false, 10, 40, 14, false, 10},
        {eTemperaturePair::Reducer, false, 15, 40, 20, true, 15},
        {eTemperaturePair::Reducer, false, 15, 40, 15, false, 15},
        {eTemperaturePair::Reducer, true, -3, 2, -3, true, 2},
        {eTemperaturePair::Reducer, true, -3, 2, 0, false, 2},
    };
    auto& co = tree.calib.changeOver;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pair == eTemperaturePair::Rail ? "rail " : "reducer ")
                                        << (c.petrolColumn ? "off " : "on ") << c.chosen);
        auto& on = c.pair == eTemperaturePair::Rail ? co.railTempOn : co.reducerTempOn;
        auto& off = c.pair == eTemperaturePair::Rail ? co.railTempOff : co.reducerTempOff;
        auto& other = c.pair == eTemperaturePair::Rail ? co.reducerTempOn : co.railTempOn;
        *on.value() = static_cast<signed char>(c.on);
        *off.value() = static_cast<signed char>(c.off);
        *other.value() = 99;
        // Drains the event so that the check after the choice sees only a signal raised by
        // chooseTemperature.
        tree.changeEvent()->isSet();

        const sTemperatureChoice choice = chooseTemperature(tree, c.pair, c.petrolColumn, c.chosen);
        EXPECT_EQ(choice.accepted, c.accepted);
        EXPECT_EQ(choice.limit, c.limit);
        // The value from before the choice, even when it was accepted: the first case reports 0
        // although 25 is now stored.
        EXPECT_EQ(choice.current, c.petrolColumn ? c.off : c.on);
        const int stored = c.petrolColumn ? *off.value() : *on.value();
        EXPECT_EQ(stored, c.accepted ? c.chosen : (c.petrolColumn ? c.off : c.on));
        EXPECT_EQ(int(c.petrolColumn ? *on.value() : *off.value()), c.petrolColumn ? c.on : c.off);
        EXPECT_EQ(*other.value(), 99);
        EXPECT_EQ(tree.changeEvent()->isSet(), c.accepted);   // no daemon wake-up for a refusal
        EXPECT_TRUE(writeRequested(tree).empty());
    }
}

TEST_F(ChangeOver, EachFlagChangesOnlyItsOwnBit) {
    auto& type = *tree.calib.changeOver.typeOfChangeOver.value();
    // Setting ORs the flag in and clearing masks it out: 0x05 with 0x02 set becomes 0x07, 0xFF
    // with 0x04 cleared becomes 0xFB. The last case sets a bit that is already set, and the event
    // is still expected.
    const struct {
        unsigned char before, flag;
        bool set;
        unsigned char after;
    } cases[] = {
        {0x05, fallingRpmFlag, true, 0x07},   {0x07, fallingRpmFlag, false, 0x05}, {0x00, cutOffDelayFlag, true, 0x04},
        {0xFF, cutOffDelayFlag, false, 0xFB}, {0xFE, gasLevelLowFlag, true, 0xFF}, {0x01, gasLevelLowFlag, false, 0x00},
        {0x02, fallingRpmFlag, true, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.before) << " flag " << int(c.flag) << " " << c.set);
        type = c.before;
        setChangeOverFlag(tree, c.flag, c.set);
        EXPECT_EQ(type, c.after);
        EXPECT_TRUE(tree.changeEvent()->isSet());
        EXPECT_TRUE(writeRequested(tree).empty());
    }
}

TEST_F(ChangeOver, OverlapPackedBelow1100000AndSignedFromIt) {
    // Each offset is stored plus 7 in its own half byte, the first argument in the high one: -5
    // gives 2 and 5 gives 12, so the byte is 0x2C.
    EXPECT_EQ(packedOverlap(-5, 5), 0x2C);
    EXPECT_EQ(packedOverlap(0, 0), 0x77);
    EXPECT_EQ(packedOverlap(5, -5), 0xC2);
    EXPECT_EQ(packedOverlap(-2, 0), 0x57);

    auto& co = tree.calib.changeOver;
    setFirmware(tree, 10900);
    storeOverlap(tree, -5, 5);
    EXPECT_EQ(*co.overlappingTime.value(), 0x2C);
    storeOverlap(tree, 0, 0);
    EXPECT_EQ(*co.overlappingTime.value(), 0x77);

    setFirmware(tree, 1100000);
    *co.overlappingTime.value() = 0x11;
    storeOverlap(tree, -5, 5);
    EXPECT_EQ(*co.gasToPetOverlapTime.value(), -5);
    EXPECT_EQ(*co.petToGasOverlapTime.value(), 5);
    EXPECT_EQ(*co.overlappingTime.value(), 0x11);
    // The full signed byte range, which the packed form cannot hold: a half byte with 7 added ends
    // at -7 and 8.
    storeOverlap(tree, -128, 127);
    EXPECT_EQ(*co.gasToPetOverlapTime.value(), -128);
    EXPECT_EQ(*co.petToGasOverlapTime.value(), 127);
    EXPECT_TRUE(writeRequested(tree).empty());
}

TEST_F(ChangeOver, ThePressureOffTableTakesFifteenBytesOrNothing) {
    std::array<std::string, 15> texts;
    for (int i = 0; i < 15; ++i) texts[i] = std::to_string(i * 17);
    int bad = -1;
    auto table = pressOffTable(texts, bad);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ((*table)[14], 238);

    // One text is broken at a time, so bad must name exactly that index. An empty text is refused
    // and not read as 0.
    const std::pair<int, const char*> refused[] = {{0, "256"}, {7, "-1"}, {14, "x"}, {3, ""}, {9, "1,5"}, {2, "99999"}};
    for (const auto& [index, text] : refused) {
        SCOPED_TRACE(text);
        auto broken = texts;
        broken[index] = text;
        EXPECT_FALSE(pressOffTable(broken, bad).has_value());
        EXPECT_EQ(bad, index);
    }

    // Seeded with 99 because the table's first value is 0, which an untouched byte might also
    // hold.
    tree.calib.changeOver.pressOffTab.value()[0] = 99;
    storePressOffTable(tree, *table);
    EXPECT_EQ(tree.calib.changeOver.pressOffTab.value()[0], 0);
    EXPECT_EQ(tree.calib.changeOver.pressOffTab.value()[14], 238);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.changeOver.pressOffTab"});
    settle(tree);
    storePressOffTable(tree, *table);   // unchanged, written all the same
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.changeOver.pressOffTab"});
}
