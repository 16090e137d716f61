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

// While the quit question is open, and from its Yes to the end, the
// calibration runs the program steps hold still: no step, no write, no
// question of their own, so that Yes finds each run as the question
// described it, and No lets it go on. What the hold cannot stop (a line
// lost, another controller read, a run inside the controller) the end says.
// Holds nest. Window thread.
class cRunsHeldForQuit {
public:
    cRunsHeldForQuit();
    ~cRunsHeldForQuit();
    cRunsHeldForQuit(const cRunsHeldForQuit&) = delete;
    cRunsHeldForQuit& operator=(const cRunsHeldForQuit&) = delete;
};

// Whether a cRunsHeldForQuit lives.
bool runsHeldForQuit();
