// The shell's hooks are registered whole or the program stops: a hook used
// before registerShellHooks, or a registration that leaves one out, ends the
// program naming the hook, instead of answering "none" (no main window, no
// calibration running) and letting a command run over a live calibration.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/App_shell_hooks.h"
#include "app/common/App_calibration_runs.h"
#include "app/common/App_shell_hooks_registry.h"
#include "app/common/App_vis_windows.h"
#include "app/common/Gui_main_window_link.h"
#include "app/common/Gui_workspace_toolbar.h"

namespace {

// Every hook given, none of them reaching a window.
sShellHooks shellHooksOfNoWindows() {
    return {
        .mainWindow = []() -> iMainWindow* { return nullptr; },
        .showWorkspace = [](eWorkspace) {},
        .askQuitQuestion = [](QWidget*) { return false; },
        .deviceDaemonWindows = [] { return std::vector<TForm*>{}; },
        .visDaemonWindows = [] { return std::vector<TForm*>{}; },
        .driveCalibrates = [] { return false; },
        .idleCalibrates = [] { return false; },
    };
}

}  // namespace

// Each death test runs in a fresh copy of the program, where nothing has
// registered the hooks yet, whatever the tests before it registered.
TEST(ShellHooksDeathTest, AHookUsedBeforeRegistrationStopsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct sUnregisteredUse {
        const char* hook;
        std::function<void()> use;
    };
    const sUnregisteredUse uses[] = {
        {"mainWindow", [] { mainWindowLink(); }},
        {"askQuitQuestion", [] { askToQuitProgram(nullptr); }},
        {"visDaemonWindows", [] { liveVisDaemonWindows(); }},
        {"visDaemonWindows", [] { replayVisDaemonWindows(); }},
        {"driveCalibrates", [] { calibrationRuns(); }},
        {"driveCalibrates", [] { driveCalibrationRuns(); }},
    };
    for (const sUnregisteredUse& u : uses) {
        SCOPED_TRACE(u.hook);
        EXPECT_DEATH(u.use(), std::string("shell hook ") + u.hook + " was used before registerShellHooks was called");
    }
}

TEST(ShellHooksDeathTest, ARegistrationLeavingAHookOutStopsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct sLeftOut {
        const char* hook;
        void (*leaveOut)(sShellHooks&);
    };
    const sLeftOut cases[] = {
        {"mainWindow", [](sShellHooks& h) { h.mainWindow = nullptr; }},
        {"showWorkspace", [](sShellHooks& h) { h.showWorkspace = nullptr; }},
        {"askQuitQuestion", [](sShellHooks& h) { h.askQuitQuestion = nullptr; }},
        {"deviceDaemonWindows", [](sShellHooks& h) { h.deviceDaemonWindows = nullptr; }},
        {"visDaemonWindows", [](sShellHooks& h) { h.visDaemonWindows = nullptr; }},
        {"driveCalibrates", [](sShellHooks& h) { h.driveCalibrates = nullptr; }},
        {"idleCalibrates", [](sShellHooks& h) { h.idleCalibrates = nullptr; }},
    };
    for (const sLeftOut& c : cases) {
        SCOPED_TRACE(c.hook);
        sShellHooks hooks = shellHooksOfNoWindows();
        c.leaveOut(hooks);
        EXPECT_DEATH(setShellHooks(hooks), std::string("shell hook ") + c.hook + " is missing from the registration");
    }
}

// "None" stays a valid answer of a registered hook: without the main window
// and the calibration windows the shell's hooks say so.
TEST(ShellHooks, RegisteredWithoutTheWindowsTheyAnswerNone) {
    registerShellHooks();
    EXPECT_EQ(mainWindowLink(), nullptr);
    EXPECT_FALSE(calibrationRuns());
}
