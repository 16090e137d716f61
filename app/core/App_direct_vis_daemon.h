#pragma once

#include "app/core/App_vis_daemon.h"

class cDevTarvos;

// The live tick: about every 100 ms it marks the live values of the live
// tree (gDevice) for reading with priority 1, releases the tree with
// unlockAndNotify so that the device daemon reads them at once, and reports
// dcLiveData. It ticks whether a controller is connected or not; the data
// are live while the device daemon has finished its initial read.
//
// Owner: construct (suspended, normal priority), startVisDaemon with the
// windows (or addSlot per window, setMessageId(visDaemonMessageId), resume);
// later stopVisDaemon. A stop is honoured at once.
class cDirectVisDaemon : public cVisDaemon {
public:
    cDirectVisDaemon() = default;
    ~cDirectVisDaemon() override;

    // True exactly while gDevDaemon exists and answers isReady.
    bool isLive() override;
    // The tick loop; 0 when asked to stop.
    int work() override;

    // Ten passes make a tick; the nine that do not tick sleep this long
    // (together, as one wait).
    static constexpr int passMs = 10;
    static constexpr int passesPerTick = 10;
    static constexpr int defaultTickMs = passMs * passesPerTick;

    // The length of a tick for every live daemon of the process, read at
    // each tick; 0 or less brings back the default. Only tests that run a
    // whole calibration over the line shorten it.
    static void setTickMs(int ms);
    static int tickMs();
    // Read priority of the marks: the lowest that counts as a request.
    static constexpr int livePriority = 1;

    // One tick's marks on a tree whose lock the caller holds.
    static void markLiveNodes(cDevTarvos& tree);

private:
    void tick();
};
