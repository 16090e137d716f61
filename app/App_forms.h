#pragma once

#include <functional>
#include <string>

class TSplashForm;

// The program's windows: created once at start-up in a fixed order, each
// into its window variable, and deleted when the program ends.
//
// Start-up progress: after the main and simulation windows, after each of
// the other 21 windows and at four further points the splash window's bar
// advances one step and the window thread lets the splash window paint:
// 26 steps in all.

// Told of every progress step: its number (from 1), the bar's position
// after it (the bar stops at its maximum, 16) and the window variable created
// just before it (empty for a step without a window).
using StartupProgressObserver = std::function<void(int step, int barPosition, const std::string& window)>;
// Replaces the observer (tests); returns the previous one.
StartupProgressObserver setStartupProgressObserver(StartupProgressObserver observer);

// The splash window, shown and painted; it lives until destroyForms.
TSplashForm* createSplashForm();
// The shell's hooks registered (registerShellHooks), MainForm, then
// SimulForm, then one progress step.
void createMainForms(TSplashForm* splash);
// The other 21 windows with their progress steps; then closes the splash
// window, sets the main window's formsCreated and lets the window thread
// run once more.
void createRemainingForms(TSplashForm* splash);
// Deletes every window created here, the last created first, the splash
// window included, and clears their variables.
void destroyForms();
