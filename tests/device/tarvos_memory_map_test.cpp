// The controller's memory map node by node: every node below the root in the
// controller's order, with its value type (array shape included) and its
// firmware-version window, or its container class. One wrong row moves every
// later address, so the whole map is compared, not only the figures.

#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"

namespace {

// Gives the library's marker for a window without an upper limit a short name, so the same value
// serves the expected rows and windowText, where it turns into the word "open".
constexpr unsigned openEnd = versionOpenEnd;

struct Row {
    // Dotted names from just below the root down to the node. The root's own name is not part of
    // it, so the first row is plain "config".
    const char* path;
    // Must match the text kindOf returns, character for character: "unsigned char[15][6]" has no
    // blank before the brackets. The first letter also matters, because the test takes a kind
    // starting with 'c' for a container.
    const char* kind;  // a container class, or the value type of a leaf
    // First firmware version of the node's window, with 0 meaning from the very beginning. The
    // test does not read either limit for a container.
    unsigned lowest = 0;
    // Last version of the window, or openEnd when it has no upper limit. Where one field takes
    // over from another, the two rows meet without overlap: config.engine.pipeLen ends at 1101400
    // and config.engine.sensorEmulation starts at 1101401.
    unsigned highest = 0;
};

// The rows are matched to the tree by position, so a new node needs its row at the exact place
// where the walk reaches it, not at the end of its group or of the table. A container comes first,
// then everything beneath it, then its next sibling: calib.coeffs follows the last row of
// calib.changeOver. Fields whose windows exclude each other, such as display.statusOld up to
// 1101335 and display.status1 from 1101336, both have rows, because the table lists nodes and not
// the layout of one firmware version.
const Row memoryMap[] = {
    {"config", "cConfig"},
    {"config.engine", "cEngine"},
    {"config.engine.cylCount", "unsigned char", 0, openEnd},
    {"config.engine.displacement", "unsigned short", 0, openEnd},
    {"config.engine.engineType", "unsigned char", 0, openEnd},
    {"config.engine.nozzleDiameter", "unsigned char", 0, openEnd},
    {"config.engine.pipeDiam", "unsigned char", 1100000, openEnd},
    {"config.engine.pipeLen", "unsigned char", 1100000, 1101400},
    {"config.engine.sensorEmulation", "unsigned char", 1101401, openEnd},
    {"config.engine.injType", "unsigned char", 0, openEnd},
    {"config.engine.dummy", "unsigned int", 0, 10803},
    {"config.engine.pdMax", "unsigned short", 10900, openEnd},
    {"config.engine.pgNom", "unsigned short", 10900, openEnd},
    {"config.rpmSensor", "cRpmSensor"},
    {"config.rpmSensor.type", "unsigned char", 0, openEnd},
    {"config.rpmSensor.coilCount", "unsigned char", 0, openEnd},
    {"config.lambdaSensor", "cLambdaSensor"},
    {"config.lambdaSensor.type", "unsigned char", 0, openEnd},
    {"config.tpsSensor", "cTpsSensor"},
    {"config.tpsSensor.min", "unsigned char", 0, openEnd},
    {"config.tpsSensor.max", "unsigned char", 0, openEnd},
    {"config.tpsSensor.connected", "unsigned char", 0, openEnd},
    {"config.gasLevelSensor", "cGasLevelSensor"},
    {"config.gasLevelSensor.type", "unsigned char", 0, openEnd},
    {"config.gasLevelSensor.min", "unsigned char", 0, openEnd},
    {"config.gasLevelSensor.max", "unsigned char", 0, openEnd},
    {"config.gasLevelSensor.calibStep", "unsigned char", 0, openEnd},
    {"config.gasLevelSensor.customMap", "unsigned char[5]", 1100000, openEnd},
    {"config.gasLevelSensor.rawGasLevel", "unsigned char", 1101336, openEnd},
    {"config.gasLevelSensor.liters", "unsigned char", 1210000, openEnd},
    {"config.gasLevelSensor.litersCntr", "unsigned char", 1210000, openEnd},
    {"config.gasLevelSensor.fuelTank", "unsigned char", 1210009, openEnd},
    {"config.pressSensor", "cPressSensor"},
    {"config.pressSensor.sensorType", "unsigned char", 0, openEnd},
    {"config.tempSensor", "cTempSensor"},
    {"config.tempSensor.reducerSensorType", "unsigned char", 0, openEnd},
    {"config.tempSensor.railSensorType", "unsigned char", 0, openEnd},
    {"config.injector", "cInjector"},
    {"config.injector.type", "unsigned char", 0, openEnd},
    {"config.injector.rev", "unsigned char", 1101332, openEnd},
    {"config.injector.openingTime", "unsigned short", 0, openEnd},
    {"config.injector.closingTime", "unsigned short", 0, openEnd},
    {"config.injector.securityDelayToPetrol", "unsigned short", 0, openEnd},
    {"config.injector.maxCurrentTime", "unsigned short", 0, openEnd},
    {"config.injector.typeOfAlgorithm", "unsigned char", 0, openEnd},
    {"config.injector.sustainCurrentPercentage", "unsigned char", 0, openEnd},
    {"config.injector.sustainCurrentVal", "unsigned short", 0, 11000},
    {"config.injector.impedance", "unsigned char", 0, 11000},
    {"config.injector.enableMaskOnPet", "unsigned char", 1100000, openEnd},
    {"config.injector.enableMaskOnGas", "unsigned char", 1100000, openEnd},
    {"config.injector.fuelType", "unsigned char", 1100000, openEnd},
    {"config.injector.injCharacteristic", "short[41]", 1100043, openEnd},
    {"config.injector.timeCompensation", "signed char[8]", 1100000, openEnd},
    {"calib", "cCalib"},
    {"calib.changeOver", "cChangeOver"},
    {"calib.changeOver.rpmOn", "unsigned short", 0, openEnd},
    {"calib.changeOver.rpmOff", "unsigned short", 0, openEnd},
    {"calib.changeOver.rpmCutOff", "unsigned short", 0, openEnd},
    {"calib.changeOver.railTempOn", "signed char", 0, openEnd},
    {"calib.changeOver.railTempOff", "signed char", 0, openEnd},
    {"calib.changeOver.reducerTempOn", "signed char", 0, openEnd},
    {"calib.changeOver.reducerTempOff", "signed char", 0, openEnd},
    {"calib.changeOver.pressOff", "unsigned char", 0, openEnd},
    {"calib.changeOver.pressOn", "unsigned char", 0, openEnd},
    {"calib.changeOver.pressOffTab", "unsigned char[15]", 1100043, openEnd},
    {"calib.changeOver.petToGasDelay", "unsigned short", 0, openEnd},
    {"calib.changeOver.maxGasInjTime", "unsigned short", 0, openEnd},
    {"calib.changeOver.typeOfChangeOver", "unsigned char", 0, openEnd},
    {"calib.changeOver.overlappingTime", "unsigned char", 0, 11000},
    {"calib.changeOver.petToGasOverlapTime", "signed char", 1100000, openEnd},
    {"calib.changeOver.gasToPetOverlapTime", "signed char", 1100000, openEnd},
    {"calib.changeOver.overlappingPhaseTime", "unsigned short", 1100100, openEnd},
    {"calib.coeffs", "unsigned short[15][6]", 0, 11000},
    {"calib.userMap", "unsigned char[15][6]", 1100000, openEnd},
    {"calib.psiMap", "unsigned short[14][11]", 1100000, openEnd},
    {"calib.injOffset", "unsigned short", 0, openEnd},
    {"calib.autoCalib", "cAutoCalib"},
    {"calib.autoCalib.step", "unsigned char", 0, openEnd},
    {"calib.autoCalib.petAvg1", "unsigned short", 0, openEnd},
    {"calib.autoCalib.petAvg2", "unsigned short", 0, openEnd},
    {"calib.autoCalib.bMax", "unsigned short", 0, openEnd},
    {"calib.autoCalib.lpgAvg2", "unsigned short", 0, openEnd},
    {"calib.autoCalib.phase", "unsigned char", 0, openEnd},
    {"calib.autoCalib.voltageIdleHigh", "unsigned char", 0, openEnd},
    {"calib.autoCalib.gasPressAvg1", "unsigned char", 0, openEnd},
    {"calib.autoCalib.gasPressAvg2", "unsigned char", 0, openEnd},
    {"calib.autoCalib.tempAvg1", "unsigned char", 0, openEnd},
    {"calib.autoCalib.tempAvg2", "unsigned char", 0, openEnd},
    {"calib.autoCalib.status", "unsigned short", 0, openEnd},
    {"calib.autoCalib.k", "unsigned short", 0, openEnd},
    {"calib.autoCalib.kB", "unsigned short", 1100000, openEnd},
    {"calib.autoCalib.tau", "short", 0, openEnd},
    {"calib.autoCalib.rpmAvg1", "unsigned short", 0, openEnd},
    {"calib.advanced", "cAdvanced"},
    {"calib.advanced.mode", "unsigned char", 1101341, openEnd},
    {"calib.advanced.phaseOneCycles", "unsigned short", 1101341, openEnd},
    {"calib.advanced.phaseTwoCycles", "unsigned short", 1101341, openEnd},
    {"calib.advanced.period", "unsigned short", 1101341, openEnd},
    {"calib.advanced.intensity", "unsigned short", 1101341, openEnd},
    {"calib.advanced.temperature", "unsigned short", 1101341, openEnd},
    {"calib.advanced.counter1", "unsigned int", 1210000, openEnd},
    {"calib.advanced.counter2", "unsigned int", 1210000, openEnd},
    {"display", "cDisplay"},
    {"display.currFuel", "unsigned char", 0, openEnd},
    {"display.rpm", "unsigned short", 0, openEnd},
    {"display.gasInjTime", "unsigned short", 0, openEnd},
    {"display.rawGasInjTime", "unsigned short", 1101336, openEnd},
    {"display.estGasInjTime", "unsigned short", 1101337, openEnd},
    {"display.petInjTime", "unsigned short", 0, openEnd},
    {"display.railTemp", "signed char", 0, openEnd},
    {"display.reducerTemp", "signed char", 0, openEnd},
    {"display.gasPress", "unsigned char", 0, openEnd},
    {"display.map", "unsigned char", 1100000, openEnd},
    {"display.lambda", "unsigned char", 0, openEnd},
    {"display.tps", "unsigned char", 0, openEnd},
    {"display.gasLevel", "unsigned char", 0, openEnd},
    {"display.accuVoltage", "unsigned char", 0, openEnd},
    {"display.vccVoltage", "unsigned char", 0, openEnd},
    {"display.ecuTemp", "signed char", 0, openEnd},
    {"display.autocalibStep", "unsigned char", 0, openEnd},
    {"display.petInjStatus", "unsigned char", 0, openEnd},
    {"display.gasInjStatus", "unsigned char", 1101336, openEnd},
    {"display.status1", "unsigned char", 1101336, openEnd},
    {"display.status2", "unsigned char", 1101336, openEnd},
    {"display.statusOld", "unsigned short", 0, 1101335},
    {"display.ezPhase", "unsigned char", 0, openEnd},
    {"display.Fstatus1", "unsigned char", 1220300, openEnd},
    {"display.Fstatus2", "unsigned char", 1220300, openEnd},
    {"diagn", "cDiagn"},
    {"diagn.obsEvents", "unsigned char[200]", 0, 11000},
    {"diagn.events", "unsigned char[50]", 1100000, openEnd},
    {"diagn.logEraseRequest", "unsigned char", 0, openEnd},
    {"diagn.tests", "unsigned char", 0, openEnd},
    {"controller", "cController"},
    {"controller.id", "unsigned char", 0, openEnd},
    {"controller.hardwareVer", "unsigned char", 0, openEnd},
    {"controller.softwareVer", "unsigned int", 0, openEnd},
    {"controller.protocolVer", "unsigned char", 0, openEnd},
    {"controller.bootloaderVer", "unsigned char", 0, openEnd},
    {"controller.dateTime", "unsigned char[22]", 0, openEnd},
    {"controller.serialNo", "unsigned int", 0, openEnd},
    {"controller.date", "unsigned int", 0, openEnd},
    {"controller.passwd", "unsigned char[8]", 0, openEnd},
    {"controller.passwdCmp", "unsigned char[8]", 0, openEnd},
    {"controller.randPasswdRequest", "unsigned char", 0, openEnd},
    {"controller.ecuStartupCnt", "unsigned short", 0, openEnd},
    {"controller.ecuUptime", "unsigned int", 0, openEnd},
    {"controller.eepromMemSet", "unsigned char", 0, openEnd},
    {"controller.command", "unsigned char", 0, openEnd},
    {"controller.control", "unsigned char", 0, openEnd},
    {"controller.buzzer", "unsigned char", 0, openEnd},
    {"controller.about", "unsigned char[99]", 0, openEnd},
    {"controller.dummy", "unsigned int", 0, 1101331},
    {"controller.reqDescString", "unsigned char", 1101336, openEnd},
    {"controller.currDescString", "unsigned char", 1101336, openEnd},
    {"controller.descColor", "unsigned char", 1101339, openEnd},
    {"controller.descString", "unsigned char[20]", 1101336, openEnd},
    {"controller.sciBaudrate", "unsigned char", 1101332, openEnd},
    {"controller.canBaudrate", "unsigned char", 1101332, openEnd},
    {"controller.dummy2", "unsigned short", 1101332, openEnd},
    {"simul", "cSimul"},
    {"simul.type", "unsigned char", 0, openEnd},
    {"simul.mode1", "unsigned char", 1100036, openEnd},
    {"simul.mode2", "unsigned char", 1100049, openEnd},
    {"simul.mode3", "unsigned char", 1100049, openEnd},
    {"simul.rpm", "unsigned short", 0, openEnd},
    {"simul.gasInjTime", "unsigned short", 0, openEnd},
    {"simul.gasInjTimeEx", "unsigned short", 1100036, openEnd},
    {"simul.dummy", "unsigned char", 0, openEnd},
    {"simul.cycleSet", "unsigned int", 0, openEnd},
    {"simul.cycle", "unsigned int", 0, openEnd},
    {"simul.dummy2", "unsigned int", 0, 11000},
    {"simul.timer1", "unsigned short", 1100036, openEnd},
    {"simul.timer2", "unsigned short", 1100036, openEnd},
    {"debug", "cDebug"},
    {"debug.rdByte", "unsigned char[4]", 0, openEnd},
    {"debug.rdInt", "unsigned short[4]", 0, openEnd},
    {"debug.rdLong", "unsigned int[3]", 0, openEnd},
    {"debug.wrByte", "unsigned char[10]", 1101300, openEnd},
    {"debug.wrInt", "unsigned short[10]", 1101300, openEnd},
    {"debug.wrBits", "unsigned char", 1101336, openEnd},
    {"drivePetrol", "unsigned short[75]", 0, openEnd},
    {"driveGas", "unsigned short[75]", 0, openEnd},
    {"driveRpm", "unsigned short[75]", 0, openEnd},
    {"diagn2", "cDiagn2"},
    {"diagn2.petInjTime", "unsigned short[8]", 1100035, openEnd},
    {"diagn2.gasInjTime", "unsigned short[8]", 1100035, openEnd},
    {"diagn2.injStack", "unsigned short[8][5]", 10901, openEnd},
    {"diagn2.cycle", "unsigned short", 10901, openEnd},
    {"diagn2.dummy", "unsigned int", 10901, 1100900},
    {"diagn2.minBatteryVoltage", "unsigned char", 1101000, openEnd},
    {"diagn2.maxBatteryVoltage", "unsigned char", 1101000, openEnd},
    {"diagn2.minEcuTemp", "signed char", 1101000, openEnd},
    {"diagn2.maxEcuTemp", "signed char", 1101000, openEnd},
    {"diagn2.events", "cEvents"},
    {"diagn2.events.mode", "unsigned char", 1101346, openEnd},
    {"diagn2.events.mask", "unsigned char", 1101346, openEnd},
    {"diagn2.events.index", "unsigned short", 1101346, openEnd},
    {"diagn2.events.events1", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events2", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events3", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events4", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events5", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events6", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events7", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events8", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events9", "unsigned char[100][3]", 1101346, openEnd},
    {"diagn2.events.events10", "unsigned char[100][3]", 1101346, openEnd},
    {"passport", "cPassport"},
    {"passport.make", "unsigned char[10]", 1100000, openEnd},
    {"passport.model", "unsigned char[20]", 1100000, openEnd},
    {"passport.mileage", "unsigned short", 1100000, openEnd},
    {"passport.vin", "unsigned char[17]", 1100000, openEnd},
    {"passport.initDate", "unsigned char[4]", 1100000, openEnd},
    {"passport.initGasDate", "unsigned char[4]", 1100000, openEnd},
    {"passport.others", "unsigned char[20]", 1100000, openEnd},
    {"algorithm", "cAlgorithm"},
    {"algorithm.kGlobal", "unsigned short", 1100000, openEnd},
    {"algorithm.kPsi", "unsigned int", 1100000, openEnd},
    {"algorithm.kTg", "unsigned int", 1100000, openEnd},
    {"algorithm.kPg", "unsigned int", 1100000, openEnd},
    {"algorithm.kPrognosis", "unsigned int", 1100000, openEnd},
    {"algorithm.k1", "unsigned int", 1100000, openEnd},
    {"algorithm.k2", "unsigned int", 1100000, openEnd},
    {"algorithm.k3", "unsigned int", 1100000, openEnd},
    {"algorithm.k4", "unsigned int", 1100000, openEnd},
    {"algorithm.k5", "unsigned int", 1101337, openEnd},
    {"algorithm.k6", "unsigned int", 1101337, openEnd},
    {"algorithm.k7", "unsigned int", 1101337, openEnd},
    {"algorithm.k8", "unsigned int", 1101337, openEnd},
    {"raw", "cRaw"},
    {"raw.rpm", "unsigned short", 1101401, openEnd},
    {"raw.railTemp", "signed char", 1101401, openEnd},
    {"raw.reducerTemp", "signed char", 1101401, openEnd},
    {"raw.gasPress", "unsigned char", 1101401, openEnd},
    {"raw.tps", "unsigned char", 1101401, openEnd},
    {"raw.accuVoltage", "unsigned char", 1101401, openEnd},
    {"raw.ecuTemp", "signed char", 1101401, openEnd},
    {"raw.dummy1", "unsigned short", 1101401, openEnd},
    {"raw.dummy2", "unsigned short", 1101401, openEnd},
    {"raw.maxCurrent", "unsigned char[8]", 1101401, openEnd},
};

// The exact class of a node, named as the map names it.
std::string kindOf(const cElement* e) {
// The class name is used twice, once as the type to test and once, through #C, as the text to
// return, so the two cannot drift apart. typeid on the dereferenced pointer looks at the object's
// real class and matches only that one: an object of a class derived from C does not pass as C.
#define CONTAINER(C) \
    if (typeid(*e) == typeid(C)) return #C;
    // Each entry expands to an if that returns on a match. As the tests are exact, at most one can
    // hold and their order does not matter. A node that fits no container is tried against the
    // scalars and then the arrays. Scalars of equal size but different type stay apart, so signed
    // char is never reported as unsigned char. A new container class, value type or array shape in
    // the map needs an entry here as well as its row. Without one the function returns "unknown
    // class" and the compiler's type name, and the comparison fails at that node.
    CONTAINER(cConfig) CONTAINER(cEngine) CONTAINER(cRpmSensor) CONTAINER(cLambdaSensor) CONTAINER(cTpsSensor)
    CONTAINER(cGasLevelSensor) CONTAINER(cPressSensor) CONTAINER(cTempSensor) CONTAINER(cInjector)
    CONTAINER(cCalib) CONTAINER(cChangeOver) CONTAINER(cAutoCalib) CONTAINER(cAdvanced) CONTAINER(cDisplay)
    CONTAINER(cDiagn) CONTAINER(cController) CONTAINER(cSimul) CONTAINER(cDebug) CONTAINER(cDiagn2)
    CONTAINER(cEvents) CONTAINER(cPassport) CONTAINER(cAlgorithm) CONTAINER(cRaw)
#undef CONTAINER
#define SCALAR(T) \
    if (typeid(*e) == typeid(cVariable<T>)) return #T;
    SCALAR(unsigned char) SCALAR(signed char) SCALAR(unsigned short) SCALAR(short) SCALAR(unsigned int)
#undef SCALAR
#define ARRAY(A, E, NAME) \
    if (typeid(*e) == typeid(cArray<A, E>)) return NAME;
    ARRAY(unsigned char[100][3], unsigned char, "unsigned char[100][3]")
    ARRAY(unsigned short[75], unsigned short, "unsigned short[75]")
    ARRAY(unsigned char[8], unsigned char, "unsigned char[8]")
    ARRAY(unsigned char[20], unsigned char, "unsigned char[20]")
    ARRAY(unsigned char[4], unsigned char, "unsigned char[4]")
    ARRAY(unsigned char[10], unsigned char, "unsigned char[10]")
    ARRAY(unsigned short[8], unsigned short, "unsigned short[8]")
    ARRAY(unsigned char[5], unsigned char, "unsigned char[5]")
    ARRAY(short[41], short, "short[41]")
    ARRAY(signed char[8], signed char, "signed char[8]")
    ARRAY(unsigned char[15], unsigned char, "unsigned char[15]")
    ARRAY(unsigned short[15][6], unsigned short, "unsigned short[15][6]")
    ARRAY(unsigned char[15][6], unsigned char, "unsigned char[15][6]")
    ARRAY(unsigned short[14][11], unsigned short, "unsigned short[14][11]")
    ARRAY(unsigned char[200], unsigned char, "unsigned char[200]")
    ARRAY(unsigned char[50], unsigned char, "unsigned char[50]")
    ARRAY(unsigned char[22], unsigned char, "unsigned char[22]")
    ARRAY(unsigned char[99], unsigned char, "unsigned char[99]")
    ARRAY(unsigned short[4], unsigned short, "unsigned short[4]")
    ARRAY(unsigned int[3], unsigned int, "unsigned int[3]")
    ARRAY(unsigned short[10], unsigned short, "unsigned short[10]")
    ARRAY(unsigned short[8][5], unsigned short, "unsigned short[8][5]")
    ARRAY(unsigned char[17], unsigned char, "unsigned char[17]")
#undef ARRAY
    return std::string("unknown class ") + typeid(*e).name();
}

// Relies on how a leaf answers getChildren: it reports itself as its only child. The pointer
// comparison separates that from a container that happens to hold a single node, and a container
// with no children is not a leaf either.
bool isLeaf(cElement* node, const cElementList& children) {
    // The size test has to come first, because front() must not be called on an empty list.
    return children.size() == 1 && children.front() == node;
}

// Every node below the root, depth first in construction order.
void walk(cElement* node, std::vector<cElement*>& all) {
    // A fresh list for every call, so the recursion below cannot disturb the list that the caller
    // is still looping over.
    cElementList children;
    node->getChildren(children);
    // Ends the recursion. A leaf lists itself as its child, so without this return walk would add
    // the same node again and call itself on it without end. The leaf is not lost, since the
    // caller has already added it.
    if (isLeaf(node, children)) return;
    for (cElement* c : children) {
        // Adding the node before descending puts each container ahead of its contents, as in the
        // table. From the root the first steps add config, config.engine and
        // config.engine.cylCount; the call on cylCount returns at once, and
        // config.engine.displacement becomes the fourth entry. The starting node itself is never
        // added, which is why the table has no row for the root.
        all.push_back(c);
        walk(c, all);
    }
}

// Puts both limits into one text so that a single comparison covers them and a failure shows the
// whole window. The limits 1100000 and 1101400 give "1100000..1101400", while 0 and openEnd give
// "0..open" instead of the bare marker number.
std::string windowText(unsigned lowest, unsigned highest) {
    return std::to_string(lowest) + ".." + (highest == openEnd ? std::string("open") : std::to_string(highest));
}

}  // namespace

