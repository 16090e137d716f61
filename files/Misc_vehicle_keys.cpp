/*
 * Ties the INI keys of a vehicle file to nodes of the controller tree and turns a tree into that
 * file's text. A single table carries each key's section, name, form, version bounds and a
 * function that finds its node in whatever tree it is handed. vehicleDataText runs the rows
 * against the tree to be saved, while vehicleKeyNames runs the same rows against a default-built
 * tree to learn element counts, so the text written and the names expected for a version come from
 * one source. Values cross between the nodes' own types and long long through sNodeValues, which
 * points into a tree and owns nothing, so that tree must outlive it.
 */
#include "files/Misc_vehicle_keys.h"

#include <charconv>
#include <cstring>
#include <type_traits>

#include "device/Dev_tarvos.h"
#include "files/Misc_ini_text.h"
#include "files/Misc_passport.h"

using namespace vehicle_file;

namespace {

// Picks the tag from the exact element type, since is_same does no conversions: plain char or
// unsigned long matches no branch. A node with a further element type needs a branch here, an
// eNodeType value and a case in get, set and nodeTypeMax, and in nodeTypeMin too if it is signed.
template <class E>
constexpr eNodeType typeOf() {
    if constexpr (std::is_same_v<E, unsigned char>) return eNodeType::u8;
    if constexpr (std::is_same_v<E, signed char>) return eNodeType::i8;
    if constexpr (std::is_same_v<E, unsigned short>) return eNodeType::u16;
    if constexpr (std::is_same_v<E, short>) return eNodeType::i16;
    if constexpr (std::is_same_v<E, unsigned int>) return eNodeType::u32;
}

// The values of any leaf, typed by the leaf's own declaration.
template <class Node>
sNodeValues valuesOf(Node& node) {
    using Value = typename Node::ValueType;
    using Element = std::remove_all_extents_t<Value>;
    // The count comes from the declared type, not from the data: an unsigned short[3][4] is 24
    // bytes over 2, so 12 elements in one flat run, and a plain scalar gives 1. Resizing a node's
    // array therefore changes how many indexed keys or list values the file has.
    return {static_cast<void*>(node.value()), typeOf<Element>(), unsigned(sizeof(Value) / sizeof(Element)), &node};
}

// Versions are unsigned, so a lower bound of 0 shuts none out.
constexpr unsigned kAlways = 0;

// The lambda captures nothing and gets the tree as its argument, so a row is bound to no
// particular tree. That is what lets shapeOf and vehicleDataText share the rows.
#define NODE(path) [](cDevTarvos& t) { return valuesOf(t.path); }

// Row order is the order in which keys are written and listed. The key texts go into files as they
// stand, ENGINE_Dispacement included, so respelling one changes the format. A number may appear
// twice when versions differ in what they store: Map takes calib.coeffs up to kNewGeneration - 1
// and calib.userMap from kNewGeneration on, and the two ranges must not overlap or both nodes
// would claim one key. INJECTOR with an index holds gasLevelSensor.customMap, whereas the
// unindexed name holds the injector type.
const std::vector<sVehicleKey> kTable = {
    {1, kHeader, "Version", eKeyForm::integer, 10801, kAnyVersion, NODE(controller.softwareVer)},
    {1, kHeader, "Version", eKeyForm::integer, kAlways, kLastOldFormatFirmware, nullptr},
    {2, kController, "ID", eKeyForm::integer, 10801, kAnyVersion, NODE(controller.id)},
    {3, kController, "HardwareVer", eKeyForm::integer, 10801, kAnyVersion, NODE(controller.hardwareVer)},
    {4, kCalibration, "AUTOCALIBRATION_Bmax", eKeyForm::integer, 10801, kAnyVersion, NODE(calib.autoCalib.bMax)},
    {5, kConfiguration, "ALGORITHM_TYPE", eKeyForm::integer, 10901, kAnyVersion, NODE(config.injector.typeOfAlgorithm)},
    {6, kConfiguration, "PDMAX", eKeyForm::integer, 10901, kAnyVersion, NODE(config.engine.pdMax)},
    {7, kConfiguration, "PGNOM", eKeyForm::integer, 10901, kAnyVersion, NODE(config.engine.pgNom)},
    {8, kPressOffTable, "PRESSOFFTAB", eKeyForm::indexed, kNewGeneration, kAnyVersion, NODE(calib.changeOver.pressOffTab)},
    {9, kConfiguration, "ENGINE_pipe_length", eKeyForm::integer, kNewGeneration, kAnyVersion, NODE(config.engine.pipeLen)},
    {10, kConfiguration, "ENGINE_pipe_diameter", eKeyForm::integer, kNewGeneration, kAnyVersion, NODE(config.engine.pipeDiam)},
    {11, kConfiguration, "PRESSURE_SENSOR_TYPE", eKeyForm::integer, kNewGeneration, kAnyVersion, NODE(config.pressSensor.sensorType)},
    {12, kCalibration, "AUTOCALIBRATION_kB", eKeyForm::integer, kNewGeneration, kAnyVersion, NODE(calib.autoCalib.kB)},
    {13, kCalibration, "PET_TO_GAS_CHANGE_OVER_Overlapping_Time", eKeyForm::integer, kNewGeneration, kAnyVersion,
     NODE(calib.changeOver.petToGasOverlapTime)},
    {14, kCalibration, "GAS_TO_PET_CHANGE_OVER_Overlapping_Time", eKeyForm::integer, kNewGeneration, kAnyVersion,
     NODE(calib.changeOver.gasToPetOverlapTime)},
    {15, kConfiguration, "FUEL_TYPE", eKeyForm::integer, kNewGeneration, kAnyVersion, NODE(config.injector.fuelType)},
    {16, kCalibration, "KPsiMap", eKeyForm::list, kNewGeneration, kAnyVersion, NODE(calib.psiMap)},
    {17, kPassport, "MAKE", eKeyForm::text, kNewGeneration, kAnyVersion, NODE(passport.make)},
    {18, kPassport, "MODEL", eKeyForm::text, kNewGeneration, kAnyVersion, NODE(passport.model)},
    {19, kPassport, "VIN", eKeyForm::text, kNewGeneration, kAnyVersion, NODE(passport.vin)},
    {20, kPassport, "COMMENTS", eKeyForm::text, kNewGeneration, kAnyVersion, NODE(passport.others)},
    {21, kPassport, "INIT_DATE", eKeyForm::indexed, kNewGeneration, kAnyVersion, NODE(passport.initDate)},
    {22, kPassport, "GAS_INIT_DATE", eKeyForm::indexed, kNewGeneration, kAnyVersion, NODE(passport.initGasDate)},
    {23, kPassport, "MILEAGE", eKeyForm::integer, kNewGeneration, kAnyVersion, NODE(passport.mileage)},
    {24, kConfiguration, "INJECTOR_REV", eKeyForm::integer, 1101332, kAnyVersion, NODE(config.injector.rev)},
    {25, kConfiguration, "ENGINE_No_Cylinders", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.cylCount)},
    {26, kConfiguration, "ENGINE_Dispacement", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.displacement)},
    {27, kConfiguration, "ENGINE_Type", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.engineType)},
    {28, kConfiguration, "ENGINE_Nozzle_Diameter", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.nozzleDiameter)},
    {29, kConfiguration, "ENGINE_Injection_Type", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.injType)},
    // Written again with the same value: from the newer generation on they
    // keep the place #9 and #10 gave them.
    {30, kConfiguration, "ENGINE_pipe_length", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.pipeLen)},
    {31, kConfiguration, "ENGINE_pipe_diameter", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.engine.pipeDiam)},
    {32, kConfiguration, "RPM_SENSOR_Type", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.rpmSensor.type)},
    {33, kConfiguration, "RPM_SENSOR_Source", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.rpmSensor.coilCount)},
    {34, kConfiguration, "LAMBDA_SENSOR_Type", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.lambdaSensor.type)},
    {35, kConfiguration, "TPS_SENSOR_Min", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.tpsSensor.min)},
    {36, kConfiguration, "TPS_SENSOR_Max", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.tpsSensor.max)},
    {37, kConfiguration, "TPS_SENSOR_Connected", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.tpsSensor.connected)},
    {38, kConfiguration, "GAS_LEVEL_SENSOR_Type", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.gasLevelSensor.type)},
    {39, kConfiguration, "GAS_LEVEL_SENSOR_Min", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.gasLevelSensor.min)},
    {40, kConfiguration, "GAS_LEVEL_SENSOR_Max", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.gasLevelSensor.max)},
    {41, kConfiguration, "INJECTOR", eKeyForm::indexed, kAlways, kAnyVersion, NODE(config.gasLevelSensor.customMap)},
    {42, kConfiguration, "RED_TEMPERATURE_SENSOR", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(config.tempSensor.reducerSensorType)},
    {43, kConfiguration, "RAIL_TEMPERATURE_SENSOR", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(config.tempSensor.railSensorType)},
    // The name carries a blank; readers find it trimmed, apart from INJECTOR0..4.
    {44, kConfiguration, "INJECTOR ", eKeyForm::integer, kAlways, kAnyVersion, NODE(config.injector.type)},
    {45, kCalibration, "CHANGE_OVER_RPM_ON", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.changeOver.rpmOn)},
    {46, kCalibration, "CHANGE_OVER_RPM_OFF", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.changeOver.rpmOff)},
    {47, kCalibration, "CHANGE_OVER_RPM_Cut_Off", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.changeOver.rpmCutOff)},
    {48, kCalibration, "CHANGE_OVER_Rail_Temperature_ON", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.railTempOn)},
    {49, kCalibration, "CHANGE_OVER_Rail_Temperature_OFF", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.railTempOff)},
    {50, kCalibration, "CHANGE_OVER_Reducer_Temperature_ON", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.reducerTempOn)},
    {51, kCalibration, "CHANGE_OVER_Reducer_Temperature_OFF", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.reducerTempOff)},
    {52, kCalibration, "CHANGE_OVER_Pressure_OFF", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.changeOver.pressOff)},
    {53, kCalibration, "CHANGE_OVER_Pressure_ON", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.changeOver.pressOn)},
    {54, kCalibration, "CHANGE_OVER_Petrol_to_gas_delay", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.petToGasDelay)},
    {55, kCalibration, "CHANGE_OVER_Max_gas_Injection_Time", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.maxGasInjTime)},
    {56, kCalibration, "CHANGE_OVER_SMOOTH_CHANGEOVER_PHASE_PERIOD", eKeyForm::integer, kNewGeneration, kAnyVersion,
     NODE(calib.changeOver.overlappingPhaseTime)},
    {57, kCalibration, "CHANGE_OVER_Type_of_ChangeOver", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.typeOfChangeOver)},
    {58, kCalibration, "CHANGE_OVER_Overlapping_Time", eKeyForm::integer, kAlways, kAnyVersion,
     NODE(calib.changeOver.overlappingTime)},
    {59, kCalibration, "Injection_Offset", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.injOffset)},
    {60, kCalibration, "AUTOCALIBRATION_k", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.autoCalib.k)},
    {61, kCalibration, "AUTOCALIBRATION_tau", eKeyForm::integer, kAlways, kAnyVersion, NODE(calib.autoCalib.tau)},
    {62, kCalibration, "Map", eKeyForm::list, kNewGeneration, kAnyVersion, NODE(calib.userMap)},
    {62, kCalibration, "Map", eKeyForm::list, kAlways, kNewGeneration - 1, NODE(calib.coeffs)},
    {63, kController, "Buzzer", eKeyForm::integer, kAlways, kAnyVersion, NODE(controller.buzzer)},
    {64, kCalibration, "SMOOTH_CHANGEOVER_Mode", eKeyForm::integer, 1101341, kAnyVersion, NODE(calib.advanced.mode)},
    {65, kCalibration, "SMOOTH_CHANGEOVER_PhaseOneCycles", eKeyForm::integer, 1101341, kAnyVersion,
     NODE(calib.advanced.phaseOneCycles)},
    {66, kCalibration, "SMOOTH_CHANGEOVER_PhaseTwoCycles", eKeyForm::integer, 1101341, kAnyVersion,
     NODE(calib.advanced.phaseTwoCycles)},
    {67, kCalibration, "SMOOTH_CHANGEOVER_Period", eKeyForm::integer, 1101341, kAnyVersion, NODE(calib.advanced.period)},
    {68, kCalibration, "SMOOTH_CHANGEOVER_Intensity", eKeyForm::integer, 1101341, kAnyVersion, NODE(calib.advanced.intensity)},
    {69, kConfiguration, "GAS_LEVEL_SENSOR_Liters", eKeyForm::integer, 1210000, kAnyVersion, NODE(config.gasLevelSensor.liters)},
    {70, kConfiguration, "GAS_LEVEL_SENSOR_FuelTank", eKeyForm::integer, 1210000, kAnyVersion,
     NODE(config.gasLevelSensor.fuelTank)},
};

