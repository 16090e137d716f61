// The debug window's plain work on the tree: its label texts, its read
// requests, and what its edits and bit buttons store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Dev_tarvos.h"
#include "gui/debug/core/App_debug_form.h"

namespace {

// Gives each test its own tree, set to firmware 1220000, which has the algorithm branch and all of
// k1 to k8. Tests that need an older firmware call setFirmware() themselves.
class DebugFormCore : public ::testing::Test {
protected:
    void SetUp() override { setFirmware(1220000); }
    // Keeps the two places that hold the firmware number equal: the tree's version and the
    // controller's softwareVer node.
    void setFirmware(unsigned firmware) {
        tree.setVersion(firmware);
        *tree.controller.softwareVer.value() = firmware;
    }
    // Clears every request and the change event.
    void settle() {
        tree.setWriteRequest(0);
        tree.setReadRequest(0);
        // Called for its side effect, with the result dropped: asking the event consumes its
        // signal, so a later isSet() is true only if something signalled in between. It stands
        // last so that a signal raised by the two calls above would be consumed as well.
        tree.changeEvent()->isSet();
    }
    cDevTarvos tree;
};

}  // namespace

TEST_F(DebugFormCore, LabelTextsAreSignedOrUnsignedByChannel) {
    struct Case {
        const char* what;
        // Takes the tree as a parameter because each case runs on a tree of its own. The lambdas
        // below capture nothing, which is what lets them convert to this plain function pointer.
        void (*set)(cDevTarvos&);
        int label;
        const char* text;
    };
    // The labels run in blocks: rdByte from 0, rdInt from 4, rdLong from 8, kGlobal at 11, k1 to
    // k8 at 16 to 23. Thus rdInt[1] is label 4 + 1 = 5. Words and longs read as two's complement,
    // 0xFFFF giving 65535 - 65536 = -1, while rdByte and kGlobal stay unsigned and show 255 and
    // 65535.
    const Case cases[] = {
        {"rdByte[0] 255", [](cDevTarvos& t) { t.debug.rdByte.value()[0] = 255; }, 0, "255"},
        {"rdByte[3] 7", [](cDevTarvos& t) { t.debug.rdByte.value()[3] = 7; }, 3, "7"},
        {"rdInt[1] 0xFFFF", [](cDevTarvos& t) { t.debug.rdInt.value()[1] = 0xFFFF; }, 5, "-1"},
        {"rdInt[1] 0x8000", [](cDevTarvos& t) { t.debug.rdInt.value()[1] = 0x8000; }, 5, "-32768"},
        {"rdInt[3] 0x7FFF", [](cDevTarvos& t) { t.debug.rdInt.value()[3] = 0x7FFF; }, 7, "32767"},
        {"rdLong[2] all bits", [](cDevTarvos& t) { t.debug.rdLong.value()[2] = 0xFFFFFFFF; }, 10, "-1"},
        {"rdLong[0] 123456", [](cDevTarvos& t) { t.debug.rdLong.value()[0] = 123456; }, 8, "123456"},
        {"kGlobal 0xFFFF", [](cDevTarvos& t) { *t.algorithm.kGlobal.value() = 0xFFFF; }, 11, "65535"},
        {"kPsi bit 31", [](cDevTarvos& t) { *t.algorithm.kPsi.value() = 0x80000000u; }, 12, "-2147483648"},
        {"kPrognosis -2", [](cDevTarvos& t) { *t.algorithm.kPrognosis.value() = 0xFFFFFFFEu; }, 15, "-2"},
        {"k1 1000", [](cDevTarvos& t) { *t.algorithm.k1.value() = 1000; }, 16, "1000"},
        {"k8 all bits", [](cDevTarvos& t) { *t.algorithm.k8.value() = 0xFFFFFFFFu; }, 23, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree keeps the value of one case from showing in the next, where each label but
        // one must be "0".
        cDevTarvos t;
        t.setVersion(1220000);
        c.set(t);
        const auto texts = debugReadTexts(t);
        EXPECT_EQ(texts[c.label], c.text);
        // Checking the other labels too catches a value that appears at a second label as well as
        // at its own.
        for (int i = 0; i < debugReadLabelCount; ++i) {
            if (i != c.label) {
                EXPECT_EQ(texts[i], "0") << i;
            }
        }
    }
}

TEST_F(DebugFormCore, LabelTextsShowNodesTheFirmwareLacks) {
    setFirmware(1000000);   // no algorithm branch
    *tree.algorithm.k5.value() = 42;
    *tree.algorithm.kGlobal.value() = 9;
    // The texts depend on the nodes alone, not on the firmware: k5 still shows at label 16 + 4 =
    // 20. The firmware limits only what markDebugReads() requests.
    const auto texts = debugReadTexts(tree);
    EXPECT_EQ(texts[11], "9");
    EXPECT_EQ(texts[20], "42");
}

TEST_F(DebugFormCore, TheTimerMarksTheChannelsAndTheCoefficientsTheFirmwareHas) {
    struct Case {
        unsigned firmware;
        bool upToK4;
        bool k5ToK8;
    };
    // Each limit is tested from both sides: kGlobal to k4 start at 1100000, k5 to k8 at 1101337.
    const Case cases[] = {{1099999, false, false}, {1100000, true, false}, {1101336, true, false},
                          {1101337, true, true},   {1220000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware);
        // Without this, requests marked for the previous firmware would still read 1 and hide a
        // missing mark.
        settle();
        markDebugReads(tree);
        EXPECT_EQ(tree.debug.rdByte.getReadRequest(), 1);
        EXPECT_EQ(tree.debug.rdInt.getReadRequest(), 1);
        EXPECT_EQ(tree.debug.rdLong.getReadRequest(), 1);
        const cAlgorithm& a = tree.algorithm;
        // The casts give the list one element type, which the range-for needs to deduce it; these
        // nodes are of different types.
        for (const cElement* k : {static_cast<const cElement*>(&a.kGlobal), static_cast<const cElement*>(&a.kPsi),
                                  static_cast<const cElement*>(&a.kTg), static_cast<const cElement*>(&a.kPg),
                                  static_cast<const cElement*>(&a.kPrognosis), static_cast<const cElement*>(&a.k1),
                                  static_cast<const cElement*>(&a.k4)}) {
            EXPECT_EQ(k->getReadRequest(), c.upToK4 ? 1 : 0);
        }
        for (const cElement* k : {&a.k5, &a.k6, &a.k7, &a.k8}) EXPECT_EQ(k->getReadRequest(), c.k5ToK8 ? 1 : 0);
        // Nothing else, and nothing for writing.
        for (const cElement* other : {static_cast<const cElement*>(&tree.debug.wrByte),
                                      static_cast<const cElement*>(&tree.debug.wrInt),
                                      static_cast<const cElement*>(&tree.debug.wrBits),
                                      static_cast<const cElement*>(&tree.display.rpm),
                                      static_cast<const cElement*>(&tree.simul.rpm)}) {
            EXPECT_EQ(other->getReadRequest(), 0);
        }
        // The collection covers the whole tree, so it also catches write requests on nodes not
        // named above.
        cElementList writes;
        tree.collectWriteRequests(writes);
        EXPECT_TRUE(writes.empty());
        EXPECT_TRUE(tree.changeEvent()->isSet());
    }
}

TEST_F(DebugFormCore, EditTextsAreStoredOnlyWhenTheyFitTheirCells) {
    struct Case {
        eDebugCells cells;
        int index;
        const char* text;
        eDebugEntry result;
        unsigned stored;
    };
    // The limits are tried on both sides, 255 and 256 for bytes, 65535 and 65536 for words. A
    // dollar sign marks hexadecimal, so "$10" stores 16. A number that doesn't fit is told apart
    // from text that is no number: even -2147483648, the lowest 32-bit value, is out of range,
    // while "1 2" and the empty text are not numbers.
    const Case cases[] = {
        {eDebugCells::bytes, 0, "255", eDebugEntry::stored, 255},
        {eDebugCells::bytes, 6, "12", eDebugEntry::stored, 12},
        {eDebugCells::bytes, 9, "007", eDebugEntry::stored, 7},
        {eDebugCells::bytes, 0, "256", eDebugEntry::outOfRange, 0},
        {eDebugCells::bytes, 0, "-1", eDebugEntry::outOfRange, 0},
        {eDebugCells::bytes, 0, "abc", eDebugEntry::notANumber, 0},
        {eDebugCells::bytes, 0, "", eDebugEntry::notANumber, 0},
        {eDebugCells::words, 0, "65535", eDebugEntry::stored, 65535},
        {eDebugCells::words, 4, "$10", eDebugEntry::stored, 16},
        {eDebugCells::words, 0, "65536", eDebugEntry::outOfRange, 0},
        {eDebugCells::words, 0, "-1", eDebugEntry::outOfRange, 0},
        {eDebugCells::words, 0, "-2147483648", eDebugEntry::outOfRange, 0},
        {eDebugCells::words, 0, "1 2", eDebugEntry::notANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cell starts at 0 in a new tree, which is why the refused entries expect 0 as the
        // stored value.
        cDevTarvos t;
        t.setVersion(1220000);
        t.changeEvent()->isSet();
        EXPECT_EQ(storeDebugEntry(t, c.cells, c.index, c.text), c.result);
        // Both branches are cast to the base class because the two nodes have different types and
        // the conditional needs a common one.
        cElement& node = c.cells == eDebugCells::bytes ? static_cast<cElement&>(t.debug.wrByte)
                                                       : static_cast<cElement&>(t.debug.wrInt);
        const unsigned value =
            c.cells == eDebugCells::bytes ? t.debug.wrByte.value()[c.index] : t.debug.wrInt.value()[c.index];
        EXPECT_EQ(value, c.stored);
        // A refused entry must leave no trace: neither a write request nor a signal on the change
        // event.
        const bool stored = c.result == eDebugEntry::stored;
        EXPECT_EQ(node.getWriteRequest(), stored ? 1 : 0);
        EXPECT_EQ(t.changeEvent()->isSet(), stored);
    }
}

TEST_F(DebugFormCore, RangeMessagesAreTheControllersOwnEnglish) {
    // These bounds must agree with what storeDebugEntry() accepts in the test above.
    EXPECT_STREQ(debugRangeMessage(eDebugCells::bytes), "Value out of range [0, 255]");
    EXPECT_STREQ(debugRangeMessage(eDebugCells::words), "Value out of range [0, 65535]");
}

TEST_F(DebugFormCore, ABitFollowsItsButtonOnTheTreesCurrentByte) {
    // The byte changed since the window loaded (another connection): a click
    // changes only its own bit.
    *tree.config.engine.sensorEmulation.value() = 0x08;
    *tree.debug.wrBits.value() = 0x81;
    settle();
    // Only bit 0 is added to the tree's byte: 0x08 | 0x01 = 0x09. A byte remembered from loading
    // would have lost bit 3.
    storeDebugBit(tree, eDebugBits::sensorEmulation, 0, true);
    EXPECT_EQ(*tree.config.engine.sensorEmulation.value(), 0x09);
    EXPECT_EQ(tree.config.engine.sensorEmulation.getWriteRequest(), 1);
    EXPECT_EQ(tree.debug.wrBits.getWriteRequest(), 0);
    EXPECT_TRUE(tree.changeEvent()->isSet());
    // Clearing bit 7 leaves the other set bit alone: 0x81 becomes 0x01. Setting bit 4 then gives
    // 0x11.
    storeDebugBit(tree, eDebugBits::debugBits, 7, false);
    EXPECT_EQ(*tree.debug.wrBits.value(), 0x01);
    EXPECT_EQ(tree.debug.wrBits.getWriteRequest(), 1);
    storeDebugBit(tree, eDebugBits::debugBits, 4, true);
    EXPECT_EQ(*tree.debug.wrBits.value(), 0x11);
    // A set bit set again is still written.
    settle();
    storeDebugBit(tree, eDebugBits::debugBits, 4, true);
    EXPECT_EQ(*tree.debug.wrBits.value(), 0x11);
    EXPECT_EQ(tree.debug.wrBits.getWriteRequest(), 1);
    EXPECT_EQ(debugBitsOf(tree, eDebugBits::debugBits), 0x11);
    EXPECT_EQ(debugBitsOf(tree, eDebugBits::sensorEmulation), 0x09);
}

TEST_F(DebugFormCore, BitsOutsideTheByteStoreNothing) {
    settle();
    // The valid bits are 0 to 7, and these are the nearest values outside. They must be refused
    // before any shift, since shifting by -1 is undefined in C++.
    for (int bit : {-1, 8}) storeDebugBit(tree, eDebugBits::debugBits, bit, true);
    EXPECT_EQ(*tree.debug.wrBits.value(), 0);
    EXPECT_EQ(tree.debug.wrBits.getWriteRequest(), 0);
    EXPECT_FALSE(tree.changeEvent()->isSet());
}