// Flattens a newly built tree with walk and compares it with memoryMap entry by entry: path, then
// class, then firmware window. Differences in path, class or limits are reported and the loop goes
// on, so two swapped nodes show up as two failing positions with the rest still checked. A wrong
// number of nodes, or a leaf without exactly one window, ends the test at once because the code
// after it depends on that.
TEST(TarvosMemoryMap, EveryNodeInTheControllersOrder) {
    auto tree = std::make_unique<cDevTarvos>();  // every node present: the walk sees them all
    // Holds plain pointers to nodes of the tree, so tree has to stay alive until the loop has
    // finished.
    std::vector<cElement*> all;
    walk(tree.get(), all);
    // Has to be an ASSERT: the loop runs over all.size() and uses the same index in memoryMap, so
    // a tree with more nodes than rows would read past the end of the table. With fewer nodes, the
    // last rows would go unchecked without notice.
    ASSERT_EQ(all.size(), std::size(memoryMap));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& want = memoryMap[i];
        cElement* node = all[i];
        // Attaches the position and the expected path to every failure in this pass of the loop.
        // The position counts from 1, so the first row appears as "node 1 config". If the order
        // has shifted, the path named here is the one the table wants, and the path check below
        // shows the one found.
        SCOPED_TRACE(testing::Message() << "node " << i + 1 << " " << want.path);
        // Compares the full path and not just the last name, because names repeat across the map:
        // rpm occurs under display, simul and raw, and dummy under several containers.
        EXPECT_EQ(node->getPath(), want.path);
        EXPECT_EQ(kindOf(node), want.kind);
        const auto& windows = node->getVersions().windows();
        // Works because every container class in the table starts with 'c', while the leaf kinds
        // start with "unsigned", "signed" or "short". A leaf kind of plain "char" would be taken
        // for a container here and its window would not be compared. The choice follows the
        // expected row, not the node found; a node of the wrong class has already been reported by
        // the kind check.
        const bool container = want.kind[0] == 'c';
        if (container) {
            // A container must carry no window of its own; in this map the firmware limits stand
            // on the leaves.
            EXPECT_TRUE(windows.empty());
            // Skips the leaf checks, which demand exactly one window and would fail for every
            // container.
            continue;
        }
        // Guards windows[0] in the next check against an empty list. It also rejects a leaf with
        // two or more windows, which a Row could not describe and which would otherwise be judged
        // by its first window alone. A failure here leaves the whole test, so the rows after it
        // are not compared in that run.
        ASSERT_EQ(windows.size(), 1u);
        // Both sides go through windowText, so the limits are compared together. For
        // config.engine.pipeLen the expected text is "1100000..1101400", and a node whose window
        // never closed would show up as "1100000..open" against it.
        EXPECT_EQ(windowText(windows[0].getLowest(), windows[0].getHighest()), windowText(want.lowest, want.highest));
    }
}
