#pragma once

// Registers the application shell's side of what the workspace windows reach
// through app/common/, which cannot know the windows above it: the main
// window (Gui_main_window_link.h), the way between workspaces and the quit
// question (Gui_workspace_toolbar.h), the windows the device and
// visualisation daemons report to (App_device_daemon_stop.h,
// App_vis_windows.h) and whether a calibration window runs a calibration
// (App_calibration_runs.h), all in one sShellHooks
// (app/common/App_shell_hooks_registry.h). What is registered finds the
// windows through their variables when called, so once is enough. The
// program registers when it creates the windows; tests that create windows
// themselves register too: a hook used unregistered ends the program,
// naming it.
void registerShellHooks();
