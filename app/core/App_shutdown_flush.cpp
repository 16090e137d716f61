#include "app/core/App_shutdown_flush.h"

#include "device/Dd_dev_daemon.h"
#include "framework/Bs_result.h"

bool shutdownFlushCanWrite() { return gDevDaemon && gDevDaemon->isReady(); }

bool flushPendingWrites(int timeoutMs) {
    if (!shutdownFlushCanWrite()) return false;
    return gDevDaemon->flushWrites(timeoutMs) == errOk;
}
