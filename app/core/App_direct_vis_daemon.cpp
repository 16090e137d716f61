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
    int pass = 0;
    for (;;) {
        if (isStopRequested()) return 0;
        pass = (pass + 1) % passesPerTick;
        if (pass != 0) {
            // Wakes at once on a stop request; the next pass returns.
            sleepUnlessStopped(passMs);
            continue;
        }
        tick();
    }
}
