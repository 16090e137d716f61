/*
 * Takes vehicle files both ways between enciphered bytes and INI text, and brings their values
 * into the controller tree. For loading, decipherVehicleFile gives the text, stageVehicleFile
 * parses it into an sVehicleFile, checkVehicleFile tests the staged keys against the key table,
 * and importVehicleFile copies them into the tree. The import converts or replaces values when the
 * file's version and the tree's firmware lie on different sides of a generation. The steps before
 * it do not touch the tree, so a file refused there leaves it as it was.
 */
#include "files/Misc_vehicle_file.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>

#include "device/Dev_tarvos.h"
#include "files/Blowfish.h"
#include "files/Misc_passport.h"
#include "files/Misc_vehicle_keys.h"

using namespace vehicle_file;

namespace {

// The key schedule must not outlive one use, whatever ends it.
class cBurnGuard {
public:
    // Holds a reference, so the cipher must outlive the guard.
    explicit cBurnGuard(TBlowfish& cipher) : cipher_(cipher) {}
    ~cBurnGuard() { cipher_.Burn(); }
    cBurnGuard(const cBurnGuard&) = delete;
    cBurnGuard& operator=(const cBurnGuard&) = delete;

private:
    TBlowfish& cipher_;
};

// Held as long long so that the range check compares parsed values without narrowing them first.
constexpr long long kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr long long kInt32Max = std::numeric_limits<std::int32_t>::max();

std::string decimal(long long value) {
    // Room for the longest long long, 20 characters with its sign.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

bool hasKey(const cIniFile& ini, const char* section, const std::string& key) { return ini.valueExists(section, key); }

// The import's integer read: the key's whole decimal number, else the default.
long long readInteger(const cIniFile& ini, const char* section, const std::string& key, long long fallback) {
    long long value = 0;
    if (!ini.valueExists(section, key)) return fallback;
    // A key that is present but malformed, such as "12a", is treated like a missing one.
    return parseWholeDecimal(ini.readString(section, key, std::string()), value) ? value : fallback;
}

// The unsigned decimal of the checks: digits only, within max.
bool parseUnsignedDecimal(std::string_view text, long long max, long long& value) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit conversion below.
    // Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    unsigned long long v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    if (v > static_cast<unsigned long long>(max)) return false;
    value = static_cast<long long>(v);
    return true;
}

bool valueFits(std::string_view text, eNodeType type) {
    long long value = 0;
    // A type whose minimum is 0 takes no minus sign at all, so even "-0" is refused; signed types
    // accept it.
    if (nodeTypeMin(type) == 0) return parseUnsignedDecimal(text, nodeTypeMax(type), value);
    return parseWholeDecimal(text, value) && value >= nodeTypeMin(type) && value <= nodeTypeMax(type);
}

// Exactly count elements, each an unsigned number of the type followed by a
// comma, and nothing after the last comma.
bool listFits(std::string_view text, eNodeType type, unsigned count) {
    unsigned seen = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        // The comma is required after the last element too: for a count of 3, "1,2,3," fits and
        // "1,2,3" does not.
        if (comma == std::string_view::npos) return false;
        if (!valueFits(text.substr(start, comma - start), type)) return false;
        ++seen;
        start = comma + 1;
    }
    // An empty text has seen no elements, so it fits only a count of 0.
    return seen == count;
}

// ---- the import table's pieces ----

class cImport {
public:
    // Keeps a reference to the file's keys, so the sVehicleFile must live as long as this object.
    explicit cImport(const sVehicleFile& file) : ini_(file.keys) {}

    // An integer row: the key, the node's current value as default.
    template <class Node>
    void integer(const char* section, const char* key, Node& node) {
        *node.value() = static_cast<typename Node::ValueType>(
            static_cast<unsigned long long>(readInteger(ini_, section, key, *node.value())));
    }

    // Indexed keys, one element each; the default is the element's current
    // value unless one is given.
    template <class Node>
    void indexed(const char* section, const char* key, Node& node, const long long* fallback = nullptr) {
        auto* cells = node.value();
        constexpr unsigned count = Node::elementCount;
        for (unsigned i = 0; i < count; ++i) {
            // The index is appended to the key without padding, as in INIT_DATE0 and INIT_DATE1.
            // An element whose key is missing or malformed takes its own default, so a partly
            // filled table is merged cell by cell.
            const long long value = readInteger(ini_, section, key + decimal(i), fallback ? *fallback : cells[i]);
            // Going through an unsigned type makes an oversized value wrap instead of being
            // clamped: 300 stored in an unsigned 8-bit cell becomes 44.
            cells[i] = static_cast<std::remove_reference_t<decltype(cells[i])>>(static_cast<unsigned long long>(value));
        }
    }

