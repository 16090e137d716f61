#pragma once

// A shorter live tick (cDirectVisDaemon::setTickMs) for the life of the
// object, so that a test's whole calibration over the line runs in seconds;
// the default comes back even when the test fails half-way.

#include "app/core/App_direct_vis_daemon.h"

class cScopedLiveTick {
public:
    explicit cScopedLiveTick(int ms) { cDirectVisDaemon::setTickMs(ms); }
    ~cScopedLiveTick() { cDirectVisDaemon::setTickMs(0); }
    cScopedLiveTick(const cScopedLiveTick&) = delete;
    cScopedLiveTick& operator=(const cScopedLiveTick&) = delete;
};
