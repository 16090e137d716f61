// The configuration window's edits of the live tree: what each stores,
// which write requests it sets, and whether it wakes the device daemon.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_edits.h"
#include "platform/base/Msw_number_text.h"

namespace {

// The edits are called directly on a tree without window or daemon. A new fixture is built for
// each test, so no stored value or event passes from one test to the next.
class ConfigEdit : public ::testing::Test {
protected:
    // Looking at the event also resets it, so this call drops a signal left from building the tree
    // and a later "not woken" can be trusted to mean the edit.
    void SetUp() override { woken(); }
    // Whether the tree's change event was set since the last look.
    bool woken() { return t.changeEvent()->isSet(); }

    std::unique_ptr<cDevTarvos> tree = std::make_unique<cDevTarvos>();
    // Bound to *tree, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    cDevTarvos& t = *tree;
};

}  // namespace

TEST_F(ConfigEdit, AnEditStoresUnderTheLockAndWakesTheDaemon) {
    storeValue(t, t.config.lambdaSensor.type, static_cast<unsigned char>(5));
    EXPECT_EQ(*t.config.lambdaSensor.type.value(), 5);
    // A plain store sets no write request and relies on the change event alone, unlike the sensor
    // connection edit further down, which sets 1.
    EXPECT_EQ(t.config.lambdaSensor.type.getWriteRequest(), 0);
    EXPECT_TRUE(woken());
    // The lock is free again: another thread could take it now.
    EXPECT_EQ(t.lock(), errOk);
    t.unlock();
}

TEST_F(ConfigEdit, AnEqualValueLeavesTheDaemonAsleep) {
    *t.config.rpmSensor.type.value() = 1;
    // The result tells whether anything was stored. The same call with a different value below
    // returns true and sets the event.
    EXPECT_FALSE(storeIfChanged(t, t.config.rpmSensor.type, static_cast<unsigned char>(1)));
    EXPECT_FALSE(woken());
    EXPECT_TRUE(storeIfChanged(t, t.config.rpmSensor.type, static_cast<unsigned char>(0)));
    EXPECT_EQ(*t.config.rpmSensor.type.value(), 0);
    EXPECT_TRUE(woken());
}

TEST_F(ConfigEdit, GroupedInjectionAllowsZeroOrOneCoil) {
    struct Case {
        unsigned char injType;
        int position, stored;
    };
    // With injType 1, positions above 1 are stored as 0, not cut down to 1: 3 and 8 both give 0.
    // Other types store the position as it is.
    const Case cases[] = {{1, 3, 0}, {1, 1, 1}, {1, 0, 0}, {1, 8, 0}, {0, 3, 3}, {2, 4, 4}, {0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "injType " << int(c.injType) << " position " << c.position);
        *t.config.engine.injType.value() = c.injType;
        // The edit returns the count it really stored, which can differ from the position passed
        // in.
        EXPECT_EQ(storeCoilCount(t, c.position), c.stored);
        EXPECT_EQ(*t.config.rpmSensor.coilCount.value(), c.stored);
        // Position 8 follows a case that already stored 0, so the daemon is woken here even though
        // the count stays equal.
        EXPECT_TRUE(woken());
    }
}

