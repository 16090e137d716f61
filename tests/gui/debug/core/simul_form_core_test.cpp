// The simulation window's plain work on the tree: what loading shows, what
// its settings, mode boxes and commands store, and the password store it
// shares with the main window.

#include <gtest/gtest.h>

#include <vector>

#include "app/core/App_passwd_store.h"
#include "device/Dev_tarvos.h"
#include "gui/debug/core/App_simul_form.h"

namespace {

// Starts each test with no requests pending and the change event consumed, so whatever a test then
// finds was caused by its own calls.
class SimulFormCore : public ::testing::Test {
protected:
    void SetUp() override {
        tree.setVersion(1220000);
        settle();
    }
    void settle() {
        tree.setWriteRequest(0);
        tree.setReadRequest(0);
        tree.changeEvent()->isSet();
    }
    // Returns the nodes themselves, letting a test compare the exact set of requested nodes and
    // thereby also prove that no other node was marked.
    std::vector<cElement*> writeRequests() {
        cElementList list;
        tree.collectWriteRequests(list);
        return list;
    }
    cDevTarvos tree;
};

}  // namespace

TEST_F(SimulFormCore, TheViewSelectsOnlyListItemsThatExist) {
    struct Case {
        unsigned type, cylinders, coils;
        // Item -1 stands for no selection.
        int typeItem, cylinderItem, coilItem;
    };
    // The test type is its own item index up to 12. The cylinder list starts at one, so 4
    // cylinders are item 3 and 0 cylinders have no item. The coil list starts at zero, so 2 coils
    // are item 2. Values past the end, such as type 13, 9 cylinders or 9 coils, give -1 instead of
    // the nearest item.
    const Case cases[] = {
        {0, 1, 0, 0, 0, 0},      {12, 8, 8, 12, 7, 8}, {13, 0, 9, -1, -1, -1},
        {255, 9, 255, -1, -1, -1}, {9, 4, 2, 9, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        *tree.simul.type.value() = static_cast<unsigned char>(c.type);
        *tree.config.engine.cylCount.value() = static_cast<unsigned char>(c.cylinders);
        *tree.config.rpmSensor.coilCount.value() = static_cast<unsigned char>(c.coils);
        const sSimulView v = simulView(tree);
        EXPECT_EQ(v.testType, c.typeItem);
        EXPECT_EQ(v.cylinderItem, c.cylinderItem);
        EXPECT_EQ(v.coilItem, c.coilItem);
    }
}

TEST_F(SimulFormCore, TheViewHoldsTheNodesOwnValues) {
    *tree.simul.rpm.value() = 0;              // below the bar's range
    *tree.simul.gasInjTime.value() = 65535;   // above it
    *tree.simul.timer1.value() = 1234;
    *tree.simul.timer2.value() = 4321;
    *tree.simul.cycleSet.value() = 2000000;
    *tree.simul.mode1.value() = 0x06;
    *tree.simul.mode2.value() = 0x80;
    *tree.simul.mode3.value() = 0x01;
    *tree.config.injector.sustainCurrentPercentage.value() = 35;
    *tree.config.injector.maxCurrentTime.value() = 60000;
    // The view passes on raw values, even those the bars can't show; limiting them here would hide
    // what the nodes really hold.
    const sSimulView v = simulView(tree);
    EXPECT_EQ(v.rpm, 0u);
    EXPECT_EQ(v.gasInjTime, 65535u);
    EXPECT_EQ(v.timer1, 1234u);
    EXPECT_EQ(v.timer2, 4321u);
    EXPECT_EQ(v.cycleSet, 2000000u);
    // This value comes from the injector configuration, sustainCurrentPercentage, not from the
    // simulation branch.
    EXPECT_EQ(v.pwm, 35u);
    EXPECT_EQ(v.maxCurrentTime, 60000u);
    // Boxes count through the three mode bytes from the lowest bit: 0x06 in mode1 gives boxes 1
    // and 2, 0x80 in mode2 gives 8 + 7 = 15, and 0x01 in mode3 gives 16.
    for (int box = 0; box < simulModeBoxCount; ++box) {
        EXPECT_EQ(v.modeBits[box], box == 1 || box == 2 || box == 15 || box == 16) << box;
    }
}

TEST_F(SimulFormCore, SettingsStoreTheirNodeAndOnlyTypeAndCountRestartTheCount) {
    struct Case {
        eSimulSetting setting;
        unsigned value;
        const cElement* node;
        // Widens nodes of different value types to unsigned, so one comparison serves the whole
        // table.
        unsigned (*read)(const cDevTarvos&);
        bool restartsCount;
    };
    // The node pointers refer to the fixture's tree, so the rounds must share that tree and reset
    // it instead of building a new one.
    const Case cases[] = {
        {eSimulSetting::rpm, 2500, &tree.simul.rpm, [](const cDevTarvos& t) { return unsigned(*t.simul.rpm.constValue()); }, false},
        {eSimulSetting::gasInjTime, 50000, &tree.simul.gasInjTime,
         [](const cDevTarvos& t) { return unsigned(*t.simul.gasInjTime.constValue()); }, false},
        {eSimulSetting::timer1, 60000, &tree.simul.timer1,
         [](const cDevTarvos& t) { return unsigned(*t.simul.timer1.constValue()); }, false},
        {eSimulSetting::timer2, 10, &tree.simul.timer2,
         [](const cDevTarvos& t) { return unsigned(*t.simul.timer2.constValue()); }, false},
        {eSimulSetting::cycleSet, 1000000, &tree.simul.cycleSet,
         [](const cDevTarvos& t) { return unsigned(*t.simul.cycleSet.constValue()); }, true},
        {eSimulSetting::testType, 12, &tree.simul.type,
         [](const cDevTarvos& t) { return unsigned(*t.simul.type.constValue()); }, true},
        {eSimulSetting::cylCount, 6, &tree.config.engine.cylCount,
         [](const cDevTarvos& t) { return unsigned(*t.config.engine.cylCount.constValue()); }, false},
        {eSimulSetting::coilCount, 0, &tree.config.rpmSensor.coilCount,
         [](const cDevTarvos& t) { return unsigned(*t.config.rpmSensor.coilCount.constValue()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setting));
        *tree.simul.cycle.value() = 77;
        *tree.config.rpmSensor.coilCount.value() = 3;
        // The 77 makes a restart to 0 visible, and the 3 makes storing a coil count of 0 a real
        // change. Settling comes after both, leaving only what storeSimulSetting() does to be
        // seen.
        settle();
        storeSimulSetting(tree, c.setting, c.value);
        EXPECT_EQ(c.read(tree), c.value);
        // The setting itself reaches the controller through the daemon's
        // comparison with its image, without a request.
        EXPECT_EQ(c.node->getWriteRequest(), 0);
        EXPECT_EQ(*tree.simul.cycle.value(), c.restartsCount ? 0u : 77u);
        // Only the restarted cycle counter carries a write request. The lists are compared whole,
        // so a request on another node fails the test too.
        EXPECT_EQ(writeRequests(), c.restartsCount ? std::vector<cElement*>{&tree.simul.cycle} : std::vector<cElement*>{});
        EXPECT_TRUE(tree.changeEvent()->isSet());
    }
}

TEST_F(SimulFormCore, StartStoresTypeAndCountAndStopOnlyTheType) {
    *tree.simul.rpm.value() = 2000;
    *tree.simul.cycle.value() = 5;
    // Starting doesn't touch the cycle counter, which keeps its 5 to the end of this test. Storing
    // the type or count through storeSimulSetting() does restart it.
    startSimulTest(tree, 9, 0);   // a test by time
    EXPECT_EQ(*tree.simul.type.value(), 9);
    EXPECT_EQ(*tree.simul.cycleSet.value(), 0u);
    EXPECT_TRUE(writeRequests().empty());
    // This consumes the signal of the first start, so the check at the end covers only the second
    // start and the stop.
    EXPECT_TRUE(tree.changeEvent()->isSet());
    startSimulTest(tree, 3, 10000);
    EXPECT_EQ(*tree.simul.type.value(), 3);
    EXPECT_EQ(*tree.simul.cycleSet.value(), 10000u);
    // Stopping stores type 0 and keeps the cycle count and the rpm, so those settings survive a
    // stop.
    stopSimulTest(tree);
    EXPECT_EQ(*tree.simul.type.value(), 0);
    EXPECT_EQ(*tree.simul.cycleSet.value(), 10000u);
    EXPECT_EQ(*tree.simul.rpm.value(), 2000);
    EXPECT_EQ(*tree.simul.cycle.value(), 5u);
    EXPECT_TRUE(writeRequests().empty());
    EXPECT_TRUE(tree.changeEvent()->isSet());
}

TEST_F(SimulFormCore, EachModeBoxWritesItsOwnBitOfItsNode) {
    cVariable<unsigned char>* const nodes[] = {&tree.simul.mode1, &tree.simul.mode2, &tree.simul.mode3};
    for (int box = 0; box < simulModeBoxCount; ++box) {
        SCOPED_TRACE(box);
        // Eight boxes share a node: box 10 is bit 10 % 8 = 2 of node 10 / 8 = 1, mode2.
        cVariable<unsigned char>& node = *nodes[box / 8];
        const auto bit = static_cast<unsigned char>(1u << (box % 8));
        // 0x5A has bits 1, 3, 4 and 6 set and the rest clear. Both kinds of bit are therefore
        // tried, and a store that replaced the whole byte would show.
        for (cVariable<unsigned char>* n : nodes) *n->value() = 0x5A;
        settle();
        storeSimulModeBit(tree, box, true);
        EXPECT_EQ(*node.value(), 0x5A | bit);
        EXPECT_EQ(writeRequests(), std::vector<cElement*>{&node});
        // Clears the request left by setting the bit, so the one checked below must come from
        // clearing it. It is expected even where the bit was already as asked.
        settle();
        storeSimulModeBit(tree, box, false);
        EXPECT_EQ(*node.value(), 0x5A & ~bit);
        EXPECT_EQ(node.getWriteRequest(), 1);
        for (cVariable<unsigned char>* n : nodes) {
            if (n != &node) {
                EXPECT_EQ(*n->value(), 0x5A);
            }
        }
    }
}

TEST_F(SimulFormCore, TheReadBackAsksForTheRpmAndWithTheKnobsTheInjectionTime) {
    requestSimulReadBack(tree, false);
    EXPECT_EQ(tree.simul.rpm.getReadRequest(), 1);
    EXPECT_EQ(tree.simul.gasInjTime.getReadRequest(), 0);
    EXPECT_TRUE(tree.changeEvent()->isSet());
    // The first call already marked the rpm; without settling, the second call's own request could
    // not be told from it.
    settle();
    requestSimulReadBack(tree, true);
    EXPECT_EQ(tree.simul.rpm.getReadRequest(), 1);
    EXPECT_EQ(tree.simul.gasInjTime.getReadRequest(), 1);
    EXPECT_EQ(tree.simul.cycle.getReadRequest(), 0);
}

TEST_F(SimulFormCore, UpAndDownStepTheCycleCountByExactlyAHundredWithinItsRange) {
    struct Case {
        unsigned from;
        bool up;
        unsigned to;
    };
    // The result stays within 0 to 1000000. Going up, 999950 + 100 = 1000050 is cut to 1000000;
    // going down from 50 gives 0, where plain unsigned subtraction would wrap round to a huge
    // number. A start above the range is cut first and stepped afterwards: 2000000 becomes
    // 1000000, then 999900.
    const Case cases[] = {
        {10000, true, 10100}, {10000, false, 9900}, {999950, true, 1000000}, {1000000, true, 1000000},
        {999999, true, 1000000}, {50, false, 0},   {0, false, 0},           {100, false, 0},
        {2000000, false, 999900},
    };
    for (const Case& c : cases) EXPECT_EQ(steppedCycleCount(c.from, c.up), c.to) << c.from << (c.up ? " up" : " down");
}

TEST_F(SimulFormCore, RpmText) {
    EXPECT_EQ(simulRpmText(2000), "2000 obr/min");
    EXPECT_EQ(simulRpmText(0), "0 obr/min");
}

TEST_F(SimulFormCore, ThePasswordStoreWritesTheBytesThenTheMemoryCommand) {
    // Contains 0xB9 and a space to show that the bytes are stored as they are, including one
    // beyond ASCII.
    const tControllerPassword password{'a', 'B', '3', 0xB9, ' ', '~', 'z', '0'};
    storeControllerPassword(tree, password);
    EXPECT_EQ(std::vector<unsigned char>(tree.controller.passwdCmp.value(), tree.controller.passwdCmp.value() + 8),
              std::vector<unsigned char>(password.begin(), password.end()));
    EXPECT_EQ(*tree.controller.eepromMemSet.value(), 1);
    // Both requests must be pending after the single call. That the password goes out first is
    // checked on the wire by the window test.
    EXPECT_EQ(tree.controller.passwdCmp.getWriteRequest(), 1);
    EXPECT_EQ(tree.controller.eepromMemSet.getWriteRequest(), 1);
    EXPECT_TRUE(tree.changeEvent()->isSet());
}
