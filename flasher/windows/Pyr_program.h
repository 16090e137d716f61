#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flasher/Fl_worker_factories.h"

namespace pyrelle {

class TMainForm;
class TGetPasswdForm;

// Registers the catalogues the program carries (locale/pyrelle/<code>.mo
// below its folder) and reads untranslated texts from there only.
void useCarriedCatalogues(const std::string& programFolder);

// What a run of the program works with.
struct sProgramSetup {
    std::vector<std::string> args;   // after the program's name
    std::string programFolder;
    std::string settingsPath;
    std::string dataFolder;   // the user's (flasherDataFolder)
    sWorkerFactories workers;
    cModuleDriver* moduleDriver = nullptr;
    std::function<std::vector<std::string>()> listPorts;   // default: the machine's ports
    // Called once the window is shown and the event loop runs.
    std::function<void(TMainForm&, TGetPasswdForm&)> started;
    // False on a headless platform, where nobody sees the window.
    bool windowSeen = true;
};

// The program on an existing application object: the main window and the
// password dialog, the start language, the event loop until the window
// closes (or a signal to end arrives), then the shutdown. After an
// automatic start it writes the final status as one line to the standard
// error output. A mode above 0 with another number of arguments is said
// there too; without a window to see, the program ends at once. Returns the
// exit status: 1 after an automatic start that did not program the
// controller, after such a refused one without a window, or after a failure
// to start, else 0.
int runPyrelle(const sProgramSetup& setup);

// The program entry (main.cpp): the module driver, the application object,
// runPyrelle with the program's own workers, the driver's release.
int PyrelleMain(int argc, char** argv);

}  // namespace pyrelle
