#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>

#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_tick.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_window_messages.h"

// A calibration's clock for whole runs: 100 ms per display report the
// calibration's window receives, as at the program's own pace, while the
// live tick comes every few milliseconds. The run's phases and settle times
// then count reports, not wall time, however loaded the machine.
class cDisplayReportClock : public QObject {
public:
    cDisplayReportClock(QObject* window, std::uint32_t start) : window_(window), now(start) {
        window->installEventFilter(this);
    }
    ~cDisplayReportClock() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON && m->code == dcElementRead && gDevice &&
                m->value == reinterpret_cast<std::intptr_t>(&gDevice->display) &&
                !cWindowMessageTarget::isStale(*m)) {
                now += 100;
                ++reports;
            }
        }
        return false;
    }

private:
    QPointer<QObject> window_;

public:
    std::uint32_t now;
    long reports = 0;

private:
    cScopedTickSource source_{[this] { return now; }};
};
