/*
 * Runs setTreeDefaults on freshly built cDevTarvos trees and checks three sides of it: the values
 * it stores, the requests and node presence it leaves, and the values it must not touch. The first
 * test fills the listed leaves with junk, applies the defaults, then finds each leaf again by its
 * path and compares it. The other two read the tree's members directly.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/core/App_tree_defaults.h"
#include "device/Dev_tarvos.h"
#include "tree_probe.h"

namespace {

// The path is dotted from the tree's root. The value is a long so that signed and unsigned leaves
// of different widths compare as one type.
struct Expected {
    const char* path;
    long value;
};

// Reads a scalar leaf whatever its class, as a signed number.
bool readScalar(cElement* node, long& out) {
    // The comma makes each return yield true after the assignment, so a leaf holding 0 still
    // counts as read.
    if (auto* v = dynamic_cast<cVariable<unsigned char>*>(node)) return out = *v->value(), true;
    if (auto* v = dynamic_cast<cVariable<signed char>*>(node)) return out = *v->value(), true;
    if (auto* v = dynamic_cast<cVariable<unsigned short>*>(node)) return out = *v->value(), true;
    if (auto* v = dynamic_cast<cVariable<short>*>(node)) return out = *v->value(), true;
    if (auto* v = dynamic_cast<cVariable<unsigned int>*>(node)) return out = *v->value(), true;
    // A null node also ends here, as dynamic_cast of null gives null; out keeps its old value.
    return false;
}

}  // namespace

TEST(TreeDefaults, OfflineValues) {
    const Expected expected[] = {
        {"controller.softwareVer", 1220000},
        {"calib.changeOver.petToGasOverlapTime", 0},
        {"calib.changeOver.gasToPetOverlapTime", 0},
        {"display.currFuel", 3},
        {"config.engine.displacement", 1600},
        {"config.engine.nozzleDiameter", 40},
        {"config.engine.cylCount", 8},
        {"config.rpmSensor.coilCount", 2},
        {"config.rpmSensor.type", 1},
        {"config.lambdaSensor.type", 1},
        {"calib.injOffset", 0},
        {"calib.changeOver.rpmOn", 1800},
        {"calib.changeOver.rpmOff", 400},
        {"calib.changeOver.rpmCutOff", 6000},
        {"calib.changeOver.railTempOff", 10},
        {"calib.changeOver.railTempOn", 25},
        {"calib.changeOver.reducerTempOff", 10},
        {"calib.changeOver.reducerTempOn", 30},
        {"calib.changeOver.pressOff", 30},
        {"calib.changeOver.pressOn", 80},
        {"calib.changeOver.petToGasDelay", 30000},
        {"calib.changeOver.maxGasInjTime", 0},
        {"config.pressSensor.sensorType", 1},
        {"config.injector.type", 1},
        {"config.gasLevelSensor.type", 2},
        {"config.tempSensor.reducerSensorType", 1},
        {"config.tempSensor.railSensorType", 0},
        {"config.tpsSensor.connected", 1},
        {"config.tpsSensor.min", 0},
        {"config.tpsSensor.max", 255},
        {"config.engine.pdMax", 1000},
        {"config.engine.pgNom", 100},
        {"calib.autoCalib.bMax", 12000},
        {"calib.autoCalib.k", 1000},
        {"calib.autoCalib.tau", 0},
        {"calib.autoCalib.kB", 0},
        {"controller.id", 8},
    };
    auto tree = std::make_unique<cDevTarvos>();
    // Something other than the defaults first, so that each store shows.
    for (const Expected& e : expected) {
        cElement* node = findPresentNode(*tree, e.path);
        ASSERT_NE(node, nullptr) << e.path;
        // Four bytes cover the widest leaf readScalar knows. The pattern reads as 90 in one byte
        // and 23130 in two, neither of which is in the table, so a default of 0 can't pass
        // unstored.
        unsigned char junk[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        node->loadRaw(junk);
    }
    EXPECT_EQ(setTreeDefaults(*tree), 0);
    for (const Expected& e : expected) {
        long value = -1;
        // A path that no longer resolves fails here with its name.
        ASSERT_TRUE(readScalar(findPresentNode(*tree, e.path), value)) << e.path;
        EXPECT_EQ(value, e.value) << e.path;
    }
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) EXPECT_EQ(tree->calib.userMap.value()[r][c], 100) << r << "," << c;
    }
}

TEST(TreeDefaults, NoRequestNoVersionEveryNodePresent) {
    auto tree = std::make_unique<cDevTarvos>();
    // This stores 1220000 in controller.softwareVer, yet must not narrow the tree to that
    // version's nodes as setVersion may.
    setTreeDefaults(*tree);
    cElementList pending;
    // Both kinds of request gather in one list, so a single emptiness check covers them.
    tree->collectWriteRequests(pending);
    tree->collectReadRequests(pending);
    EXPECT_TRUE(pending.empty());
    const PresentCount n = countPresent(*tree);
    // Adding or removing a node in the tree changes this total.
    EXPECT_EQ(n.nodes(), 241u);
    // Nodes that exclude each other by firmware are all still there.
    EXPECT_TRUE(tree->calib.coeffs.isPresent());
    EXPECT_TRUE(tree->config.engine.pipeLen.isPresent());
    EXPECT_TRUE(tree->config.engine.sensorEmulation.isPresent());
}

TEST(TreeDefaults, LeavesOtherValuesAlone) {
    auto tree = std::make_unique<cDevTarvos>();
    *tree->display.rpm.value() = 1234;
    // Each value set here has a neighbour that gets a default, such as calib.userMap beside this
    // map, so resetting a whole branch would show.
    tree->calib.psiMap.value()[0][0] = 999;
    *tree->config.injector.rev.value() = 2;
    setTreeDefaults(*tree);
    EXPECT_EQ(*tree->display.rpm.value(), 1234);
    EXPECT_EQ(tree->calib.psiMap.value()[0][0], 999);
    EXPECT_EQ(*tree->config.injector.rev.value(), 2);
}
