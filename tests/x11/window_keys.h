#pragma once

#include <QWidget>

#include "test_application.h"
#include "x_probe.h"

// How long a key typed through the X server may take to answer a dialog once
// the callback that typed it has returned: generous, for a busy machine.
inline constexpr int kTypedAnswerMs = 20000;

// The window has the keys: once the window manager has settled, the X
// server sends the keys to it and the program takes it for the active one.
inline bool hasTheKeys(cXProbe& x, QWidget& window) {
    return x.syncWithWindowManager() && pumpEventsUntil([&] { return window.isActiveWindow(); }) &&
           x.focusWindow() == static_cast<xcb_window_t>(window.winId());
}
