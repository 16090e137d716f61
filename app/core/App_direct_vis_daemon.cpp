#include "app/core/App_direct_vis_daemon.h"

#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"

cDirectVisDaemon::~cDirectVisDaemon() { finish(); }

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
    constexpr int pauseMs = (passesPerTick - 1) * passMs;
    for (;;) {
        if (sleepUnlessStopped(pauseMs)) return 0;
        tick();
    }
}
