#pragma once

#include <QWidget>

#include "test_application.h"
#include "x_probe.h"

// The window has the keys: once the window manager has settled, the X
// server sends the keys to it and the program takes it for the active one.
inline bool hasTheKeys(cXProbe& x, QWidget& window) {
    return x.syncWithWindowManager() && pumpEventsUntil([&] { return window.isActiveWindow(); }) &&
           x.focusWindow() == static_cast<xcb_window_t>(window.winId());
}
