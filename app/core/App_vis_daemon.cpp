/*
 * Hands the one visualisation daemon over from start to deletion; whatever startVisDaemon
 * receives, stopVisDaemon later deletes.
 */
#include "app/core/App_vis_daemon.h"

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"

cVisDaemon* gVisDaemon = nullptr;

cVisDaemon::~cVisDaemon() { finish(); }

void startVisDaemon(cVisDaemon* daemon, const std::vector<WindowHandle>& windows) {
    // The daemon already held, such as the suspended one from cTarvosApp::init, must survive this
    // call.
    if (gVisDaemon != daemon) stopVisDaemon();
    gVisDaemon = daemon;
    if (!daemon) return;
    for (WindowHandle window : windows) daemon->addSlot(new cSimpleSignalSlot(window));
    // Set before resume, so the running daemon finds it in place.
    daemon->setMessageId(visDaemonMessageId);
    daemon->resume();
}

void stopVisDaemon() {
    if (!gVisDaemon) return;
    gVisDaemon->stop(visDaemonStopGraceMs, threadAbortedExitCode);
    delete gVisDaemon;
    gVisDaemon = nullptr;
}
