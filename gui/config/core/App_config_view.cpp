/*
 * Turns one controller snapshot and its capabilities into list texts, selected positions and flags
 * for what is shown or enabled. configurationView runs straight through and fills a single
 * sConfigView, using helpers for the rails, nozzles and litres. Order matters: the rails come
 * before the nozzles, whose enabling depends on the rail index, and each text list comes before
 * the position checked against its size. The firmware version decides much of what is shown and
 * which optional fields are set at all.
 */
#include "gui/config/core/App_config_view.h"

#include <algorithm>

#include "device/Dev_tarvos.h"

namespace {

// Controllers of this variant drive four cylinders at most.
constexpr unsigned fourCylinderVariant = 4;

// The position is the stored cylCount less 1, so that node holds a list code and not a number of
// cylinders: 1 selects "2", 4 selects "4" and 8 selects "8". The four-cylinder variant uses the
// first four entries, so the order must stay.
constexpr const char* cylinderTexts[] = {"2", "3 (*234)", "3 (123*)", "4", "5", "6 (123*567*)", "6 (*234*678)", "8"};

// Firmware before the five-sensor version gets only the first two entries, so these must stay in
// front.
constexpr const char* oldLevelSensors[] = {"11 segments", "AEB", "Hallotron", "Lovato", "Lovato 90 ohm"};
// The same type code means different sensors in the two lists: 1 is "AEB" in the old one and "11
// segments" here.
constexpr const char* newLevelSensors[] = {"No sensor", "11 segments", "Hallotron", "Hallotron 2 LV",
                                           "Hallotron 2 NL", "AEB", "Lovato", "0...90",
                                           "90...0", "110...0", "CNG AEB806", "CNG IR", "CNG TH"};

// Nozzle codes are 100 plus the diameter; 100 and below mean no nozzle.
constexpr unsigned noNozzleCode = 100;

// Bits of config.engine.engineType and controller.buzzer.
constexpr unsigned char turboBit = 0x01;
constexpr unsigned char invertedPolarityBit = 0x02;
constexpr unsigned char buzzerEnabledBit = 0x80;

// A list's position for a raw value, or -1 when the list has no such entry.
int positionIn(long long position, std::size_t count) {
    // The range is checked in the wide type before narrowing, so a stored 0 less 1 arrives as -1
    // and a huge unsigned value is not cut down to a valid position.
    return position >= 0 && position < static_cast<long long>(count) ? static_cast<int>(position) : -1;
}

template <typename T>
unsigned valueOf(const T& node) {
    return *node.constValue();
}

void fillRails(sConfigView& v, const cVelmora::sState& capabilities, unsigned storedRail) {
    for (const sRailListEntry& entry : railListEntries) {
        // Texts and codes grow together, so one index fits both. A rail without its capability
        // shifts the later ones up: without "Pegas", code 2 sits at position 1.
        if (!capabilities.feature3(entry.capability)) continue;
        v.railTexts.emplace_back(entry.text);
        v.railCodes.push_back(entry.code);
    }
    const auto found = std::find(v.railCodes.begin(), v.railCodes.end(), storedRail);
    // A rail the list does not offer selects nothing: the controller keeps
    // its rail until the user chooses one.
    v.railIndex = found == v.railCodes.end() ? -1 : static_cast<int>(found - v.railCodes.begin());
}

// Needs softwareVer and railIndex set in the view beforehand. The diameters follow the stored
// rail, even one the rail list does not offer. With rail 2 and code 118, diameter 18 is at
// position 1 of 20, 18, 16, so the index is 2 after "No nozzle". A diameter the rail does not
// offer gives -1.
void fillNozzles(sConfigView& v, unsigned storedRail, unsigned nozzleCode) {
    v.nozzles = railNozzles(storedRail);
    v.nozzleVisible = v.softwareVer >= config_firmware::nozzleList;
    v.nozzleEnabled = v.railIndex >= 0;
    if (!v.nozzleVisible) return;
    if (nozzleCode <= noNozzleCode) {
        v.nozzleIndex = 0;
        return;
    }
    const auto found = std::find(v.nozzles.begin(), v.nozzles.end(), static_cast<int>(nozzleCode - noNozzleCode));
    v.nozzleIndex = found == v.nozzles.end() ? -1 : static_cast<int>(found - v.nozzles.begin()) + 1;
}

// 25 litres is at position 21, right after 0 to 20. A volume between the steps, such as 22, gives
// -1.
int litersPosition(unsigned liters) {
    const std::vector<unsigned> items = litersItems();
    const auto found = std::find(items.begin(), items.end(), liters);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

std::vector<int> railNozzles(unsigned railCode) {
    switch (railCode) {
    case 0:
    case 1:
        return {21};
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
        return {20, 18, 16};
    default:
        return {};
    }
}

std::vector<unsigned> litersItems() {
    std::vector<unsigned> items;
    for (unsigned l = 0; l <= 20; ++l) items.push_back(l);
    for (unsigned l = 25; l <= 50; l += 5) items.push_back(l);
    return items;
}

std::vector<std::string> gasLevelSensorTexts(unsigned softwareVer) {
    if (softwareVer >= config_firmware::newGeneration) {
        return {std::begin(newLevelSensors), std::end(newLevelSensors)};
    }
    const std::size_t count = softwareVer >= config_firmware::fiveLevelSensors ? 5 : 2;
    return {std::begin(oldLevelSensors), std::begin(oldLevelSensors) + count};
}

sConfigView configurationView(const cDevTarvos& t, const cVelmora::sState& capabilities) {
    sConfigView v;
    const unsigned fw = valueOf(t.controller.softwareVer);
    v.softwareVer = fw;
    const cEngine& engine = t.config.engine;
    const cGasLevelSensor& level = t.config.gasLevelSensor;
    const unsigned storedRail = valueOf(t.config.injector.type);

    fillRails(v, capabilities, storedRail);

    const unsigned variant = capabilities.getVariant();
    const std::size_t cylinders = variant == fourCylinderVariant ? 4 : std::size(cylinderTexts);
    v.cylinderTexts.assign(std::begin(cylinderTexts), std::begin(cylinderTexts) + cylinders);
    v.cylinderMeasure = variant == fourCylinderVariant ? "3 (123*) " : "6 (*234*678) ";
    v.cylinderIndex = positionIn(static_cast<long long>(valueOf(engine.cylCount)) - 1, v.cylinderTexts.size());

    // The variant itself is included: variant 4 offers "0" to "4", five entries.
    for (unsigned c = 0; c <= variant; ++c) v.coilTexts.push_back(std::to_string(c));
    // The entries are the numbers 0 up to the variant, in order.
    v.coilIndex = positionIn(valueOf(t.config.rpmSensor.coilCount), v.coilTexts.size());

    v.fuelTypeVisible = fw >= config_firmware::newGeneration;
    v.injTypeVisible = fw >= config_firmware::injectionType && !(fw >= 10601 && fw <= 10699);
    v.pressSensorTypeVisible = fw >= config_firmware::newGeneration;
    // Shown from 10901 up to 1099999, hidden from 1100000 to 1209999, and shown again from
    // 1210000.
    v.reducerPressVisible = (fw >= config_firmware::reducerPressure && fw < config_firmware::newGeneration) ||
                            fw >= config_firmware::tank;

    v.gasLevelSensorTexts = gasLevelSensorTexts(fw);
    v.gasLevelSensorIndex = positionIn(valueOf(level.type), v.gasLevelSensorTexts.size());
    v.displayFilterVisible = fw >= config_firmware::fiveLevelSensors;

    // The view carries no texts for this list, so its length is given as a number; it must match
    // the entries the window shows. The same holds for the other literal counts below.
    v.fuelTypeIndex = positionIn(valueOf(t.config.injector.fuelType), 2);
    v.displacementText = std::to_string(valueOf(engine.displacement));
    v.rpmSignalIndex = positionIn(valueOf(t.config.rpmSensor.type), 2);
    v.lambdaIndex = positionIn(valueOf(t.config.lambdaSensor.type), 7);
    std::copy_n(level.customMap.constValue(), v.levelThresholds.size(), v.levelThresholds.begin());
    v.levelThresholdsEnabled = fw >= config_firmware::newGeneration;
    v.reducerTempIndex = positionIn(valueOf(t.config.tempSensor.reducerSensorType), 2);
    v.railTempIndex = positionIn(valueOf(t.config.tempSensor.railSensorType), 2);

    fillNozzles(v, storedRail, valueOf(engine.nozzleDiameter));

    v.injTypeIndex = positionIn(valueOf(engine.injType), 3);
    const unsigned engineType = valueOf(engine.engineType);
    v.turbocharged = (engineType & turboBit) != 0;
    v.invertedPolarity = (engineType & invertedPolarityBit) != 0;
    v.buzzer = static_cast<unsigned char>(valueOf(t.controller.buzzer));
    v.buzzerEventsEnabled = (v.buzzer & buzzerEnabledBit) != 0;

    // A pgNom of 100 gives entry 5, which is 1.00 bar. 70 gives -1 and 205 gives 26, one past the
    // last entry, so both select nothing. The value is widened before subtracting, as an unsigned
    // difference would wrap below 75.
    if (fw > 10900) {
        // Truncated toward zero: 71 to 74 still select the first entry.
        v.reducerPressIndex = positionIn((static_cast<long long>(valueOf(engine.pgNom)) - 75) / 5, reducerPressureCount);
    }
    if (fw >= config_firmware::newGeneration) {
        // The stored codes start at 1: 1 and 2 select the two entries, and 0 selects nothing.
        v.pressSensorTypeIndex = positionIn(static_cast<long long>(valueOf(t.config.pressSensor.sensorType)) - 1, 2);
    }

    v.rpmGroupVisible = capabilities.feature(VELMORA_FEATURE_RPM);
    v.sensorsGroupVisible = capabilities.feature(VELMORA_FEATURE_LAMBDA);
    v.railTempVisible = capabilities.feature(VELMORA_FEATURE_GAS_TEMP_SENSOR);
    const bool pressureSensor = capabilities.feature(VELMORA_FEATURE_GAS_PRESSURE_SENSOR);
    // From the tank firmware on, the pressure sensor capability decides between the two: with it
    // the sensor type is enabled, without it the tank controls are shown.
    v.tankVisible = fw >= config_firmware::tank && !pressureSensor;

    // The tank class exists from 1210009 only; older controllers hold no
    // such value, so below it the litres alone decide.
    const bool hasTankClass = fw >= config_firmware::tankClass;
    const unsigned tankClass = valueOf(level.fuelTank);
    if (hasTankClass) v.fuelTankIndex = positionIn(tankClass, 3);
    v.litersEnabled = !hasTankClass || tankClass != 0;
    v.pressSensorTypeEnabled = fw < config_firmware::tank || pressureSensor;
    // With tank class 0 the stored litres are ignored: the list shows its first entry, 0, and is
    // disabled.
    v.litersIndex = hasTankClass && tankClass == 0 ? 0 : litersPosition(valueOf(level.liters));

    v.displayFilterOn = displayFilterOn(valueOf(level.calibStep));
    return v;
}
