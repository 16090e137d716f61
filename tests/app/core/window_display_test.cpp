// Whether a later start's message box would reach a person, from the
// platform and displays its environment names.

#include <gtest/gtest.h>

#include "app/core/App_window_display.h"

TEST(WindowDisplay, TheFirstPlatformThatCanStartDecides) {
    struct Case {
        const char* platform;
        const char* x11;
        const char* wayland;
        bool reaches;
    } cases[] = {
        // Qt's own choice: X11 or Wayland, whichever has a display.
        {"", ":0", "", true},
        {"", "", "wayland-0", true},
        {"", "", "", false},
        // A platform named.
        {"xcb", ":0", "", true},
        {"xcb", "", "wayland-0", false},
        {"wayland", "", "wayland-0", true},
        {"wayland-egl", "", "", false},
        {"offscreen", ":0", "wayland-0", false},
        {"minimal", ":0", "", false},
        {"offscreen:fontconfig", ":0", "", false},
        {"eglfs", "", "", true},
        {"vnc:size=800x600", "", "", true},
        // Fallbacks: a platform without its display gives way to the next.
        {"wayland;xcb", ":0", "", true},
        {"wayland;xcb", "", "", false},
        {"wayland;offscreen", ":0", "", false},
        {"offscreen;xcb", ":0", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowsReachAPerson({c.platform, c.x11, c.wayland}), c.reaches)
            << "QT_QPA_PLATFORM=" << c.platform << " DISPLAY=" << c.x11 << " WAYLAND_DISPLAY=" << c.wayland;
    }
}