#undef NODE

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 always suffice and
// the error code needs no test. to_chars ignores the locale, which keeps digit grouping out of the
// file.
std::string decimal(long long value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminating zero; the end of the text is r.ptr.
    return std::string(buffer, r.ptr);
}

// The name as the text carries it: no blanks before "=", so "INJECTOR "
// is written as INJECTOR, which every reader finds.
std::string keyName(const char* key) {
    // Just trailing blanks are dropped; one inside a name would stay.
    std::string name = key;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// A controller's text as one INI value: a line break would end the value.
std::string valueText(std::string text) {
    // Replacing one character by one blank keeps the length, so a CR LF pair leaves two blanks.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

// Widening to long long keeps both signs and the full u32 range, so 4294967295 does not turn
// negative. The index is not checked: it must be below count, and data must not be null, as it is
// for a row without a node.
long long sNodeValues::get(unsigned index) const {
    switch (type) {
    case eNodeType::u8: return static_cast<const unsigned char*>(data)[index];
    case eNodeType::i8: return static_cast<const signed char*>(data)[index];
    case eNodeType::u16: return static_cast<const unsigned short*>(data)[index];
    case eNodeType::i16: return static_cast<const short*>(data)[index];
    case eNodeType::u32: return static_cast<const unsigned int*>(data)[index];
    }
    return 0;
}

// Stores the low bits without a range check, so the caller must compare with nodeTypeMin and
// nodeTypeMax first if a value has to survive: 300 put into a u8 node becomes 44. The method is
// const because it changes the node pointed to, not this object.
void sNodeValues::set(unsigned index, long long value) const {
    // Conversion to unsigned is defined for negative values and keeps their two's complement bits,
    // so -1 still ends as -1 in an i8 or i16 node.
    const auto bits = static_cast<unsigned long long>(value);
    switch (type) {
    case eNodeType::u8: static_cast<unsigned char*>(data)[index] = static_cast<unsigned char>(bits); break;
    // The mask leaves one byte, which is then read as signed: 200 is stored as -56.
    case eNodeType::i8: static_cast<signed char*>(data)[index] = static_cast<signed char>(bits & 0xFF); break;
    case eNodeType::u16: static_cast<unsigned short*>(data)[index] = static_cast<unsigned short>(bits); break;
    case eNodeType::i16: static_cast<short*>(data)[index] = static_cast<short>(bits & 0xFFFF); break;
    case eNodeType::u32: static_cast<unsigned int*>(data)[index] = static_cast<unsigned int>(bits); break;
    }
}

// The default stands for the unsigned types, whose lowest value is 0; a new signed type must get
// its own case or its negative values would count as out of range.
long long nodeTypeMin(eNodeType type) {
    switch (type) {
    case eNodeType::i8: return -128;
    case eNodeType::i16: return -32768;
    default: return 0;
    }
}

// The result is long long because the u32 limit does not fit a 32-bit int.
long long nodeTypeMax(eNodeType type) {
    switch (type) {
    case eNodeType::u8: return 255;
    case eNodeType::i8: return 127;
    case eNodeType::u16: return 65535;
    case eNodeType::i16: return 32767;
    case eNodeType::u32: return 4294967295LL;
    }
    return 0;
}

// Hands out the table itself, not a copy; the reference stays good until the program's static
// objects are destroyed.
const std::vector<sVehicleKey>& vehicleKeyTable() { return kTable; }

// Tells a row's element type and count without a live controller tree. Use the type and count
// alone: data points into one tree shared by all callers, so its values mean nothing and must not
// be written. A row without a node gets a null data pointer and counts as one u32.
sNodeValues shapeOf(const sVehicleKey& row) {
    // Built once, on the first call, and kept because the returned pointers lead into it.
    static cDevTarvos shapes;
    return row.node ? row.node(shapes) : sNodeValues{nullptr, eNodeType::u32, 1};
}

// The section/name pairs that a file of this version should carry, in table order, with a name met
// twice listed once.
std::vector<std::string> vehicleKeyNames(unsigned version) {
    std::vector<std::string> names;
    // From kNewGeneration on, ENGINE_pipe_length comes from rows 9 and 30; the first keeps its
    // place and the second is dropped. Names are compared with regard to case.
    auto add = [&](const std::string& name) {
        for (const auto& n : names) {
            if (n == name) return;
        }
        names.push_back(name);
    };
    for (const sVehicleKey& row : kTable) {
        if (!row.writtenAt(version)) continue;
        const std::string section = std::string(row.section) + "/";
        // An indexed row stands for as many keys as its node has elements: five elements give
        // INJECTOR0 to INJECTOR4.
        if (row.form == eKeyForm::indexed) {
            const unsigned count = shapeOf(row).count;
            // The index is joined to the untrimmed key, while vehicleDataText trims first. The two
            // agree because no indexed row's key ends in a blank; keep it so when adding rows.
            for (unsigned i = 0; i < count; ++i) add(section + row.key + decimal(i));
        } else {
            add(section + keyName(row.key));
        }
    }
    return names;
}

// Writes the rows that apply to the tree's own firmware version, taking values straight from the
// nodes without checking their ranges.
std::string vehicleDataText(const cDevTarvos& tree) {
    // The accessors hand out writable pointers; only reads happen here.
    cDevTarvos& source = const_cast<cDevTarvos&>(tree);
    // Read once, before the loop, so that a single version decides on all rows.
    const unsigned version = *tree.controller.softwareVer.constValue();
    cIniTextWriter ini;
    for (const sVehicleKey& row : kTable) {
        if (!row.writtenAt(version)) continue;
        // The old-format Version row has no node: such a file carries the fixed kOldFormatVersion
        // in place of the real firmware number. The row must be handled before row.node is called,
        // as there is no function to call.
        if (!row.node) {
            ini.writeInteger(row.section, row.key, kOldFormatVersion);
            continue;
        }
        const sNodeValues values = row.node(source);
        const std::string key = keyName(row.key);
        switch (row.form) {
        case eKeyForm::integer:
            // An integer key holds element 0, so a node with several elements needs the indexed or
            // list form.
            ini.writeInteger(row.section, key, values.get(0));
            break;
        case eKeyForm::indexed:
            for (unsigned i = 0; i < values.count; ++i) ini.writeInteger(row.section, key + decimal(i), values.get(i));
            break;
        case eKeyForm::list: {
            std::string list;
            // The comma follows every value, the last included, because readers take the values
            // before each comma: "100,90," gives two values, but "100,90" would lose the 90.
            for (unsigned i = 0; i < values.count; ++i) list += decimal(values.get(i)) + ',';
            ini.write(row.section, key, list);
            break;
        }
        case eKeyForm::text:
            // The cast takes the node's data as raw bytes, so a text row must point to a u8 array.
            // Its element count goes along as the field's size, and line breaks are replaced last,
            // on the finished text.
            ini.write(row.section, key,
                      valueText(fieldText(static_cast<const unsigned char*>(values.data), int(values.count))));
            break;
        }
    }
    return ini.text();
}
