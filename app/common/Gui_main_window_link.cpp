/*
 * Looks the main window up afresh through the "mainWindow" hooks on each call.
 */
#include "app/common/Gui_main_window_link.h"

#include "app/common/App_shell_hooks_registry.h"

iMainWindow* mainWindowLink() { return shellHooksFor("mainWindow").mainWindow(); }
