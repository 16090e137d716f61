#pragma once

#include <QString>

#include <functional>

// What a later start of Karsolin says before it ends, so that it does not
// look like a crash: one Karsolin runs per user, and a second start only
// signals the first (which brings its window to the front) and goes.

// The reason, in the user's language; whether the first instance took the
// signal decides what the user is told to expect.
QString laterInstanceText(bool firstWoken);

// Writes the reason on standard error, then shows it in a message box where
// a window reaches a person: an application object exists already, or
// beforeFirstWindow creates one and the environment names a display
// (windowsReachAPerson). Desktops that keep a program in the background
// from taking the focus may leave the first window where it is, so the box
// is the one sign a start from a menu gives. While a cShutdownSignals object
// catches them, SIGTERM, SIGHUP and SIGINT close the box as a click does, so
// the process ends as it would then.
void tellWhyLaterInstanceEnds(bool firstWoken, const std::function<void()>& beforeFirstWindow);
