#pragma once

#include <QString>

#include "app/common/Gui_workspaces.h"

class QWidget;
class TForm;

// The tool bar the main window and the workspaces share: "Options",
// "Configuration", "Calibration", "Visualization", "Diagnostics", a separator
// and "X".

// The tool bar's controls, in their order from the left.
struct sWorkspaceToolBar {
    QWidget* bar = nullptr;        // ToolBar1
    QWidget* options = nullptr;    // VrHyperButton1
    QWidget* config = nullptr;     // ConfigBtn
    QWidget* calib = nullptr;      // CalibBtn
    QWidget* display = nullptr;    // DisplayBtn
    QWidget* diagn = nullptr;      // DiagnBtn
    QWidget* separator = nullptr;  // ToolButton1
    QWidget* exit = nullptr;       // ExitBtn
};

// The controls of a window whose form names them as the tool bar does.
template <typename Form>
sWorkspaceToolBar workspaceToolBarOf(Form& form) {
    return {form.ToolBar1, form.VrHyperButton1, form.ConfigBtn, form.CalibBtn,
            form.DisplayBtn, form.DiagnBtn,     form.ToolButton1, form.ExitBtn};
}

// Packs the buttons from the left edge in their order, each keeping its
// (rescaled) width, and gives the separator the rest, so that "X" ends
// 4 pixels before the tool bar's right edge on any screen.
void layOutWorkspaceToolBar(const sWorkspaceToolBar& toolBar);

// The tool bar runs along the whole top edge of its window, as the main
// window's does: it takes its window's width, then is laid out. The
// workspaces call it after the rescale and on every resize, so that "X"
// stays at the right edge whatever width the window is designed or given.
void fitWorkspaceToolBarToWindow(const sWorkspaceToolBar& toolBar);

// Navigation from a workspace: closes `from` (running its close handling),
// then shows the target and gives the focus to the target's own button of
// the same name, as the shell shows it (sShellHooks::showWorkspace).
// "Options": the main window and its VrHyperButton1.
void leaveWorkspaceForMainWindow(TForm& from);
void leaveWorkspaceFor(TForm& from, eWorkspace target);

// "X": asks the shell's quit question (sShellHooks::askQuitQuestion) in a
// box owned by `owner`; Yes closes the main window, which ends the program.
// No changes nothing.
void askToQuitProgram(QWidget* owner);
