#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "device/Dev_velmora.h"

class cDevTarvos;

// What the configuration window shows for a controller: its lists, the
// entry each list selects, and which controls are shown or enabled, all
// worked out from one tree snapshot and one set of capabilities. The window
// only copies this into its controls, so a load reads the tree once and
// writes nothing.

// Firmware versions from which the window offers more.
namespace config_firmware {
inline constexpr unsigned injectionType = 10501;       // InjTypeCB (but not 10601-10699)
inline constexpr unsigned fiveLevelSensors = 10601;     // five gas level sensors, display filter
inline constexpr unsigned reducerPressure = 10901;      // ReducerPressCB (pgNom)
inline constexpr unsigned newGeneration = 1100000;      // fuel type, pressure-sensor reference, 13 sensors
inline constexpr unsigned nozzleList = 1101332;         // InjRevCB
inline constexpr unsigned rawGasLevel = 1101336;        // config.gasLevelSensor.rawGasLevel
inline constexpr unsigned tank = 1210000;               // reserve volume, and ReducerPressCB again
inline constexpr unsigned tankClass = 1210009;          // config.gasLevelSensor.fuelTank
}  // namespace config_firmware

// One entry of the rail list: its text (never translated), the rail code it
// stands for and the index its presence is asked under (feature3).
struct sRailListEntry {
    const char* text;
    unsigned code;
    unsigned char capability;
};
// In list order; neither the codes nor the indexes are sorted.
inline constexpr std::array<sRailListEntry, 8> railListEntries = {{
    {"Matrix", 0, 0},
    {"Pegas", 1, 1},
    {"Selwick", 2, 2},
    {"Pardune", 3, 3},
    {"Valtek 3", 5, 6},
    {"Valtek 1", 6, 5},
    {"Keihin", 4, 4},
    {"Magic", 7, 7},
}};

// The nozzle diameters a rail offers, in tenths of a millimetre, in list
// order (after "No nozzle"): 21 for codes 0 and 1; 20, 18, 16 for 2, 3, 5,
// 6 and 7; none for 4 and any other code.
std::vector<int> railNozzles(unsigned railCode);

// The reserve volumes of the litres list, in order: 0 to 20, then 25 to 50
// in steps of 5.
std::vector<unsigned> litersItems();

// The English texts of the gas level sensor list for a firmware version;
// an entry's position is the sensor type code.
std::vector<std::string> gasLevelSensorTexts(unsigned softwareVer);

// The reducer pressure list: 26 pressures from 0.75 to 2.00 bar in steps of
// 0.05; entry n stands for 75 + 5n centibar.
inline constexpr int reducerPressureCount = 26;

// The display filter is on while neither of calibStep's two lowest bits is
// set; the button then offers to switch it off ("Disable").
inline bool displayFilterOn(unsigned calibStep) { return (calibStep & 0x03u) == 0; }

// A list position for each control; -1 selects nothing.
struct sConfigView {
    unsigned softwareVer = 0;

    std::vector<std::string> railTexts;
    std::vector<unsigned> railCodes;   // one per entry of railTexts
    int railIndex = -1;

    std::vector<std::string> cylinderTexts;
    std::string cylinderMeasure;       // the text the drop-down's width is measured on
    int cylinderIndex = -1;

    std::vector<std::string> coilTexts;
    int coilIndex = -1;

    std::vector<std::string> gasLevelSensorTexts;   // English; the window translates them
    int gasLevelSensorIndex = -1;

    // The nozzle list: "No nozzle", then these diameters (tenths of a mm).
    std::vector<int> nozzles;
    bool nozzleVisible = false;
    // Disabled while no rail is selected, so that no nozzle is chosen for a
    // rail the list does not show.
    bool nozzleEnabled = false;
    int nozzleIndex = -1;   // 0 "No nozzle", i + 1 for nozzles[i]

    int fuelTypeIndex = -1;
    std::string displacementText;
    int rpmSignalIndex = -1;
    int lambdaIndex = -1;
    std::array<unsigned char, 5> levelThresholds{};
    // The controller holds thresholds (customMap) from 1100000 only; below,
    // the spin edits would edit nothing.
    bool levelThresholdsEnabled = false;
    int reducerTempIndex = -1;
    int railTempIndex = -1;
    int injTypeIndex = -1;
    bool turbocharged = false;
    bool invertedPolarity = false;
    unsigned char buzzer = 0;
    bool buzzerEventsEnabled = false;

    // Nothing: the list keeps whatever it selects (the firmware has no such node).
    std::optional<int> reducerPressIndex;
    std::optional<int> pressSensorTypeIndex;
    std::optional<int> fuelTankIndex;
    int litersIndex = -1;   // position in litersItems()

    bool fuelTypeVisible = false;
    bool injTypeVisible = false;
    bool pressSensorTypeVisible = false;
    bool reducerPressVisible = false;
    bool displayFilterVisible = false;
    bool rpmGroupVisible = false;
    bool sensorsGroupVisible = false;
    bool railTempVisible = false;
    bool tankVisible = false;
    bool litersEnabled = false;
    bool pressSensorTypeEnabled = false;

    bool displayFilterOn = true;
};

sConfigView configurationView(const cDevTarvos& snapshot, const cVelmora::sState& capabilities);
