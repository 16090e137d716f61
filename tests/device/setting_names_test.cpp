// The names the texts about writes give the controller's settings: two
// nodes a window shows under one label are named apart, as the window
// tells them apart.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_setting_names.h"
#include "device/Dev_tarvos.h"

namespace {

// The sources one after the other, as a text about a write joins them.
std::string joinedName(const std::vector<const char*>& sources) {
    std::string name;
    for (const char* source : sources) name += (name.empty() ? "" : ", ") + std::string(source);
    return name;
}

}  // namespace

TEST(SettingNames, NodesAWindowShowsUnderOneLabelAreNamedApart) {
    // The calibration window's change-over group shows the Off controls in
    // its "Petrol" column and the On controls in its "Gas" column.
    const struct {
        const char* path;
        const char* name;
    } twins[] = {
        {"calib.changeOver.rpmOn", "RPM for change over (Gas)"},
        {"calib.changeOver.rpmOff", "RPM for change over (Petrol)"},
        {"calib.changeOver.railTempOn", "Gas temperature (Gas)"},
        {"calib.changeOver.railTempOff", "Gas temperature (Petrol)"},
        {"calib.changeOver.reducerTempOn", "Reducer temperature (Gas)"},
        {"calib.changeOver.reducerTempOff", "Reducer temperature (Petrol)"},
        {"calib.changeOver.pressOn", "Gas pressure (Gas)"},
        {"calib.changeOver.pressOff", "Gas pressure (Petrol)"},
        {"calib.changeOver.petToGasOverlapTime", "Overlapping time (Gas)"},
        {"calib.changeOver.gasToPetOverlapTime", "Overlapping time (Petrol)"},
        // The configuration window: "Injection type" in the engine group and
        // in the injection system's; "Turbocharged" sets the engine type and
        // the pressure limit; the pressure sensor's type and connection.
        {"config.engine.injType", "Injection type (Engine)"},
        {"config.injector.type", "Injection type (Injection system)"},
        {"config.engine.engineType", "Turbocharged, Petrol injectors plus(+) control"},
        {"config.engine.pdMax", "Turbocharged (pressure limit)"},
        {"config.pressSensor.sensorType", "Pressure sensor"},
        {"config.engine.sensorEmulation", "Pressure sensor (connection)"},
        {"config.gasLevelSensor.type", "Gas level sensor"},
        {"config.gasLevelSensor.min", "Gas level sensor (minimum)"},
        {"config.gasLevelSensor.max", "Gas level sensor (maximum)"},
        {"config.engine.nozzleDiameter", "Nozzle"},
        {"config.injector.rev", "Injector revision"},
    };
    std::set<std::string> names;
    for (const auto& twin : twins) {
        const std::string name = joinedName(settingNameSources(twin.path));
        EXPECT_EQ(name, twin.name) << twin.path;
        EXPECT_TRUE(names.insert(name).second) << name << " names two of them";
    }
}

TEST(SettingNames, NoTwoLeavesOfOneFirmwareShareAName) {
    // Each leaf as the record of writes names it (its own name, else its
    // parent's); a leaf no text names is named by its path. The correction
    // map, calib.coeffs on the older firmwares and calib.userMap on the
    // newer, is one name for one setting: never both are present.
    for (const unsigned firmware : {10599u, 1101341u, 1220000u}) {
        SCOPED_TRACE(firmware);
        cDevTarvos tree;
        tree.setVersion(firmware);
        cElementList leaves;
        tree.getLeaves(leaves);
        std::map<std::string, std::string> pathByName;
        for (const cElement* leaf : leaves) {
            if (!leaf->isPresent()) continue;
            const std::string name = joinedName(settingNameSources(leaf));
            if (name.empty()) continue;
            const auto [at, first] = pathByName.emplace(name, leaf->getPath());
            EXPECT_TRUE(first) << name << " names " << at->second << " and " << leaf->getPath();
        }
    }
}

TEST(SettingNames, ALeafWithoutANameOfItsOwnIsNamedAsItsParent) {
    cDevTarvos tree;
    tree.setVersion(1220000);
    EXPECT_EQ(joinedName(settingNameSources(&tree.calib.changeOver.pressOn)), "Gas pressure (Gas)");
    EXPECT_EQ(joinedName(settingNameSources(&tree.config.tpsSensor.max)), "Throttle position sensor (open)");
    EXPECT_EQ(joinedName(settingNameSources(&tree.config.tpsSensor)), "Throttle position sensor");
    // A node no window names has no name, nor has its parent.
    EXPECT_TRUE(settingNameSources(&tree.display.rpm).empty());
}
