// The diagnostics window's way to the other workspaces, its function keys
// and the end of the program.

#include "app/Gui_main.h"
#include "app/Gui_main_windows.h"
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

// The tool bar's buttons close this window first (its close handler runs),
// then show their target with its own button of the same name active.

void TDiagForm::VrHyperButton1Click() {
    Close();
    if (!MainForm) return;
    MainForm->Show();
    MainForm->setActiveControl(MainForm->VrHyperButton1);
}

void TDiagForm::ConfigBtnClick() {
    Close();
    showWorkspace(eWorkspace::Config);
}

void TDiagForm::CalibBtnClick() {
    Close();
    showWorkspace(eWorkspace::Calib);
}

void TDiagForm::DisplayBtnClick() {
    Close();
    showWorkspace(eWorkspace::Display);
}

void TDiagForm::ExitBtnClick() {
    if (MessageBox(this, i18n::_("Do you really want to\nquit program?"), TMsgIcon::Warning, TMsgButtons::YesNo) !=
        mrYes) {
        return;
    }
    // Closing the main window ends the program; its close runs every
    // window's exit actions first. This window is not closed.
    if (MainForm) MainForm->Close();
}

// The function keys show another window without closing this one; only the
// key code counts, not Shift, Ctrl or Alt.
void TDiagForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_F2:
        if (MainForm) MainForm->ConfigBtnClick(nullptr);
        break;
    case Qt::Key_F3:
        if (MainForm) MainForm->CalibBtnClick(nullptr);
        break;
    case Qt::Key_F4:
        if (MainForm) MainForm->DisplayBtnClick(nullptr);
        key = 0;
        break;
    case Qt::Key_F6:
        if (MainForm) MainForm->DiagnBtnClick(nullptr);
        break;
    case Qt::Key_F12:
        ConsoleBtnClick(ConsoleBtn);
        break;
    default:
        break;
    }
}
