#include "app/core/App_live_gate.h"

#include "app/core/App_vis_daemon.h"

bool visDaemonIsLive() { return gVisDaemon && gVisDaemon->isLive(); }
