#pragma once

#include <vector>

#include "app/common/Gui_workspaces.h"

class QWidget;
class TForm;
class iMainWindow;

// What app/common/ needs of the application shell above it, registered in one
// go (registerShellHooks, app/App_shell_hooks.h) when the shell creates the
// windows. A hook used before that, or a registration that leaves one out,
// ends the program with the hook's name on standard error: answering "none"
// instead would let a command run over a live calibration unnoticed.
struct sShellHooks {
    // The main window while there is one, else null (Gui_main_window_link.h).
    iMainWindow* (*mainWindow)() = nullptr;
    // How the shell shows a workspace, and its quit question, true for Yes
    // (Gui_workspace_toolbar.h).
    void (*showWorkspace)(eWorkspace) = nullptr;
    bool (*askQuitQuestion)(QWidget* owner) = nullptr;
    // The windows the device daemon reports to (App_device_daemon_stop.h).
    std::vector<TForm*> (*deviceDaemonWindows)() = nullptr;
    // The live visualisation daemon's ten windows in their order, a missing
    // one null (App_vis_windows.h).
    std::vector<TForm*> (*visDaemonWindows)() = nullptr;
    // Whether the drive and the idle calibration window run a calibration
    // (App_calibration_runs.h).
    bool (*driveCalibrates)() = nullptr;
    bool (*idleCalibrates)() = nullptr;
};

// Takes every hook at once; a member left null aborts, naming it. A later
// registration replaces the earlier one.
void setShellHooks(const sShellHooks& hooks);

// The registered hooks, for a use of the one named `hook`; aborts, naming it,
// when none were registered.
const sShellHooks& shellHooksFor(const char* hook);
