#pragma once

#include <functional>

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
