// bench-debug-refresh: the debug window, shown offscreen on the live tree,
// refreshes its read labels as on every live tick: a copy of the whole tree
// under its lock, the 24 conversions and caption updates, then the pending
// repaints. The channels change every tick, so every caption changes. It
// prints the mean time of one refresh and the mean time the tree's lock was
// held, each as a ratio of the 100 ms tick; the goal is at most 0.02.

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/debug/Gui_debug.h"
#include "platform/Msw_application.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kTicks = 3000;
constexpr double kTickSeconds = 0.100;

// A live daemon that never runs: the window only asks whether data are live.
class cAlwaysLive : public cVisDaemon {
public:
    ~cAlwaysLive() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

class cBenchDebugForm : public TDebugForm {
public:
    void tick() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
};

void vary(cDevTarvos& live, unsigned i) {
    live.lock();
    for (int k = 0; k < 4; ++k) {
        live.debug.rdByte.value()[k] = static_cast<unsigned char>(i + k);
        live.debug.rdInt.value()[k] = static_cast<unsigned short>(i * 37u - static_cast<unsigned>(k));
    }
    for (int k = 0; k < 3; ++k) live.debug.rdLong.value()[k] = i * 1000003u - static_cast<unsigned>(k);
    *live.algorithm.kGlobal.value() = static_cast<unsigned short>(i);
    *live.algorithm.k8.value() = 0u - i;
    live.unlock();
}

const char kUsage[] =
    "usage: bench-debug-refresh\n"
    "  The debug window, offscreen, refreshing its read labels as on every live tick: the mean time of\n"
    "  one refresh and of the tree lock's hold, as ratios of the 100 ms tick (goal at most 0.02).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    cDevTarvos live;
    live.setVersion(1220000);
    cAlwaysLive vis;
    gDevice = &live;
    gVisDaemon = &vis;

    double seconds = 0;
    {
        cBenchDebugForm form;
        form.Show();
        QCoreApplication::processEvents();
        for (unsigned i = 0; i < kTicks; ++i) {
            vary(live, i);
            const auto t0 = Clock::now();
            form.tick();
            QCoreApplication::processEvents();
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        form.Close();
    }

    // The lock is held only for the copy: the copy alone, timed.
    double copySeconds = 0;
    {
        cDevTarvos copy;
        for (unsigned i = 0; i < kTicks; ++i) {
            const auto t0 = Clock::now();
            snapshotLiveTree(copy);
            copySeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    gDevice = nullptr;
    gVisDaemon = nullptr;

    const double perTick = seconds / kTicks;
    const double perCopy = copySeconds / kTicks;
    std::printf("debug window refresh: %.3f ms per tick, ratio to the 100 ms tick %.4f (goal at most 0.02)\n",
                perTick * 1e3, perTick / kTickSeconds);
    std::printf("tree lock held for the copy: %.3f ms, ratio %.4f\n", perCopy * 1e3, perCopy / kTickSeconds);
    return 0;
}
