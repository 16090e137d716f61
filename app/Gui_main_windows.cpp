#include "app/Gui_main_windows.h"

#include "app/Gui_log_options.h"
#include "app/Gui_main.h"
#include "app/Gui_map_editor.h"
#include "app/Gui_service_alert.h"

std::vector<QWidget*> retranslatedWindows() {
    return {ServiceAlertForm, LogOptionsForm, FormMapEditor};
}

std::vector<TForm*> deviceDaemonWindows() { return {MainForm}; }

bool diagnosticsInTerminalMode() { return false; }

bool askControllerPassword(std::string& password) {
    password.clear();
    return false;
}

void layOutWorkspacesForEcu() {}

void showWorkspace(eWorkspace) {}

void runServiceAlert() {
    if (ServiceAlertForm) ServiceAlertForm->execute();
}
