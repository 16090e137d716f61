#include "app/core/App_shutdown_flush.h"

#include <atomic>

#include "device/Dd_dev_daemon.h"
#include "framework/Bs_result.h"

namespace {

std::atomic<int> testFlushMs{0};

}  // namespace

int shutdownFlushBoundMs() {
    const int test = testFlushMs.load();
    return test > 0 ? test : shutdownFlushMs;
}

void setShutdownFlushForTests(int ms) { testFlushMs.store(ms); }

bool shutdownFlushCanWrite() { return gDevDaemon && gDevDaemon->isReady(); }

bool flushPendingWrites(int timeoutMs) {
    if (!shutdownFlushCanWrite()) return false;
    // The daemon serves a controller it has read; the main window lowers the
    // write threshold only once it has shown it, and the end may come first:
    // what waits goes out now all the same.
    gDevDaemon->setWriteThreshold(1);
    return gDevDaemon->flushWrites(timeoutMs) == errOk;
}

bool flushPendingWrites() { return flushPendingWrites(shutdownFlushBoundMs()); }
