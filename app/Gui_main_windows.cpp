/*
 * Hands the main window its view of the other windows: lists of them for translation and daemon
 * reports, and small actions carried out on one or several of them. Nothing is kept here; the
 * global window variables are read afresh at each call, so a result holds only for the windows
 * that exist at that moment. The single actions check their window first and do nothing, or return
 * false, when it is null.
 */
#include "app/Gui_main_windows.h"

#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "app/Gui_main.h"
#include "app/Gui_passwd_get.h"
#include "app/Gui_passwd_progress.h"
#include "app/Gui_service_alert.h"
#include "app/Gui_watch.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_map_editor.h"
#include "app/common/Gui_passwd_set.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "gui/calib/Gui_dlg_vpow.h"
#include "gui/config/Gui_config.h"
#include "gui/config/Gui_gas_inj_config.h"
#include "gui/debug/Gui_debug.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"

// The pointers are copied unchecked, so an entry may be null and the caller has to test each one
// before using it.
std::vector<QWidget*> retranslatedWindows() {
    return {ConfigForm,     CalibForm,     DisplayForm,           AutoIdleForm,  AutoDriveForm,
            ChooseFileForm, ChooseDirForm, SetPasswdForm,         SetPasswdProgressForm, GetPasswdForm,
            ServiceAlertForm, DiagForm,    DebugForm,             PrecalibForm,  LogOptionsForm,
            FormMapEditor,  VpowForm};
}

std::vector<TForm*> deviceDaemonWindows() {
    return {MainForm,      ConfigForm, CalibForm, DisplayForm,  AutoIdleForm, AutoDriveForm,
            GetPasswdForm, DiagForm,   DebugForm, PrecalibForm, WatchForm,    GasInjConfigForm};
}

std::vector<TForm*> visDaemonWindows() {
    return {MainForm, ConfigForm, CalibForm, DisplayForm, AutoIdleForm, AutoDriveForm, DiagForm, DebugForm,
            PrecalibForm, WatchForm};
}

bool diagnosticsInTerminalMode() { return DiagForm && DiagForm->IsTerminalMode(); }

// Emptied first, so that no earlier password is left in the string when the answer is false. That
// covers a missing dialog, Escape, and a dialog already open, whose answer belongs to the caller
// that opened it.
bool askControllerPassword(std::string& password) {
    password.clear();
    if (!GetPasswdForm || !GetPasswdForm->execute()) return false;
    password = GetPasswdForm->PasswdED->text().toStdString();
    return true;
}

bool controllerPasswordDialogOpen() { return GetPasswdForm && GetPasswdForm->isShowingModal(); }

// Also runs for a controller already laid out, when TMainForm::settingsReadAgain() follows a
// factory restore, so each step has to bear being repeated.
void layOutWorkspacesForEcu() {
    if (ConfigForm) ConfigForm->LoadFromDevice();
    if (CalibForm) CalibForm->LoadFromDevice();
    if (DisplayForm) DisplayForm->SetupMeters();
    if (DiagForm) DiagForm->ConfigureForEcu();
    // The run windows too, shown or not: one left open for one car would
    // keep that car's probe for the next.
    if (AutoDriveForm) AutoDriveForm->followSettingsRead();
    if (AutoIdleForm) AutoIdleForm->followSettingsRead();
}

// The window and its button are set together under one null check, so testing the window alone
// covers both; a missing window or a workspace without a case changes nothing.
void showWorkspace(eWorkspace workspace) {
    TForm* window = nullptr;
    QWidget* button = nullptr;
    switch (workspace) {
    case eWorkspace::Config:
        if (ConfigForm) window = ConfigForm, button = ConfigForm->ConfigBtn;
        break;
    case eWorkspace::Calib:
        if (CalibForm) window = CalibForm, button = CalibForm->CalibBtn;
        break;
    case eWorkspace::Display:
        if (DisplayForm) window = DisplayForm, button = DisplayForm->DisplayBtn;
        break;
    case eWorkspace::Diagn:
        if (DiagForm) window = DiagForm, button = DiagForm->DiagnBtn;
        break;
    }
    if (!window) return;
    window->Show();
    window->setActiveControl(button);
}

void runExitActions() {
    if (DiagForm) DiagForm->PrepareForExit();
}

// The dialog's result is dropped: the caller goes on the same way however the alert was closed.
void runServiceAlert() {
    if (ServiceAlertForm) ServiceAlertForm->execute();
}
