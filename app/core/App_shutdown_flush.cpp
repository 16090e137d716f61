#include "app/core/App_shutdown_flush.h"

#include "device/Dd_dev_daemon.h"
#include "framework/Bs_result.h"

bool flushPendingWrites(int timeoutMs) {
    if (!gDevDaemon || !gDevDaemon->isReady()) return false;
    return gDevDaemon->flushWrites(timeoutMs) == errOk;
}
