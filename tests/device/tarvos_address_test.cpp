/*
 * Sets one firmware version after another on a controller tree, builds a tree map from it and
 * compares addresses, index paths and byte positions with expected values. An address such as
 * 2.4.0 gives a node's place among its siblings level by level, counted from 1 over the nodes that
 * firmware has, so a node that comes or goes moves the ones behind it. Version, build and lookup
 * must run in that order, because presence and position both depend on the version. The tests
 * share no state beyond the constant tables; each makes its own tree and map.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "tree_probe.h"

namespace {

struct AddressCase {
    // Member names joined by dots, starting below the root, so a top-level branch is a single
    // name.
    const char* path;
    unsigned version;
    const char* address;  // "" for a node absent in that firmware
};

// Addresses in the controller's memory map by firmware, grouped by branch.
const AddressCase addressCases[] = {
    // Fixed places
    {"config", 10600, "1.0.0"},
    {"config", 1220000, "1.0.0"},
    {"calib", 11500, "2.0.0"},
    {"display", 1220300, "3.0.0"},
    {"diagn", 500000, "4.0.0"},
    {"controller", 0, "5.0.0"},
    {"simul", 1220000, "6.0.0"},
    {"debug", 10600, "7.0.0"},
    {"drivePetrol", 10600, "8.0.0"},
    {"drivePetrol", 10900, "8.0.0"},
    {"drivePetrol", 1220000, "8.0.0"},
    {"driveGas", 1101346, "9.0.0"},
    {"driveRpm", 10901, "10.0.0"},
    {"diagn2", 10901, "11.0.0"},
    {"diagn2", 10900, ""},
    {"passport", 1100000, "12.0.0"},
    {"algorithm", 1100000, "13.0.0"},
    {"passport", 1099999, ""},
    {"raw", 1101401, "14.0.0"},
    {"raw", 1101400, ""},

    // Configuration
    {"config.lambdaSensor", 10600, "1.3.0"},
    {"config.lambdaSensor", 1220000, "1.3.0"},
    {"config.lambdaSensor.type", 1220000, "1.3.1"},
    {"config.engine.injType", 10600, "1.1.5"},
    {"config.engine.injType", 10850, "1.1.5"},
    {"config.engine.injType", 10900, "1.1.5"},
    {"config.engine.injType", 1100000, "1.1.7"},
    {"config.engine.injType", 1101401, "1.1.7"},
    {"config.engine.injType", 1220000, "1.1.7"},
    {"config.engine.pdMax", 10600, ""},
    {"config.engine.pdMax", 10899, ""},
    {"config.engine.pdMax", 10900, "1.1.6"},
    {"config.engine.pdMax", 1220000, "1.1.8"},
    {"config.injector.injCharacteristic", 1100042, ""},
    {"config.injector.injCharacteristic", 1220000, "1.8.12"},
    {"config.injector.enableMaskOnPet", 1220000, "1.8.9"},

    // Calibration
    {"calib.injOffset", 10600, "2.3.0"},
    {"calib.injOffset", 10900, "2.3.0"},
    {"calib.injOffset", 11000, "2.3.0"},
    {"calib.injOffset", 11001, "2.2.0"},
    {"calib.injOffset", 1099999, "2.2.0"},
    {"calib.injOffset", 1100000, "2.4.0"},
    {"calib.injOffset", 1220000, "2.4.0"},
    {"calib.autoCalib", 500000, "2.3.0"},
    {"calib.autoCalib.k", 10600, "2.4.13"},
    {"calib.autoCalib.k", 10900, "2.4.13"},
    {"calib.autoCalib.k", 500000, "2.3.13"},
    {"calib.autoCalib.k", 1100000, "2.5.13"},
    {"calib.autoCalib.k", 1220000, "2.5.13"},
    {"calib.autoCalib.tau", 10600, "2.4.14"},
    {"calib.autoCalib.tau", 1220000, "2.5.15"},
    {"calib.advanced", 1101340, ""},
    {"calib.advanced", 1101341, "2.6.0"},
    {"calib.advanced.mode", 1101341, "2.6.1"},
    {"calib.advanced.temperature", 1101341, "2.6.6"},
    {"calib.advanced.counter1", 1209999, ""},
    {"calib.advanced.counter1", 1210000, "2.6.7"},
    {"calib.advanced.counter2", 1210000, "2.6.8"},

    // Live values
    {"display.rpm", 10600, "3.2.0"},
    {"display.rpm", 10900, "3.2.0"},
    {"display.rpm", 1220000, "3.2.0"},
    {"display.statusOld", 10600, "3.16.0"},
    {"display.statusOld", 10900, "3.16.0"},
    {"display.statusOld", 1101335, "3.17.0"},
    {"display.statusOld", 1220000, ""},
    {"display.status1", 10600, ""},
    {"display.status1", 10900, ""},
    {"display.status1", 1101336, "3.19.0"},
    {"display.status1", 1101337, "3.20.0"},
    {"display.status1", 1220000, "3.20.0"},
    {"display.ezPhase", 10600, "3.17.0"},
    {"display.ezPhase", 1220000, "3.22.0"},
    {"display.Fstatus1", 1220299, ""},
    {"display.Fstatus1", 1220300, "3.23.0"},
    {"display.Fstatus2", 1220300, "3.24.0"},
    {"display.lambda", 11000, "3.8.0"},
    {"display.lambda", 1100000, "3.9.0"},
    {"display.lambda", 1101336, "3.10.0"},
    {"display.lambda", 1101337, "3.11.0"},

    // Diagnostics
    {"diagn.obsEvents", 10900, "4.1.0"},
    {"diagn.obsEvents", 1100000, ""},
    {"diagn.events", 11000, ""},
    {"diagn.events", 1220000, "4.1.0"},
    {"diagn.logEraseRequest", 10600, "4.2.0"},
    {"diagn.logEraseRequest", 11001, "4.1.0"},
    {"diagn.logEraseRequest", 1099999, "4.1.0"},
    {"diagn.logEraseRequest", 1220000, "4.2.0"},
    {"diagn2.injStack", 10901, "11.1.0"},
    {"diagn2.cycle", 10901, "11.2.0"},
    {"diagn2.dummy", 1100034, "11.3.0"},
    {"diagn2.petInjTime", 1100035, "11.1.0"},
    {"diagn2.gasInjTime", 1100035, "11.2.0"},
    {"diagn2.injStack", 1100035, "11.3.0"},
    {"diagn2.dummy", 1100900, "11.5.0"},
    {"diagn2.dummy", 1100901, ""},
    {"diagn2.minBatteryVoltage", 1101000, "11.5.0"},
    {"diagn2.maxEcuTemp", 1101000, "11.8.0"},
    {"diagn2.events", 1101345, ""},
    {"diagn2.events", 1101346, "11.9.0"},
    {"diagn2.events.events1", 10600, ""},
    {"diagn2.events.events1", 10900, ""},
    {"diagn2.events.events1", 1220000, "11.9.4"},
    {"diagn2.events.events10", 1220000, "11.9.13"},

    // Controller
    {"controller.id", 0, "5.1.0"},
    {"controller.hardwareVer", 10600, "5.2.0"},
    {"controller.softwareVer", 0, "5.3.0"},
    {"controller.softwareVer", 10600, "5.3.0"},
    {"controller.softwareVer", 10900, "5.3.0"},
    {"controller.softwareVer", 500000, "5.3.0"},
    {"controller.softwareVer", 1220000, "5.3.0"},
    {"controller.softwareVer", 0xFFFFFFFFu, "5.3.0"},
    {"controller.protocolVer", 1101346, "5.4.0"},
    {"controller.bootloaderVer", 1100000, "5.5.0"},
    {"controller.dateTime", 10600, "5.6.0"},
    {"controller.serialNo", 1220000, "5.7.0"},
    {"controller.date", 10900, "5.8.0"},
    {"controller.passwd", 10600, "5.9.0"},
    {"controller.passwd", 1220000, "5.9.0"},
    {"controller.passwdCmp", 1220000, "5.10.0"},
    {"controller.randPasswdRequest", 10600, "5.11.0"},
    {"controller.randPasswdRequest", 1220000, "5.11.0"},
    {"controller.ecuStartupCnt", 10600, "5.12.0"},
    {"controller.ecuUptime", 1101336, "5.13.0"},
    {"controller.eepromMemSet", 1220000, "5.14.0"},
    {"controller.command", 1220000, "5.15.0"},
    {"controller.control", 10600, "5.16.0"},
    {"controller.buzzer", 1220000, "5.17.0"},
    {"controller.about", 1220300, "5.18.0"},
    {"controller.sciBaudrate", 1101331, ""},
    {"controller.sciBaudrate", 1101332, "5.19.0"},
    {"controller.sciBaudrate", 1101335, "5.19.0"},
    {"controller.sciBaudrate", 1101336, "5.22.0"},
    {"controller.sciBaudrate", 1101338, "5.22.0"},
    {"controller.sciBaudrate", 1101339, "5.23.0"},
    {"controller.sciBaudrate", 1220000, "5.23.0"},
    {"controller.dummy", 1101331, "5.19.0"},

    // Simulation, debug
    {"simul.rpm", 10600, "6.2.0"},
    {"simul.rpm", 1100036, "6.3.0"},
    {"simul.rpm", 1100049, "6.5.0"},
    {"debug.rdByte", 10600, "7.1.0"},
    {"debug.rdInt", 10900, "7.2.0"},
    {"debug.rdLong", 1220000, "7.3.0"},
    {"debug.wrByte", 1101299, ""},
    {"debug.wrByte", 1101300, "7.4.0"},
    {"debug.wrInt", 1101300, "7.5.0"},
    {"debug.wrBits", 1101336, "7.6.0"},

    // Passport, algorithm, raw values
    {"passport.make", 10600, ""},
    {"passport.make", 10900, ""},
    {"passport.make", 1220000, "12.1.0"},
    {"algorithm.k4", 1101336, "13.9.0"},
    {"algorithm.k5", 1101336, ""},
    {"algorithm.k5", 1101337, "13.10.0"},
    {"algorithm.k8", 1101337, "13.13.0"},
    {"raw.rpm", 1101401, "14.1.0"},
    {"raw.maxCurrent", 10600, ""},
    {"raw.maxCurrent", 10900, ""},
    {"raw.maxCurrent", 1101401, "14.10.0"},
    {"raw.maxCurrent", 1220000, "14.10.0"},
};

// Expected byte offsets of two nodes in the image at one version. Unlike an address, an offset
// also moves when a node elsewhere ahead of it appears or goes, even in another branch.
struct PositionCase {
    unsigned version;
    long softwareVer;
    long drivePetrol;
};

// Versions on both sides of a change show the shift: from 10803 to 10804 the two offsets drop by 4
// together (485 to 481, 693 to 689), so the bytes that went lay ahead of softwareVer. From 11000
// to 1100000 they grow by 87 and 83, so the stretch between the two nodes lost 4 bytes.
const PositionCase positionCases[] = {
    {0, 485, 693},
    {10600, 485, 693},
    {10803, 485, 693},
    {10804, 481, 689},
    {10899, 481, 689},
    {10900, 485, 693},
    {11000, 485, 693},
    {1100000, 572, 776},
    {1220000, 700, 967},
};

}  // namespace

// Runs the whole address table over one tree and one map. The rows are not sorted by version, so
// the tree must go back to older firmware as well as on to newer without keeping anything from the
// row before.
TEST(TarvosAddresses, ExamplesByFirmware) {
    auto tree = std::make_unique<cDevTarvos>();
    // The map works on the tree through a plain pointer. Being declared after the tree, it is
    // destroyed first and never outlives it.
    cTreeMap map(tree.get());
    for (const AddressCase& c : addressCases) {
        // The map is built anew after each change of version; addresses from the build before
        // would still count nodes by the previous firmware.
        tree->setVersion(c.version);
        ASSERT_EQ(map.build(), errOk);
        cElement* node = findPresentNode(*tree, c.path);
        // An empty expected text means the node must not be found. The row ends here, so the null
        // node never reaches addressText.
        if (!*c.address) {
            EXPECT_EQ(node, nullptr) << c.path << " should be absent at " << c.version;
            continue;
        }
        // A missing node ends the whole test, not just this row, since addressText needs a node. A
        // wrong address below is merely recorded and the next row still runs.
        ASSERT_NE(node, nullptr) << c.path << " should be present at " << c.version;
        EXPECT_EQ(addressText(map, node), c.address) << c.path << " at " << c.version;
    }
}

// Checks the forms of an address at one version: the text padded to three numbers, the index path
// without padding, and the way back from three numbers to a node.
TEST(TarvosAddresses, RootAndIndexPaths) {
    auto tree = std::make_unique<cDevTarvos>();
    tree->setVersion(1220000);
    cTreeMap map(tree.get());
    ASSERT_EQ(map.build(), errOk);
    // The root has no place among siblings, so its three numbers are zero.
    EXPECT_EQ(addressText(map, tree.get()), "0.0.0");
    std::vector<unsigned> path;
    map.findChunk(&tree->controller.softwareVer)->getIndexPath(path);
    // The path is as long as the node is deep: controller is the fifth branch and softwareVer its
    // third child, which the text form writes as 5.3.0.
    EXPECT_EQ(path, (std::vector<unsigned>{5, 3}));
    // Emptied so that the numbers of softwareVer cannot be left in the result for drivePetrol.
    path.clear();
    map.findChunk(&tree->drivePetrol)->getIndexPath(path);
    EXPECT_EQ(path, (std::vector<unsigned>{8}));
    // A single-child container and its child: same bytes, own addresses.
    const cTreeMapChunk* lambda = map.findChunk(&tree->config.lambdaSensor);
    const cTreeMapChunk* type = map.findChunk(&tree->config.lambdaSensor.type);
    EXPECT_NE(lambda, type);
    // This compares pointers, not contents: the two chunks start at the same place in the image,
    // although their addresses are 1.3.0 and 1.3.1.
    EXPECT_EQ(lambda->getData(), type->getData());
    // The way back from numbers to node: events10 is the 13th child of events, which is the ninth
    // child of diagn2, the 11th branch.
    EXPECT_EQ(chunkAtAddress(map, 11, 9, 13)->getElement(), &tree->diagn2.events.events10);
    EXPECT_EQ(chunkAtAddress(map, 5, 3, 0)->getElement(), &tree->controller.softwareVer);
    // This firmware has 14 top-level branches, so 15 is the first number without a node, and the
    // lookup must answer with null.
    EXPECT_EQ(chunkAtAddress(map, 15, 0, 0), nullptr);
}

// Follows two nodes through the image as the firmware changes what lies ahead of them. Their
// offsets move from row to row while their sizes stay.
TEST(TarvosAddresses, ImagePositions) {
    auto tree = std::make_unique<cDevTarvos>();
    cTreeMap map(tree.get());
    for (const PositionCase& c : positionCases) {
        tree->setVersion(c.version);
        ASSERT_EQ(map.build(), errOk);
        EXPECT_EQ(imagePosition(map, &tree->controller.softwareVer), c.softwareVer) << c.version;
        EXPECT_EQ(imagePosition(map, &tree->drivePetrol), c.drivePetrol) << c.version;
        EXPECT_EQ(map.findChunk(&tree->controller.softwareVer)->getSize(), 4u);
        EXPECT_EQ(map.findChunk(&tree->controller.passwd)->getSize(), 8u);
        // The drive record is 75 elements of two bytes, hence 150.
        EXPECT_EQ(map.findChunk(&tree->drivePetrol)->getSize(), 150u);
    }
}

// The three places the protocol uses before it knows the firmware.
TEST(TarvosAddresses, FixedAddressesHoldInEveryRange) {
    // Both ends of the unsigned range are here, and between them versions at which the layout
    // changes, such as 10803 and 10804.
    const unsigned versions[] = {0,       10600,   10803,   10804,   10900,   10901,   11000,   11001,
                                 1100000, 1100035, 1100043, 1101331, 1101336, 1101346, 1101401, 1210009,
                                 1220000, 1220300, 0xFFFFFFFFu};
    auto tree = std::make_unique<cDevTarvos>();
    cTreeMap map(tree.get());
    for (unsigned v : versions) {
        tree->setVersion(v);
        ASSERT_EQ(map.build(), errOk);
        // The three addresses hold only while four branches stand ahead of controller, and two,
        // eight and ten present siblings ahead of softwareVer, passwd and randPasswdRequest. A
        // node bound to some versions, put ahead of one of them, would move it and fail here.
        EXPECT_EQ(addressText(map, &tree->controller.softwareVer), "5.3.0") << v;
        EXPECT_EQ(addressText(map, &tree->controller.passwd), "5.9.0") << v;
        EXPECT_EQ(addressText(map, &tree->controller.randPasswdRequest), "5.11.0") << v;
    }
}
