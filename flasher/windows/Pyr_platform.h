#pragma once

#include <QString>

// What Pyrelle makes of the platform plugin it runs on.
namespace pyrelle {

// Whether the plugin shows the windows to a user: not the headless ones
// (offscreen, minimal), on which nobody sees a window, clicks it or hears it.
bool platformShowsWindows(const QString& platformName);

// Scripts read Pyrelle's standard error output for its status line. A
// headless plugin writes a line there for every window request it cannot
// carry out ("This plugin does not support raise()"), which says nothing
// about the run: from now on those lines are left out, and every other
// message goes on to the handler that was there before.
void leaveOutPlatformNotices();

}  // namespace pyrelle
