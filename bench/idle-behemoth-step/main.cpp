// The current-generation idle calibration on a synthetic idling engine whose
// controller follows the wanted fuel at once and whose gas closed loop
// answers k (so the search runs, converges and starts over with each run):
// - mean cost of one tick (tree copy, sample, step, bar paint) as a share of
//   the 100 ms live tick. Goal: 0.005 or less;
// - heap memory in use after 36,000 ticks (an hour at 10 Hz) over that after
//   1,000. Goal: 1.01 or less.
//
// The heap is measured with the C library's per-thread cache of freed small
// blocks turned off (the benchmark starts itself again with that tunable):
// mallinfo2 counts the blocks in that cache as in use, and the cache fills
// over the first runs (up to seven blocks of each size) by as much as 3 % of
// this small heap, which says nothing about the calibration's allocations.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>

#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_idle_view.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_tick.h"
#include "obd/Obd_petrol_ecu.h"
#include "../support/quiet_idle_view.h"
#include "platform/base/Msw_program_usage.h"

namespace {

double heapInUse() { return static_cast<double>(mallinfo2().uordblks); }

constexpr const char* noThreadCache = "glibc.malloc.tcache_count=0";

// Starts the benchmark again with the thread cache off, once; returns only
// when that is done already or cannot be done.
void restartWithoutThreadCache(char** argv) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "tcache_count")) return;
    const std::string value = tunables && *tunables ? std::string(tunables) + ":" + noThreadCache : noThreadCache;
    ::setenv("GLIBC_TUNABLES", value.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "cannot restart without the thread cache: the heap ratio counts cached blocks\n");
}

const char kUsage[] =
    "usage: bench-idle-behemoth-step\n"
    "  The current-generation idle calibration on a synthetic engine: one tick's cost as a share of\n"
    "  the 100 ms live tick (goal 0.005 or less), and the heap after an hour of ticks over that after\n"
    "  1,000 (goal 1.01 or less). It starts itself again with the C library's thread cache off.\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    restartWithoutThreadCache(argv);
    constexpr int ticks = 36000;
    constexpr int timed = 3000;
    constexpr double tickMs = 100.0;
    std::uint32_t now = 1000;
    cScopedTickSource clock([&] { return now; });
    cDevTarvos tree;
    tree.setVersion(1220000);
    *tree.controller.softwareVer.value() = 1220000;
    *tree.controller.hardwareVer.value() = 3;
    *tree.config.engine.cylCount.value() = 4;
    *tree.config.engine.sensorEmulation.value() = 8;   // no idle prompt: runs follow one another
    *tree.calib.autoCalib.k.value() = 1000;
    *tree.display.reducerTemp.value() = 60;
    *tree.display.gasPress.value() = 86;
    *tree.display.rpm.value() = 800;
    cPetEcu ecu;
    bench::cQuietView view;
    sBehemothIdleInputs in;
    in.tree = &tree;
    in.petEcu = &ecu;
    auto calib = std::make_unique<cBehemothIdleCalib>(&view, in);
    calib->start();

    double totalMs = 0;
    double heapAfterThousand = 0;
    int runs = 1;
    for (int i = 1; i <= ticks; ++i) {
        if (calib->isDone()) {
            calib = std::make_unique<cBehemothIdleCalib>(&view, in);
            *tree.calib.autoCalib.k.value() = 1000;
            calib->start();
            ++runs;
        }
        const int fuel = calib->wanted();
        *tree.display.currFuel.value() = static_cast<unsigned char>(fuel);
        const double k = *tree.calib.autoCalib.k.value() / 1000.0;
        *tree.display.petInjTime.value() = static_cast<unsigned short>(fuel == 2 ? std::lround(3000 * 1.1 / k) : 3000);
        const auto t0 = std::chrono::steady_clock::now();
        calib->onTreeChange(&tree.display);
        const auto t1 = std::chrono::steady_clock::now();
        if (i <= timed) totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        tree.setWriteRequest(0);
        now += 100;
        if (i == 1000) heapAfterThousand = heapInUse();
    }
    const double heapAfterHour = heapInUse();
    std::printf("current-generation idle tick / live tick: %.5f (goal <= 0.005)\n", totalMs / timed / tickMs);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool cacheOff = tunables && std::strstr(tunables, noThreadCache);
    std::printf("heap in use after 36000 ticks / after 1000: %.4f (goal <= 1.01; thread cache %s)\n",
                heapAfterThousand > 0 ? heapAfterHour / heapAfterThousand : 0.0, cacheOff ? "off" : "on");
    std::printf("runs: %d, k: %u\n", runs, unsigned(*tree.calib.autoCalib.k.value()));
    return 0;
}
