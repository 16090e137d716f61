#include "app/App_vis_windows.h"

#include "app/Gui_main.h"
#include "app/Gui_watch.h"
#include "app/core/App_direct_vis_daemon.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "gui/config/Gui_config.h"
#include "gui/debug/Gui_debug.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"

namespace {

std::vector<WindowHandle> handlesOf(std::initializer_list<TForm*> windows) {
    std::vector<WindowHandle> handles;
    for (TForm* w : windows) {
        if (w) handles.push_back(w->Handle());
    }
    return handles;
}

}  // namespace

std::vector<WindowHandle> liveVisDaemonWindows() {
    return handlesOf({MainForm, ConfigForm, CalibForm, DisplayForm, AutoIdleForm, AutoDriveForm, DiagForm, DebugForm,
                      PrecalibForm, WatchForm});
}

std::vector<WindowHandle> replayVisDaemonWindows() {
    return handlesOf({MainForm, ConfigForm, CalibForm, DisplayForm, AutoIdleForm, AutoDriveForm, DiagForm, DebugForm});
}

void startLiveVisDaemon() { startVisDaemon(new cDirectVisDaemon, liveVisDaemonWindows()); }
