/*
 * Answers from the global daemon pointers, testing each for null before calling through it.
 */
#include "app/core/App_live_gate.h"

#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dd_dev_daemon.h"

bool visDaemonIsLive() { return gVisDaemon && gVisDaemon->isLive(); }

bool deviceIsConnected() { return gDevice && gDevDaemon && gDevDaemon->isReady(); }
