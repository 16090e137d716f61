/*
 * Keeps one process-wide copy of the shell's hooks. setShellHooks must run before the first
 * shellHooksFor; either one aborts the program when its condition is not met.
 */
#include "app/common/App_shell_hooks_registry.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

sShellHooks registeredHooks;
bool hooksRegistered = false;

[[noreturn]] void failLoudly(const char* hook, const char* what) {
    std::fprintf(stderr, "karsolin: the shell hook %s %s\n", hook, what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void setShellHooks(const sShellHooks& hooks) {
    // A new member of sShellHooks needs an entry here too, or a null one would pass registration
    // and fail only when called.
    const std::pair<const char*, bool> given[] = {
        {"mainWindow", hooks.mainWindow != nullptr},
        {"showWorkspace", hooks.showWorkspace != nullptr},
        {"askQuitQuestion", hooks.askQuitQuestion != nullptr},
        {"deviceDaemonWindows", hooks.deviceDaemonWindows != nullptr},
        {"visDaemonWindows", hooks.visDaemonWindows != nullptr},
        {"driveCalibrates", hooks.driveCalibrates != nullptr},
        {"idleCalibrates", hooks.idleCalibrates != nullptr},
    };
    for (const auto& [hook, isGiven] : given) {
        if (!isGiven) failLoudly(hook, "is missing from the registration");
    }
    registeredHooks = hooks;
    hooksRegistered = true;
}

// The name serves only the error message: the caller gets the whole set and picks the member
// itself.
const sShellHooks& shellHooksFor(const char* hook) {
    if (!hooksRegistered) failLoudly(hook, "was used before registerShellHooks was called");
    return registeredHooks;
}
