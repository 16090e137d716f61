#pragma once

#include <vector>

#include "framework/Ipc_window_handle.h"
#include "framework/Mt_daemon.h"

// What the windows see of the daemon that paces their live display: the live
// tick (cDirectVisDaemon) or the replay of a recording (cSimVisDaemon). Both
// report on WM_VIS_DAEMON; dcLiveData says new values are in the live tree,
// and a window refreshes from the tree only while isLive() answers true.
class cVisDaemon : public cDaemon {
public:
    cVisDaemon() = default;
    ~cVisDaemon() override;

    int work() override = 0;
    // Window thread only.
    virtual bool isLive() = 0;
};

// The one visualisation daemon: the live daemon from start-up to shutdown,
// the replay daemon while a recording plays. Changed on the window thread only.
extern cVisDaemon* gVisDaemon;

// The owner's calling order, in one place. startVisDaemon stores the daemon
// in gVisDaemon, gives it one slot per window in the order given, message id
// WM_VIS_DAEMON and resumes it (a different daemon still held there is
// stopped and deleted first). stopVisDaemon stops gVisDaemon with 200 ms of
// grace, deletes it and clears the pointer; nothing when it is empty.
void startVisDaemon(cVisDaemon* daemon, const std::vector<WindowHandle>& windows);
void stopVisDaemon();

// The grace every owner gives a daemon it stops.
constexpr int visDaemonStopGraceMs = 200;
