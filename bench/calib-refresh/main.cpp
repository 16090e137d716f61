// bench-calib-refresh: the calibration window, shown offscreen on the live
// tree with its offline defaults, refreshes its live strip as on every live
// tick: a copy of the whole tree under its lock, the strip's values, the map
// marker, the chart highlight and the lamps, then the pending repaints. The
// operating point moves every tick, so the marker and the highlighted chart
// point move too. It prints the mean time of one refresh as a ratio of the
// 100 ms tick; the goal is well below 0.05.

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_application.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTicks = 2000;
constexpr double kTickSeconds = 0.100;

// A live daemon that never runs: the window only asks whether data are live.
class cAlwaysLive : public cVisDaemon {
public:
    ~cAlwaysLive() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

class cBenchCalibForm : public TCalibForm {
public:
    void tick() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
};

const char kUsage[] =
    "usage: bench-calib-refresh\n"
    "  The calibration window, offscreen, refreshing its live strip as on every live tick: the mean\n"
    "  time of one refresh as a ratio of the 100 ms tick (goal well below 0.05).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    cDevTarvos live;
    setTreeDefaults(live);
    cVelmora velmora;
    cAlwaysLive vis;
    gDevice = &live;
    gVelmora = &velmora;
    gVisDaemon = &vis;

    double seconds = 0;
    {
        cBenchCalibForm form;
        form.Show();
        QCoreApplication::processEvents();
        for (int i = 0; i < kTicks; ++i) {
            live.lock();
            *live.display.rpm.value() = static_cast<unsigned short>(800 + (i % 60) * 100);
            *live.display.petInjTime.value() = static_cast<unsigned short>(1500 + (i % 15) * 1000);
            *live.display.currFuel.value() = static_cast<unsigned char>(1 + (i / 50) % 3);
            live.unlock();
            const auto t0 = Clock::now();
            form.tick();
            QCoreApplication::processEvents();
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    gDevice = nullptr;
    gVelmora = nullptr;
    gVisDaemon = nullptr;

    const double perTick = seconds / kTicks;
    std::printf("calibration window refresh: %.3f ms per tick, ratio to the 100 ms tick %.4f (goal well below 0.05)\n",
                perTick * 1e3, perTick / kTickSeconds);
    return 0;
}
