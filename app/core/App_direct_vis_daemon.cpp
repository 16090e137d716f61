#include "app/core/App_direct_vis_daemon.h"

#include <atomic>

#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"

namespace {

std::atomic<int> tickLengthMs{cDirectVisDaemon::defaultTickMs};

}  // namespace

cDirectVisDaemon::~cDirectVisDaemon() { finish(); }

void cDirectVisDaemon::setTickMs(int ms) { tickLengthMs = ms > 0 ? ms : defaultTickMs; }

int cDirectVisDaemon::tickMs() { return tickLengthMs; }

bool cDirectVisDaemon::isLive() { return gDevDaemon && gDevDaemon->isReady(); }

void cDirectVisDaemon::markLiveNodes(cDevTarvos& tree) {
    tree.display.setReadRequest(livePriority);
    tree.config.gasLevelSensor.rawGasLevel.setReadRequest(livePriority);
    tree.config.gasLevelSensor.litersCntr.setReadRequest(livePriority);
    tree.calib.advanced.counter1.setReadRequest(livePriority);
    tree.calib.advanced.counter2.setReadRequest(livePriority);
}

void cDirectVisDaemon::tick() {
    if (cDevTarvos* tree = gDevice; tree && tree->lock() == errOk) {
        markLiveNodes(*tree);
        tree->unlockAndNotify();
    }
    notify(dcLiveData, 0);
}

int cDirectVisDaemon::work() {
    // The nine sleeps between two ticks are one wait: it ends at once on a
    // stop request, so the passes need not wake the thread in between.
    for (;;) {
        const int pauseMs = tickMs() * (passesPerTick - 1) / passesPerTick;
        if (sleepUnlessStopped(pauseMs)) return 0;
        tick();
    }
}