    // A passport text: the field's own text as default, stored back zeroed
    // and cut to the field.
    template <class Node>
    void text(const char* key, Node& node) {
        constexpr int n = int(Node::elementCount);
        // A copy taken before copyToField clears the field; a view into the field would be wiped
        // before it could serve as the default.
        const std::string current = fieldText(node.value(), n);
        copyToField(node.value(), n, ini_.readString(kPassport, key, current));
    }

private:
    const cIniFile& ini_;
};

// The gas level sensor codes of the two generations.
unsigned char gasLevelOldToNew(unsigned char code) {
    // The old code is the index: 1 becomes 5 and 3 becomes 6. Codes beyond the table become 2.
    static const unsigned char table[] = {1, 5, 2, 6, 7, 8, 2, 2, 2};
    return code < sizeof table ? table[code] : 2;
}

unsigned char gasLevelNewToOld(unsigned char code) {
    // Undoes gasLevelOldToNew for the old codes 0 to 5: 3 goes to 6 and back to 3. The new codes
    // 0, 3 and 4 have no old counterpart and become 2, as do codes beyond the table.
    static const unsigned char table[] = {2, 0, 2, 2, 2, 1, 3, 4, 5};
    return code < sizeof table ? table[code] : 2;
}

template <class Map>
void fillMap(Map& node, const std::vector<long long>& values) {
    // Wraps the map's cells with their type and count, so that one loop can fill maps of either
    // width.
    sNodeValues cells{static_cast<void*>(node.value()), eNodeType::u8, Map::elementCount};
    // The cell width comes from the whole size divided by the element count: 200 bytes for 100
    // elements are 2 bytes each, hence u16.
    if constexpr (sizeof(typename Map::ValueType) / Map::elementCount == 2) cells.type = eNodeType::u16;
    // Surplus values are ignored, and cells without a value keep what they hold.
    for (unsigned i = 0; i < values.size() && i < cells.count; ++i) cells.set(i, values[i]);
}

}  // namespace

bool parseWholeDecimal(std::string_view text, long long& value) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    // Catches an empty text and a lone "-". Ten digits cover the 32-bit range and cannot overflow
    // the 64-bit conversion below.
    if (digits.empty() || digits.size() > 10) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    long long v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (text.front() == '-') v = -v;
    // Tested after the sign is applied, because the range is not symmetric: -2147483648 passes and
    // 2147483648 does not. `value` is written only on success.
    if (v < kInt32Min || v > kInt32Max) return false;
    value = v;
    return true;
}

bool parseMapText(std::string_view text, std::vector<long long>& values) {
    values.clear();
    std::size_t start = 0;
    // Each comma closes one value: "100,200,3" gives 100 and 200, and the 3 is dropped. An empty
    // text gives an empty list and true, but an empty element, as in "100,,", fails.
    for (std::size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
        long long value = 0;
        if (!parseWholeDecimal(text.substr(start, comma - start), value)) return false;
        values.push_back(value);
        start = comma + 1;
    }
    // What follows the last comma is no value.
    return true;
}

bool vehicleFileCipherFromSetting(std::string_view setting, sVehicleFileCipher& keys) {
    // A key that is too long is refused rather than cut, and `keys` stays as it was.
    if (setting.size() > TBlowfish::kMaxKeyLength) return false;
    // An empty setting selects the default key. The IV is not touched in either case.
    keys.key = setting.empty() ? std::string(sVehicleFileCipher::defaultKey) : std::string(setting);
    return true;
}

