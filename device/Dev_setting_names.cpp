/*
 * Turns a node of the controller's tree into the label texts a message can show for it. A fixed
 * table maps full node paths to labels; the string overload looks up one exact path, and the node
 * overload calls it for the node and then for its parents until a row is found. An empty vector is
 * both the sign of a miss, which keeps the climb going, and the final answer for a node without a
 * name. The table is constant once built, so lookups change no shared state.
 */
#include "device/Dev_setting_names.h"

#include <string_view>
#include <utility>

#include "framework/Ds_container.h"

namespace {

// One row of the table. Both members only point at text, so it has to outlive the table, as string
// literals do; callers get the label pointers as they stand.
struct sSettingName {
    std::string_view path;
    // Must not be empty: the node overload would take that for a missing row and climb on to the
    // parent. Several labels mean that several controls share the node, as with
    // config.engine.engineType.
    std::vector<const char*> names;
};

// The windows' labels as their forms spell them (a colon or blanks around a
// label are the caller's to drop); plain words for what no window labels.
// The calibration window's change-over group shows its pairs in the columns
// "Petrol" (the Off controls) and "Gas" (the On controls).
const std::vector<sSettingName>& settingNames() {
    // Built once, on the first call, even if threads arrive together. The paths repeat the node
    // names given in the tree's classes, so renaming a node there without changing its row here
    // loses the label. A container's row serves the children that have none of their own:
    // config.tpsSensor does this, while config.tpsSensor.min has its own row. calib.userMap and
    // calib.coeffs share one label, but their firmware windows (from 1100000, and 0 to 11000) do
    // not overlap.
    static const std::vector<sSettingName> names = {
        // The configuration window.
        {"config.lambdaSensor.type", {"Lambda probe type"}},
        {"config.rpmSensor.type", {"Signal level:"}},
        {"config.rpmSensor.coilCount", {"Number of coils"}},
        {"config.engine.cylCount", {"Number of cylinders"}},
        {"config.engine.injType", {"Injection type (Engine)"}},
        {"config.engine.engineType", {"Turbocharged", "Petrol injectors plus(+) control"}},
        {"config.engine.pdMax", {"Turbocharged (pressure limit)"}},
        {"config.engine.displacement", {"Displacement [cm3]"}},
        {"config.engine.pgNom", {"Reducer pressure"}},
        {"config.engine.sensorEmulation", {"Pressure sensor (connection)"}},
        {"config.engine.nozzleDiameter", {"Nozzle"}},
        {"config.engine.pipeLen", {"Pipe length"}},
        {"config.engine.pipeDiam", {"Pipe diameter"}},
        {"config.injector.fuelType", {"Fuel type"}},
        {"config.injector.type", {"Injection type (Injection system)"}},
        {"config.injector.rev", {"Injector revision"}},
        {"config.injector.injCharacteristic", {"Injector characteristic"}},
        {"config.injector.typeOfAlgorithm", {"Injection algorithm"}},
        {"config.injector.enableMaskOnPet", {"Gas injectors enabled on petrol"}},
        {"config.injector.enableMaskOnGas", {"Gas injectors enabled on gas"}},
        {"config.tempSensor.railSensorType", {"Gas temperature sensor type"}},
        {"config.tempSensor.reducerSensorType", {"Reducer temperature sensor type"}},
        {"config.pressSensor.sensorType", {"Pressure sensor"}},
        {"config.tpsSensor", {"Throttle position sensor"}},
        {"config.tpsSensor.min", {"Throttle position sensor (closed)"}},
        {"config.tpsSensor.max", {"Throttle position sensor (open)"}},
        {"config.tpsSensor.connected", {"Throttle position sensor (connected)"}},
        {"config.gasLevelSensor.type", {"Gas level sensor"}},
        {"config.gasLevelSensor.min", {"Gas level sensor (minimum)"}},
        {"config.gasLevelSensor.max", {"Gas level sensor (maximum)"}},
        {"config.gasLevelSensor.customMap", {"Gas level LED thresholds"}},
        {"config.gasLevelSensor.liters", {"Reserve volume [ltr]"}},
        {"config.gasLevelSensor.fuelTank", {"Tank volume type"}},
        {"config.gasLevelSensor.calibStep", {"Display filter"}},
        {"controller.buzzer", {"Enable buzzer when:"}},
        // The calibration window.
        {"calib.changeOver.rpmOn", {"RPM for change over (Gas)"}},
        {"calib.changeOver.rpmOff", {"RPM for change over (Petrol)"}},
        {"calib.changeOver.typeOfChangeOver",
         {"Change over when the engine speed is", "Permissible time of RPM cut-off on Gas",
          "Automatic fall down to petrol when gas level low"}},
        {"calib.changeOver.rpmCutOff", {"Maximum RPM on gas"}},
        {"calib.changeOver.railTempOn", {"Gas temperature (Gas)"}},
        {"calib.changeOver.railTempOff", {"Gas temperature (Petrol)"}},
        {"calib.changeOver.reducerTempOn", {"Reducer temperature (Gas)"}},
        {"calib.changeOver.reducerTempOff", {"Reducer temperature (Petrol)"}},
        {"calib.changeOver.pressOn", {"Gas pressure (Gas)"}},
        {"calib.changeOver.pressOff", {"Gas pressure (Petrol)"}},
        {"calib.changeOver.petToGasDelay", {"Change over time offset"}},
        {"calib.changeOver.overlappingTime", {"Overlapping time"}},
        {"calib.changeOver.petToGasOverlapTime", {"Overlapping time (Gas)"}},
        {"calib.changeOver.gasToPetOverlapTime", {"Overlapping time (Petrol)"}},
        {"calib.changeOver.overlappingPhaseTime", {"Smooth change over phase period"}},
        {"calib.changeOver.maxGasInjTime", {"Max petrol injection time [ms]"}},
        {"calib.changeOver.pressOffTab", {"Change over to Petrol when pressure low by"}},
        {"calib.autoCalib.k", {"Correction value:"}},
        {"calib.autoCalib.tau", {"offset [ms]"}},
        {"calib.autoCalib.kB", {"kB:"}},
        // Its edit (labelled "tbmax:") is never shown: words a user reads.
        {"calib.autoCalib.bMax", {"Full load petrol time"}},
        {"calib.injOffset", {" Inject - Petrol Memo "}},
        {"calib.userMap", {"Map of correction coefficients [%] "}},
        {"calib.coeffs", {"Map of correction coefficients [%] "}},
        {"calib.psiMap", {"Multiplier"}},
        {"calib.advanced.mode", {"Heating up"}},
        {"calib.advanced.temperature", {"Heating up temperature:"}},
        {"calib.advanced.phaseOneCycles", {"Heating up time:"}},
        {"calib.advanced.phaseTwoCycles", {"Heating up delay:"}},
        {"calib.advanced.period", {"Heating up period:"}},
        {"calib.advanced.intensity", {"Heating up intensity:"}},
        // The main window's passport and commands.
        {"passport.make", {"Make:"}},
        {"passport.model", {"Model:"}},
        {"passport.mileage", {"Mileage  [x1000 km]:"}},
        {"passport.vin", {"VIN:"}},
        {"passport.others", {"Comments:"}},
        {"passport.initDate", {"Production date:"}},
        {"passport.initGasDate", {"Gas installation date:"}},
        {"controller.passwdCmp", {"New password"}},
        {"controller.eepromMemSet", {"Store in ECU "}},
        // What a calibration switches.
        {"controller.control", {"Fuel switch"}},
        {"calib.autoCalib.step", {"Calibration in the controller"}},
    };
    return names;
}

}  // namespace

// Scans the rows in order and returns the first match, so a second row for the same path would
// never be reached. The vector is a copy the caller may change; the texts it points to stay valid.
std::vector<const char*> settingNameSources(const std::string& path) {
    for (const sSettingName& n : settingNames()) {
        // The whole path must match, case included: "calib.changeOver" finds nothing, although
        // many rows begin with it.
        if (n.path == path) return n.names;
    }
    return {};
}

// The nearest named node wins, so a child's own row hides that of its container. A null node skips
// the loop and gives an empty result.
std::vector<const char*> settingNameSources(const cElement* node) {
    for (const cElement* n = node; n; n = n->getParent()) {
        std::vector<const char*> names = settingNameSources(n->getPath());
        // For calib.autoCalib.petAvg1 neither the leaf, nor calib.autoCalib, nor calib has a row,
        // so the climb runs out of parents and the result is empty.
        if (!names.empty()) return names;
    }
    return {};
}
