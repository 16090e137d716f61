#pragma once

// What the program's end does to a drive or idle calibration that still
// runs on its controller, as the quit question says it beforehand.
enum class eRunAtQuit {
    none,             // no run goes (or its own question is open: it is left alone)
    settingsBefore,   // stopped, and the settings saved at its start written back
    result,           // stopped, and the result of the points found so far written
    keepsSettings,    // stopped: the controller keeps the settings it holds then
    controllerStops,  // the controller's own run is told to stop; it keeps what it holds then
};