std::vector<unsigned char> encipherVehicleText(const std::string& text, TBlowfish& cipher,
                                               const sVehicleFileCipher& keys) {
    // Set up before the key is loaded, so the schedule is also wiped when one of the calls below
    // throws.
    cBurnGuard burn(cipher);
    // Must use the same key and IV as decipherVehicleFile, or the text cannot be recovered.
    cipher.InitialiseString(keys.key);
    cipher.LoadIVString(keys.iv);
    return cipher.EncBytes(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

eVehicleFileFault decipherVehicleFile(std::span<const unsigned char> bytes, TBlowfish& cipher,
                                      const sVehicleFileCipher& keys, std::string& text) {
    cBurnGuard burn(cipher);
    // Blowfish works on blocks of 8 bytes, so 20 bytes cannot be a file while 24 may be. Testing
    // this first also keeps an oversized input from reaching the cipher.
    if (bytes.size() < TBlowfish::kBlockSize || bytes.size() > kMaxVehicleFileSize ||
        bytes.size() % TBlowfish::kBlockSize != 0) {
        return eVehicleFileFault::size;
    }
    try {
        cipher.InitialiseString(keys.key);
        cipher.LoadIVString(keys.iv);
        const std::vector<unsigned char> plain = cipher.DecBytesStrict(bytes);
        // Assigned only once deciphering has succeeded, so `text` keeps its old content when
        // DecBytesStrict throws.
        text.assign(plain.begin(), plain.end());
    } catch (const std::exception&) {
        // Turns exceptions from the cipher, and a failed allocation too, into a result code, so
        // callers have one way to learn of a failure.
        return eVehicleFileFault::cipher;
    }
    return eVehicleFileFault::none;
}

eVehicleFileFault stageVehicleFile(const std::string& text, sVehicleFile& file) {
    file.keys.setText(text);
    const cIniFile& ini = file.keys;
    long long version = 0;
    if (!parseUnsignedDecimal(ini.readString(kHeader, "Version", std::string()), nodeTypeMax(eNodeType::u32), version)) {
        // A missing or malformed version is staged as 0, which the import treats as older than its
        // version thresholds. checkVehicleFile is the one that refuses such a file.
        version = 0;
    }
    file.version = static_cast<unsigned>(version);
    file.id = static_cast<unsigned>(readInteger(ini, kController, "ID", 0));
    file.hardwareVer = static_cast<unsigned>(readInteger(ini, kController, "HardwareVer", 255));

    std::string mapText;
    // The default is 90 factors of 100. The comma after the last one is needed, since parseMapText
    // drops what follows the last comma.
    for (int i = 0; i < 90; ++i) mapText += "100,";
    if (!parseMapText(ini.readString(kCalibration, "Map", mapText), file.map)) return eVehicleFileFault::list;
    const std::string psiMapText = ini.readString(kCalibration, "KPsiMap", std::string());
    // A missing KPsiMap and an empty one look the same here, and the import then fills the table
    // with its own default instead of leaving it alone.
    file.psiMapGiven = !psiMapText.empty();
    if (!parseMapText(psiMapText, file.psiMap)) return eVehicleFileFault::list;
    return eVehicleFileFault::none;
}

eVehicleFileFault checkVehicleFile(const sVehicleFile& file) {
    const cIniFile& ini = file.keys;
    long long version = 0;
    // Parsed again from the text because file.version can no longer tell a malformed version from
    // a plain 0.
    if (!parseUnsignedDecimal(ini.readString(kHeader, "Version", std::string()), nodeTypeMax(eNodeType::u32), version)) {
        return eVehicleFileFault::version;
    }
    // Up to kLastOldFormatFirmware only the one value kOldFormatVersion is accepted; above it the
    // version is taken as a firmware number.
    if (version != kOldFormatVersion && version <= kLastOldFormatFirmware) return eVehicleFileFault::version;

    for (const sVehicleKey& row : vehicleKeyTable()) {
        // A key is demanded only if a file of this version carries it and the row has a node to
        // give its type and count.
        if (!row.writtenAt(static_cast<unsigned>(version)) || !row.node) continue;
        const sNodeValues shape = shapeOf(row);
        // Table keys may end in blanks, as "INJECTOR " does, while the reader finds the key
        // without them.
        std::string key = row.key;
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (row.form == eKeyForm::indexed) {
            // Each element has a key of its own, so a single missing or unfitting one refuses the
            // file.
            for (unsigned i = 0; i < shape.count; ++i) {
                const std::string element = key + decimal(i);
                if (!hasKey(ini, row.section, element)) return eVehicleFileFault::missingKey;
                if (!valueFits(ini.readString(row.section, element, std::string()), shape.type)) {
                    return eVehicleFileFault::badValue;
                }
            }
            continue;
        }
        if (!hasKey(ini, row.section, key)) return eVehicleFileFault::missingKey;
        const std::string value = ini.readString(row.section, key, std::string());
        // Forms other than integer and list need only be present, as their content has no number
        // to test.
        const bool fits = row.form == eKeyForm::integer ? valueFits(value, shape.type)
                          : row.form == eKeyForm::list  ? listFits(value, shape.type, shape.count)
                                                        : true;
        if (!fits) return eVehicleFileFault::badValue;
    }
    return eVehicleFileFault::none;
}

// Expects a file that stageVehicleFile has filled, as the version and both maps come from there
// and not from the keys. The order of the steps matters: some rows supply a value that a later one
// converts, tests or overrides. A key that is missing generally leaves the tree's value in place.
void importVehicleFile(const sVehicleFile& file, cDevTarvos& tree, unsigned variant) {
    // The tree's own firmware decides which nodes are filled. If setVehicleFileIdentity has run on
    // this tree before, `live` equals `version` and the conversions between generations do not
    // take place.
    const unsigned live = *tree.controller.softwareVer.value();
    const unsigned version = file.version;
    cImport row(file);
    cEngine& engine = tree.config.engine;
    cInjector& injector = tree.config.injector;
    cGasLevelSensor& gasLevel = tree.config.gasLevelSensor;
    cChangeOver& changeOver = tree.calib.changeOver;
    cAutoCalib& autoCalib = tree.calib.autoCalib;
    const char* const config = kConfiguration;
    const char* const calib = kCalibration;

    // Comes first because the pdMax default below depends on it: 1500 for engine type 1, else
    // 1000.
    row.integer(config, "ENGINE_Type", engine.engineType);   // 1
    if (live >= 10901) {
        // A new-generation tree takes these values from a file of its own generation and gets
        // fixed ones from an older file, whose keys are not consulted for them.
        if (live >= kNewGeneration) {
            if (version >= kNewGeneration) {   // 2-4
                row.integer(config, "PRESSURE_SENSOR_TYPE", tree.config.pressSensor.sensorType);
                row.integer(calib, "AUTOCALIBRATION_kB", autoCalib.kB);
                if (!file.psiMapGiven) {
                    // 1000 stands for a factor of one in this table, so a file without KPsiMap
                    // gives a neutral map.
                    const std::vector<long long> unity(154, 1000);
                    fillMap(tree.calib.psiMap, unity);
                } else {
                    // A list shorter than the map changes only its first cells.
                    fillMap(tree.calib.psiMap, file.psiMap);
                }
            } else {   // 5
                *tree.config.pressSensor.sensorType.value() = 1;
                *autoCalib.kB.value() = 0;
            }
        }
        // Tests the file where the enclosing condition tests the tree: an older file brings no
        // values for these nodes, so they get defaults.
        if (version >= 10901) {   // 6-8
            row.integer(config, "ALGORITHM_TYPE", injector.typeOfAlgorithm);
            row.integer(config, "PDMAX", engine.pdMax);
            row.integer(config, "PGNOM", engine.pgNom);
        } else {   // 9
            *injector.typeOfAlgorithm.value() = 2;
            *engine.pdMax.value() = *engine.engineType.value() == 1 ? 1500 : 1000;
            *engine.pgNom.value() = 100;
        }
    }
    if (live >= kNewGeneration) {
        // An older file has no passport to offer, so the tree's passport is left alone and only
        // the fuel type is reset.
        if (version >= kNewGeneration) {   // 10, 12-18
            row.integer(config, "FUEL_TYPE", injector.fuelType);
            cPassport& passport = tree.passport;
            row.text("MAKE", passport.make);
            row.text("MODEL", passport.model);
            row.text("VIN", passport.vin);
            row.text("COMMENTS", passport.others);
            row.indexed(kPassport, "INIT_DATE", passport.initDate);
            row.indexed(kPassport, "GAS_INIT_DATE", passport.initGasDate);
            row.integer(kPassport, "MILEAGE", passport.mileage);
        } else {   // 11
            *injector.fuelType.value() = 0;
        }
    }
    // Needs both sides to be recent enough. Otherwise the tree's value stays, with no default put
    // in its place.
    if (live >= 1101332 && version >= 1101332) row.integer(config, "INJECTOR_REV", injector.rev);   // 19
    row.integer(config, "ENGINE_No_Cylinders", engine.cylCount);   // 20-29
    row.integer(config, "ENGINE_Dispacement", engine.displacement);
    row.integer(config, "ENGINE_Nozzle_Diameter", engine.nozzleDiameter);
    row.integer(config, "ENGINE_Injection_Type", engine.injType);
    row.integer(config, "RPM_SENSOR_Type", tree.config.rpmSensor.type);
    row.integer(config, "RPM_SENSOR_Source", tree.config.rpmSensor.coilCount);
    row.integer(config, "LAMBDA_SENSOR_Type", tree.config.lambdaSensor.type);
    row.integer(config, "TPS_SENSOR_Min", tree.config.tpsSensor.min);
    row.integer(config, "TPS_SENSOR_Max", tree.config.tpsSensor.max);
    row.integer(config, "TPS_SENSOR_Connected", tree.config.tpsSensor.connected);
    // Stores the code as the file has it; the conversion between generations follows below and
    // must come after this row.
    row.integer(config, "GAS_LEVEL_SENSOR_Type", gasLevel.type);   // 30-34
    row.integer(config, "GAS_LEVEL_SENSOR_Min", gasLevel.min);
    row.integer(config, "GAS_LEVEL_SENSOR_Max", gasLevel.max);
    row.integer(config, "RED_TEMPERATURE_SENSOR", tree.config.tempSensor.reducerSensorType);
    row.integer(config, "RAIL_TEMPERATURE_SENSOR", tree.config.tempSensor.railSensorType);
    // 35: the writer's "INJECTOR " as the reader finds it.
    row.integer(config, "INJECTOR", injector.type);
    row.integer(config, "ENGINE_pipe_length", engine.pipeLen);   // 36
    row.integer(config, "ENGINE_pipe_diameter", engine.pipeDiam);
    // The tree now holds a code of the file's generation. An old 3 becomes 6 in a new tree, and a
    // new 6 becomes 3 in an old one; within one generation the code stays as read.
    if (live >= kNewGeneration && version < kNewGeneration) {   // 37
        *gasLevel.type.value() = gasLevelOldToNew(*gasLevel.type.value());
    } else if (live < kNewGeneration && version >= kNewGeneration) {
        *gasLevel.type.value() = gasLevelNewToOld(*gasLevel.type.value());
    }
    // Reads INJECTOR0, INJECTOR1 and so on, which hold the gas level map in spite of their name.
    // The plain INJECTOR key above is the injector type.
    row.indexed(config, "INJECTOR", gasLevel.customMap);   // 38
    row.integer(calib, "CHANGE_OVER_RPM_ON", changeOver.rpmOn);   // 39-43
    row.integer(calib, "CHANGE_OVER_RPM_OFF", changeOver.rpmOff);
    row.integer(calib, "CHANGE_OVER_RPM_Cut_Off", changeOver.rpmCutOff);
    row.integer(calib, "CHANGE_OVER_Rail_Temperature_ON", changeOver.railTempOn);
    row.integer(calib, "CHANGE_OVER_Rail_Temperature_OFF", changeOver.railTempOff);
    row.integer(calib, "CHANGE_OVER_Reducer_Temperature_ON", changeOver.reducerTempOn);
    row.integer(calib, "CHANGE_OVER_Reducer_Temperature_OFF", changeOver.reducerTempOff);
    row.integer(calib, "CHANGE_OVER_Pressure_OFF", changeOver.pressOff);
    row.integer(calib, "CHANGE_OVER_Pressure_ON", changeOver.pressOn);
    row.integer(calib, "CHANGE_OVER_Petrol_to_gas_delay", changeOver.petToGasDelay);

    // From here on most rules ask whether both sides are of the same generation, not which of them
    // is newer.
    const bool liveNew = live >= kNewGeneration;
    const bool fileNew = version >= kNewGeneration;
    // A reference into the tree, so the test for 0 below sees the value the row has just stored.
    unsigned short& maxGasInjTime = *changeOver.maxGasInjTime.value();   // 44
    if (liveNew == fileNew) {
        row.integer(calib, "CHANGE_OVER_Max_gas_Injection_Time", changeOver.maxGasInjTime);
        // A stored 0 is replaced by the limit of the tree's generation, the same one that a file
        // from the other generation leads to.
        if (maxGasInjTime == 0) maxGasInjTime = liveNew ? 20000 : 60000;
    } else {
        maxGasInjTime = liveNew ? 20000 : 60000;
    }
    if (liveNew) {   // 45
        // Compares the tree's hardware, not the file's. Hardware 4 takes the value from the file
        // for variant 4, but gets 0 for the others, which need at least 5.
        const unsigned threshold = variant == 4 ? 3 : 5;
        if (!fileNew || *tree.controller.hardwareVer.value() < threshold) {
            *changeOver.overlappingPhaseTime.value() = 0;
        } else {
            row.integer(calib, "CHANGE_OVER_SMOOTH_CHANGEOVER_PHASE_PERIOD", changeOver.overlappingPhaseTime);
        }
    }
    row.integer(calib, "CHANGE_OVER_Type_of_ChangeOver", changeOver.typeOfChangeOver);   // 46
    row.integer(calib, "CHANGE_OVER_Overlapping_Time", changeOver.overlappingTime);   // 47
    // Runs after the row above, so it catches a 0 from the file as well as one already in the
    // tree.
    if (*changeOver.overlappingTime.value() == 0) *changeOver.overlappingTime.value() = 119;
    row.integer(calib, "PET_TO_GAS_CHANGE_OVER_Overlapping_Time", changeOver.petToGasOverlapTime);   // 48
    row.integer(calib, "GAS_TO_PET_CHANGE_OVER_Overlapping_Time", changeOver.gasToPetOverlapTime);
    row.integer(calib, "Injection_Offset", tree.calib.injOffset);   // 49
    row.integer(calib, "AUTOCALIBRATION_k", autoCalib.k);   // 50
    row.integer(calib, "AUTOCALIBRATION_tau", autoCalib.tau);
    // Across generations the file's value is passed over and a fixed 15000 is stored.
    if (liveNew == fileNew) {   // 51, 52
        row.integer(calib, "AUTOCALIBRATION_Bmax", autoCalib.bMax);
    } else {
        *autoCalib.bMax.value() = 15000;
    }
    const long long cleared = 0;   // 53: a file without the table clears it
    // With a default given, a single missing element becomes 0 too, unlike the other indexed rows,
    // which keep the current cell.
    row.indexed(kPressOffTable, "PRESSOFFTAB", changeOver.pressOffTab, &cleared);
    // A file or tree below this firmware leaves these settings as they are.
    if (live >= 1101341 && version >= 1101341) {   // 54
        cAdvanced& advanced = tree.calib.advanced;
        row.integer(calib, "SMOOTH_CHANGEOVER_Mode", advanced.mode);
        row.integer(calib, "SMOOTH_CHANGEOVER_PhaseOneCycles", advanced.phaseOneCycles);
        row.integer(calib, "SMOOTH_CHANGEOVER_PhaseTwoCycles", advanced.phaseTwoCycles);
        row.integer(calib, "SMOOTH_CHANGEOVER_Period", advanced.period);
        row.integer(calib, "SMOOTH_CHANGEOVER_Intensity", advanced.intensity);
    }
    if (live >= 1210000) {   // 55, 56
        // An older file gives 1 here, though the next step can still change it.
        if (version >= 1210000) {
            row.integer(config, "GAS_LEVEL_SENSOR_Liters", gasLevel.liters);
        } else {
            *gasLevel.liters.value() = 1;
        }
    }
    if (live >= 1210009) {   // 57, 58
        // Must follow the step above, as it can override it: with a tree at 1210009 and a file of
        // 1210005, the liters just read are set back to 0 together with the fuel tank.
        if (version >= 1210009) {
            row.integer(config, "GAS_LEVEL_SENSOR_FuelTank", gasLevel.fuelTank);
        } else {
            *gasLevel.fuelTank.value() = 0;
            *gasLevel.liters.value() = 0;
        }
    }
    row.integer(kController, "Buzzer", tree.controller.buzzer);   // 59
    // 60: factors x1000 on one side of the generations, per cent on the
    // other; across them the controller keeps its own map.
    if (liveNew == fileNew) {
        // Each generation keeps its map in a different node, so the tree's generation selects the
        // target.
        if (liveNew) {
            fillMap(tree.calib.userMap, file.map);
        } else {
            fillMap(tree.calib.coeffs, file.map);
        }
    }
}

// Makes the tree carry the file's version, ID and hardware number. The last two are narrowed to a
// byte, so an ID of 300 is stored as 44, while the default hardware number 255 fits.
void setVehicleFileIdentity(const sVehicleFile& file, cDevTarvos& tree) {
    *tree.controller.softwareVer.value() = file.version;
    *tree.controller.id.value() = static_cast<unsigned char>(file.id);
    *tree.controller.hardwareVer.value() = static_cast<unsigned char>(file.hardwareVer);
}

void requestCalibrationReadBack(cDevTarvos& tree) {
    tree.calib.setReadRequest(100);
    // Judged by the version the tree holds at this moment, which is the file's once
    // setVehicleFileIdentity has run. Older trees get the general request alone.
    if (*tree.controller.softwareVer.value() >= kNewGeneration) {
        tree.calib.userMap.setReadRequest(101);
        tree.calib.psiMap.setReadRequest(102);
        tree.calib.changeOver.setReadRequest(103);
    }
}
