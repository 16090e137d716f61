#include "app/core/App_live_gate.h"

#include "device/Dd_dev_daemon.h"

// Until the visualisation daemons are in, the live daemon's answer: a device
// daemon exists and has finished its initial read.
bool visDaemonIsLive() { return gDevDaemon && gDevDaemon->isReady(); }
