// bench-config-window: two ratios of one run, offscreen.
//  1. One live refresh of the shown configuration window (tree snapshot,
//     rpm preview, raw level, LEDs, filter caption) over the 100 ms live
//     tick: goal 0.05 or less.
//  2. One load of the whole window from the live tree (snapshot, lists,
//     selections, visibility) over the tick: goal 0.5 or less.
// Each prints its median against the goal, and its worst, which a loaded
// machine's scheduling can stretch.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_application.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickMs = 100.0;

// The window with its live refresh reachable.
class BenchConfigForm : public TConfigForm {
public:
    using TConfigForm::RefreshLive;
};

struct sTimes {
    double median = 0;
    double worst = 0;
};

sTimes measure(int runs, const std::function<void(int)>& pass) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        pass(i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void report(const char* what, const sTimes& t, double goal) {
    const double ratio = t.median / kTickMs;
    std::printf("%s / 100 ms tick: %.4f (goal <= %.2f) %s; worst %.4f\n", what, ratio, goal,
                ratio <= goal ? "ok" : "MISSED", t.worst / kTickMs);
}

const char kUsage[] =
    "usage: bench-config-window\n"
    "  The configuration window, offscreen: one live refresh (goal 0.05 or less) and one load of the\n"
    "  whole window (goal 0.5 or less) against the 100 ms live tick, each median and worst.\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);

    cDevTarvos live;
    setTreeDefaults(live);
    *live.controller.softwareVer.value() = 1220000;
    *live.controller.id.value() = 0x88;
    *live.display.currFuel.value() = 1;
    cVelmora velmora;
    velmora.update(1220000, 0x88, 0x08, 7);
    gDevice = &live;
    gVelmora = &velmora;

    int result = 0;
    {
        BenchConfigForm form;
        form.Show();
        QCoreApplication::processEvents();

        const sTimes refresh = measure(500, [&](int i) {
            live.lock();
            *live.display.rpm.value() = static_cast<unsigned short>(800 + i);
            *live.display.gasLevel.value() = static_cast<unsigned char>(i % 7);
            live.unlock();
            form.RefreshLive();
        });
        const sTimes load = measure(100, [&](int i) {
            live.lock();
            *live.config.injector.type.value() = static_cast<unsigned char>(i % 8);
            *live.config.engine.cylCount.value() = static_cast<unsigned char>(1 + i % 8);
            live.unlock();
            form.LoadFromDevice();
        });
        report("live refresh", refresh, 0.05);
        report("load        ", load, 0.5);
        if (refresh.median / kTickMs > 0.05 || load.median / kTickMs > 0.5) result = 1;
        form.Close();
    }
    gDevice = nullptr;
    gVelmora = nullptr;
    return result;
}
