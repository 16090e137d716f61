/*
 * Builds the program's windows in a fixed order and takes them down in reverse. Each creation step
 * stores a new window in its variable and pushes a matching deleter onto one list, which
 * destroyForms empties from the back. The splash window has a slot of its own outside that list
 * and is deleted last. The step count starts at 0 with the splash window and runs on through
 * createMainForms and createRemainingForms, so these follow createSplashForm in that order.
 */
#include "app/App_forms.h"

#include <utility>
#include <vector>

#include "app/App_shell_hooks.h"
#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "app/Gui_main.h"
#include "app/Gui_passwd_get.h"
#include "app/Gui_passwd_progress.h"
#include "app/Gui_service_alert.h"
#include "app/Gui_splash.h"
#include "app/Gui_watch.h"
#include "app/Gui_watch_edit.h"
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
#include "gui/config/Gui_sch.h"
#include "gui/debug/Gui_debug.h"
#include "gui/debug/Gui_simul.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"
#include "platform/Msw_application.h"

namespace {

StartupProgressObserver& observerStorage() {
    static StartupProgressObserver observer;
    return observer;
}

// How to delete what was created, in creation order.
std::vector<std::function<void()>>& created() {
    static std::vector<std::function<void()>> list;
    return list;
}

TSplashForm*& splashStorage() {
    static TSplashForm* splash = nullptr;
    return splash;
}

// One window of the creation order: its variable's name and how to create
// it into the variable. A step without a window has no create.
struct sFormStep {
    const char* name;
    std::function<void()> create;
};

template <class T>
sFormStep form(const char* name, T*& variable) {
    // The capture refers to the window variable itself, not to the parameter, so the step can run
    // after form has returned.
    return {name, [&variable] {
                variable = new T;
                // Registered once the constructor has returned: one that throws leaves no deleter
                // behind.
                created().push_back([&variable] {
                    delete variable;
                    variable = nullptr;
                });
            }};
}

sFormStep stepWithoutWindow() { return {"", {}}; }

int& stepCount() {
    static int count = 0;
    return count;
}

void progressStep(TSplashForm* splash, const std::string& window) {
    // Without a splash window neither the count moves nor the observer is told.
    if (!splash) return;
    splash->progressStep();
    ++stepCount();
    if (observerStorage()) observerStorage()(stepCount(), splash->Bar->position(), window);
}

}  // namespace

StartupProgressObserver setStartupProgressObserver(StartupProgressObserver observer) {
    return std::exchange(observerStorage(), std::move(observer));
}

TSplashForm* createSplashForm() {
    stepCount() = 0;
    auto* splash = new TSplashForm;
    splashStorage() = splash;
    splash->Show();
    // Paints at once instead of waiting for an event loop.
    splash->repaint();
    return splash;
}

void createMainForms(TSplashForm* splash) {
    registerShellHooks();
    form("MainForm", MainForm).create();
    setApplicationMainForm(MainForm);
    form("SimulForm", SimulForm).create();
    progressStep(splash, "SimulForm");
}

void createRemainingForms(TSplashForm* splash) {
    // The order here fixes the step numbers: SimulForm was step 1, so ConfigForm is 2,
    // AutoDriveForm 7 and the first step without a window 8.
    const sFormStep steps[] = {
        form("ConfigForm", ConfigForm),
        form("DisplayForm", DisplayForm),
        form("CalibForm", CalibForm),
        form("FormMapEditor", FormMapEditor),
        form("AutoIdleForm", AutoIdleForm),
        form("AutoDriveForm", AutoDriveForm),
        stepWithoutWindow(),
        form("ChooseFileForm", ChooseFileForm),
        form("ChooseDirForm", ChooseDirForm),
        stepWithoutWindow(),
        stepWithoutWindow(),
        form("SetPasswdForm", SetPasswdForm),
        form("SetPasswdProgressForm", SetPasswdProgressForm),
        form("GetPasswdForm", GetPasswdForm),
        form("DiagForm", DiagForm),
        form("DebugForm", DebugForm),
        form("GasInjConfigForm", GasInjConfigForm),
        form("SchForm", SchForm),
        form("PrecalibForm", PrecalibForm),
        form("WatchForm", WatchForm),
        form("WatchEditForm", WatchEditForm),
        form("LogOptionsForm", LogOptionsForm),
        form("VpowForm", VpowForm),
        form("ServiceAlertForm", ServiceAlertForm),
        stepWithoutWindow(),
    };
    for (const sFormStep& step : steps) {
        // Calling the empty function of a step without a window would throw.
        if (step.create) step.create();
        progressStep(splash, step.name);
    }
    if (splash) splash->Close();
    if (MainForm) MainForm->formsCreated = true;
    processMessages();
}

void destroyForms() {
    auto& list = created();
    while (!list.empty()) {
        auto destroy = std::move(list.back());
        // Off the list before it runs, so a destructor that comes back to the list can't meet its
        // own entry.
        list.pop_back();
        destroy();
    }
    setApplicationMainForm(nullptr);
    // Still null when start-up ended before the splash window; delete then does nothing, just as
    // the loop above finds an empty list.
    delete splashStorage();
    splashStorage() = nullptr;
}
