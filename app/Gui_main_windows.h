#pragma once

#include <string>
#include <vector>

#include "app/common/Gui_workspaces.h"

class QWidget;
class TForm;

// The other windows the main window works with, reached through their
// window variables when needed; a window that does not exist is passed over.

// The windows a change of language translates again, after the main window,
// in this order.
std::vector<QWidget*> retranslatedWindows();

// The twelve windows every device daemon reports to, in this order; the
// main window first.
std::vector<TForm*> deviceDaemonWindows();

// The ten windows the live visualisation daemon reports to, in this order,
// a missing one null: main, configuration, calibration, visualisation, idle
// and drive calibration, diagnostics, debug, precalibration and the variable
// watch window.
std::vector<TForm*> visDaemonWindows();

// The diagnostics window's terminal mode, in which no connection is made.
bool diagnosticsInTerminalMode();

// The controller password dialog: true when confirmed, with the password as
// typed.
bool askControllerPassword(std::string& password);
// The password dialog is open (waiting for the user's answer).
bool controllerPasswordDialogOpen();

// The configuration, calibration, visualisation and diagnostics windows lay
// themselves out for the controller now in the tree, in this order, then the
// drive and idle calibration windows (a running calibration's once it ends).
void layOutWorkspacesForEcu();

// Shows a workspace window and gives the focus to its own tool bar button.
void showWorkspace(eWorkspace workspace);

// What the windows do before the program ends, while the live tree and the
// device daemon still exist: the diagnostics window's exit actions.
void runExitActions();

// The service alert, modal.
void runServiceAlert();
