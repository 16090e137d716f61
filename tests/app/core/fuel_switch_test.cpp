// The fuel switch command on the live tree.

#include <gtest/gtest.h>

#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"

namespace {

struct ControlByteCase {
    unsigned firmware;
    unsigned char before;
    unsigned char after;
};

class FuelSwitch : public ::testing::Test {
protected:
    // The version goes in twice, applied to the tree and stored in the softwareVer node, so both
    // agree. The isSet() call is made for its side effect: it clears the event, so a later isSet()
    // tells only what the tested call raised.
    void setFirmware(unsigned firmware) {
        tree.setVersion(firmware);
        *tree.controller.softwareVer.value() = firmware;
        tree.changeEvent()->isSet();  // start from a clear event
    }
    cDevTarvos tree;
};

}  // namespace

TEST_F(FuelSwitch, From10600TheControlByteGetsBit0WithBit7KeptAndAWriteRequest) {
    const ControlByteCase cases[] = {
        {10600, 0xFF, 0x81}, {10600, 0x7E, 0x01}, {10600, 0x80, 0x81}, {1220000, 0x00, 0x01}, {1101341, 0x81, 0x81},
    };
    // 0xFF becomes 0x81 because bit 7 stays, bits 1 to 6 are dropped and bit 0 is set; 0x7E has no
    // bit 7 and becomes 0x01.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware);
        *tree.controller.control.value() = c.before;
        *tree.display.currFuel.value() = 2;
        // The tree is shared by all cases, so a request left by the case before would satisfy the
        // check below.
        tree.controller.control.setWriteRequest(0);
        switchFuel(tree);
        EXPECT_EQ(*tree.controller.control.value(), c.after);
        EXPECT_EQ(tree.controller.control.getWriteRequest(), 1);
        EXPECT_EQ(*tree.display.currFuel.value(), 2);
        EXPECT_TRUE(tree.changeEvent()->isSet());
    }
}

TEST_F(FuelSwitch, TwoPressesOnNewFirmwareWriteTheSameByteTwice) {
    setFirmware(1220000);
    switchFuel(tree);
    tree.controller.control.setWriteRequest(0);  // the daemon wrote it
    // The byte already holds 0x01 and does not toggle, so only the new write request shows the
    // second press.
    switchFuel(tree);
    EXPECT_EQ(*tree.controller.control.value(), 0x01);
    EXPECT_EQ(tree.controller.control.getWriteRequest(), 1);
}

TEST_F(FuelSwitch, Below10600TheFuelStateStepsWithoutAWriteRequest) {
    // 1, 2 and 3 form a ring; values outside it stay as they are.
    const std::pair<unsigned char, unsigned char> steps[] = {{1, 2}, {2, 3}, {3, 1}, {0, 0}, {4, 4}, {255, 255}};
    for (const auto& [before, after] : steps) {
        SCOPED_TRACE(int(before));
        setFirmware(10599);
        *tree.display.currFuel.value() = before;
        *tree.controller.control.value() = 0x80;
        switchFuel(tree);
        EXPECT_EQ(*tree.display.currFuel.value(), after);
        EXPECT_EQ(tree.display.currFuel.getWriteRequest(), 0);
        EXPECT_EQ(*tree.controller.control.value(), 0x80);
        EXPECT_EQ(tree.controller.control.getWriteRequest(), 0);
        EXPECT_TRUE(tree.changeEvent()->isSet());  // woken also when nothing changed
    }
}

TEST_F(FuelSwitch, WithoutAConnectedDaemonAPressChangesNothing) {
    cDevTarvos* saved = gDevice;
    // requestFuelSwitch() is given no tree, so the fixture's tree stands in gDevice, where an
    // accepted press would show.
    gDevice = &tree;
    ASSERT_EQ(gDevDaemon, nullptr);
    setFirmware(1220000);
    EXPECT_FALSE(requestFuelSwitch());
    EXPECT_EQ(*tree.controller.control.value(), 0);
    EXPECT_EQ(tree.controller.control.getWriteRequest(), 0);
    EXPECT_FALSE(tree.changeEvent()->isSet());
    gDevice = saved;
}
