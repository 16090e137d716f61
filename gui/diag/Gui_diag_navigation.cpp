// The diagnostics window's way to the other workspaces, its function keys
// and the end of the program.

#include "app/common/Gui_main_window_link.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "gui/diag/Gui_diag.h"

// The tool bar's buttons close this window first (its close handler runs),
// then show their target with its own button of the same name active.

void TDiagForm::VrHyperButton1Click() { leaveWorkspaceForMainWindow(*this); }

void TDiagForm::ConfigBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Config); }

void TDiagForm::CalibBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Calib); }

void TDiagForm::DisplayBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Display); }

// Yes closes the main window, which ends the program; its close runs every
// window's exit actions first. This window is not closed.
void TDiagForm::ExitBtnClick() { askToQuitProgram(this); }

// The function keys show another window without closing this one; only the
// key code counts, not Shift, Ctrl or Alt.
void TDiagForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_F2:
        if (iMainWindow* main = mainWindowLink()) main->ConfigBtnClick();
        break;
    case Qt::Key_F3:
        if (iMainWindow* main = mainWindowLink()) main->CalibBtnClick();
        break;
    case Qt::Key_F4:
        if (iMainWindow* main = mainWindowLink()) main->DisplayBtnClick();
        key = 0;
        break;
    case Qt::Key_F6:
        if (iMainWindow* main = mainWindowLink()) main->DiagnBtnClick();
        break;
    case Qt::Key_F12:
        ConsoleBtnClick(ConsoleBtn);
        break;
    default:
        break;
    }
}
