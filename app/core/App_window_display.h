#pragma once

#include <string>

// Whether a window the program opens would reach a person, judged before
// any application object exists: creating one where there is no display
// ends the process, and a message box on a display nobody watches (the
// offscreen platform of scripts and tests) would wait for ever.
struct sWindowDisplay {
    std::string qtPlatform;      // QT_QPA_PLATFORM
    std::string x11Display;      // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
};

// The three from this process's environment (empty when unset).
sWindowDisplay windowDisplayOfEnvironment();

// The platforms are tried in the order QT_QPA_PLATFORM lists them (';'
// between them, options after ':'): X11 and Wayland only where their
// display is named, the offscreen and minimal platforms never reach a
// person, any other (a frame buffer, say) does. Without a platform named,
// X11 or Wayland, whichever has a display.
bool windowsReachAPerson(const sWindowDisplay& display);
