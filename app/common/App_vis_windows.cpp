/*
 * Turns the shell's window list into the handles the visualisation daemons report to. The list is
 * fetched anew for each call, so windows created later appear only in later results.
 */
#include "app/common/App_vis_windows.h"

#include <algorithm>

#include "app/common/App_shell_hooks_registry.h"
#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_vis_daemon.h"
#include "platform/Msw_form.h"

namespace {

// The replay daemon's windows: the first eight of the live daemon's.
constexpr std::size_t replayWindowCount = 8;

std::vector<TForm*> visDaemonWindows() { return shellHooksFor("visDaemonWindows").visDaemonWindows(); }

std::vector<WindowHandle> handlesOf(const std::vector<TForm*>& windows) {
    std::vector<WindowHandle> handles;
    for (TForm* w : windows) {
        if (w) handles.push_back(w->Handle());
    }
    return handles;
}

}  // namespace

std::vector<WindowHandle> liveVisDaemonWindows() { return handlesOf(visDaemonWindows()); }

std::vector<WindowHandle> replayVisDaemonWindows() {
    std::vector<TForm*> windows = visDaemonWindows();
    // Cut before the null entries are dropped, so positions count: if the third window is missing,
    // the replay daemon gets seven handles, not the ninth window as a substitute.
    windows.resize(std::min(windows.size(), replayWindowCount));
    return handlesOf(windows);
}

void startLiveVisDaemon() { startVisDaemon(new cDirectVisDaemon, liveVisDaemonWindows()); }
