#pragma once

#include <functional>

class QWidget;

// The windows a loaded vehicle data file refreshes, in this order: the
// configuration window from the tree, the calibration window from the tree,
// then the configuration window's rail-type change, which stores the rail
// type and nozzle, sets tau to 0, recomputes the injector characteristic and
// marks these for writing. Each step may be empty.
struct sVehicleLoadWindows {
    std::function<void()> loadConfiguration;
    std::function<void()> loadCalibration;
    std::function<void()> changeRailType;
};

// The steps a load runs; tests replace them.
sVehicleLoadWindows& vehicleLoadWindows();
// The steps of the program's own windows.
sVehicleLoadWindows defaultVehicleLoadWindows();

// The settings key of the vehicle data files' cipher key (section Config).
// Empty or missing: the format's own key.
inline constexpr const char* vehicleFileKeySetting = "VehicleFileKey";

// Whether the key setting holds a key the cipher can take; when it does
// not, says so once, naming the setting, in a message box with that owner.
// Whatever would be enciphered with it (a vehicle data file, a recording's
// header) is then not written.
bool vehicleFileKeyUsable(QWidget* owner);