TEST_F(ConfigEdit, EngineTypeBitsKeepTheOthers) {
    struct Case {
        const char* name;
        void (*edit)(cDevTarvos&, bool);
        bool on;
        unsigned char before, after;
        unsigned short pdMax;   // 0: untouched
    };
    // Each edit changes one bit and keeps the other seven: 0xF2 with bit 0 set is 0xF3, and 0xFF
    // with bit 1 cleared is 0xFD. The turbo edits also store pdMax, 1500 for on and 1000 for off,
    // even when the bit was already off.
    const Case cases[] = {
        {"turbo on", storeTurbocharged, true, 0xF2, 0xF3, 1500},
        {"turbo off", storeTurbocharged, false, 0xFF, 0xFE, 1000},
        {"turbo off, already", storeTurbocharged, false, 0x02, 0x02, 1000},
        {"plus control on", storeInvertedPolarity, true, 0x01, 0x03, 0},
        {"plus control off", storeInvertedPolarity, false, 0xFF, 0xFD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *t.config.engine.engineType.value() = c.before;
        *t.config.engine.pdMax.value() = 0;
        c.edit(t, c.on);
        EXPECT_EQ(*t.config.engine.engineType.value(), c.after);
        EXPECT_EQ(*t.config.engine.pdMax.value(), c.pdMax);
        EXPECT_TRUE(woken());
    }
}

TEST_F(ConfigEdit, ThePressureSensorReferenceSetsTheChangeOverPressure) {
    // The row counts from 0 and the stored reference from 1. Running row 1 first makes the second
    // case overwrite both values instead of finding them in place.
    const std::tuple<int, unsigned char, unsigned char> cases[] = {{1, 2, 5}, {0, 1, 30}};
    for (const auto& [position, sensorType, pressOff] : cases) {
        SCOPED_TRACE(position);
        storePressSensorType(t, position);
        EXPECT_EQ(*t.config.pressSensor.sensorType.value(), sensorType);
        EXPECT_EQ(*t.calib.changeOver.pressOff.value(), pressOff);
    }
}

TEST_F(ConfigEdit, TheSensorConnectionMarksTheEmulationAndFeedsTheCapabilities) {
    struct Case {
        unsigned firmware;
        bool disconnected;
        unsigned char before, after, forCapabilities;
    };
    // The connection is bit 0x08: 0x41 becomes 0x49 when disconnected, and the other bits stay. At
    // 1199999 the bit is still stored in the tree, but the capabilities are given 0x00.
    const Case cases[] = {
        {1200000, true, 0x41, 0x49, 0x49},
        {1220000, false, 0x49, 0x41, 0x41},
        {1199999, true, 0x00, 0x08, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        *t.controller.softwareVer.value() = c.firmware;
        *t.controller.id.value() = 0x84;
        *t.controller.hardwareVer.value() = 5;
        *t.config.engine.sensorEmulation.value() = c.before;
        // The tree is reused for all cases, so without this reset the 1 from the case before would
        // satisfy the check below.
        t.config.engine.sensorEmulation.setWriteRequest(0);
        const sCapabilityInputs in = storePressSensorConnection(t, c.disconnected);
        EXPECT_EQ(*t.config.engine.sensorEmulation.value(), c.after);
        EXPECT_EQ(t.config.engine.sensorEmulation.getWriteRequest(), 1);
        EXPECT_EQ(in.softwareVer, c.firmware);
        EXPECT_EQ(in.controllerId, 0x84);
        EXPECT_EQ(in.hardwareVer, 5);
        EXPECT_EQ(in.sensorEmulation, c.forCapabilities);
        EXPECT_TRUE(woken());
    }
}

TEST_F(ConfigEdit, TheThrottleCaptureCopiesTheRawSignal) {
    *t.display.tps.value() = 0xC8;
    *t.config.tpsSensor.max.value() = 1;
    // The flag picks the end of the range: false stores the minimum, true the maximum, and the
    // other end stays untouched.
    captureThrottle(t, false);
    EXPECT_EQ(*t.config.tpsSensor.min.value(), 0xC8);
    EXPECT_EQ(*t.config.tpsSensor.max.value(), 1);
    *t.display.tps.value() = 0x11;
    // The new maximum 0x11 lies below the minimum 0xC8 and is stored all the same; the two ends
    // are neither compared nor swapped.
    captureThrottle(t, true);
    EXPECT_EQ(*t.config.tpsSensor.max.value(), 0x11);
    EXPECT_EQ(*t.config.tpsSensor.min.value(), 0xC8);
}

TEST(Displacement, OneToFourDigitsOnly) {
    // Anything but one to four plain digits gives no value, so a sign, a blank or a number prefix
    // is refused instead of partly read. Leading zeros are allowed and stay decimal: "0042" is 42.
    const std::pair<const char*, std::optional<unsigned short>> cases[] = {
        {"1598", 1598}, {"0", 0}, {"9999", 9999}, {"0042", 42}, {"12345", std::nullopt}, {"-1", std::nullopt},
        {"12a", std::nullopt}, {"", std::nullopt}, {" 12", std::nullopt}, {"+1", std::nullopt}, {"1.5", std::nullopt},
        {"$10", std::nullopt}, {"0x1", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(displacementOf(text), value) << '"' << text << '"';
}

TEST(ReducerPressure, EveryListedPressureSurvivesAStoreAndAReload) {
    for (int n = 0; n < 26; ++n) {
        // Counting in whole hundredths keeps the expected value exact. For n = 6 it is 105,
        // printed as "1,05"; without the two-digit padding it would read "1,5".
        const int centibar = 75 + 5 * n;
        char text[24];   // room for any int, so the compiler sees no truncation
        std::snprintf(text, sizeof text, "%d,%02d", centibar / 100, centibar % 100);
        double bar = 0;
        ASSERT_TRUE(parseLocaleFloat(text, ",", bar)) << text;
        const unsigned short stored = reducerPressureOf(bar);
        // The conversion has to round: 1.15 has no exact binary form, and times 100 it can land
        // just below 115. Cut to 114, it would give row (114 - 75) / 5 = 7 instead of 8.
        EXPECT_EQ(stored, centibar) << text;
        EXPECT_EQ((stored - 75) / 5, n) << text;
    }
}
