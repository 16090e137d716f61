// The first-generation idle calibration measuring on the PC side, on a
// synthetic idling engine whose controller switches fuel at once:
// - mean cost of one tick (the display read's request, the calib.autoCalib
//   read's tick with its two tree copies) as a share of the 100 ms live
//   tick. Goal: 0.005 or less;
// - heap memory in use after 36,000 ticks (an hour at 10 Hz) over that
//   after 1,000. Goal: 1.01 or less.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/core/App_globals.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/Calib_idle_view.h"
#include "device/Dev_tarvos.h"
#include "obd/Obd_petrol_ecu.h"
#include "../support/quiet_idle_view.h"
#include "platform/base/Msw_program_usage.h"

namespace {

// Bytes the heap hands out at the moment: what the calibration keeps.
double heapInUse() { return static_cast<double>(mallinfo2().uordblks); }

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

const char kUsage[] =
    "usage: bench-idle-calib-step\n"
    "  The first-generation idle calibration on a synthetic engine: one tick's cost as a share of the\n"
    "  100 ms live tick (goal 0.005 or less), and the heap after an hour of ticks over that after\n"
    "  1,000 (goal 1.01 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    constexpr int ticks = 36000;
    constexpr int timed = 3000;
    constexpr double tickMs = 100.0;
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 10950;
    *tree.display.currFuel.value() = 3;
    *tree.display.reducerTemp.value() = 60;
    *tree.display.gasPress.value() = 120;
    *tree.config.engine.pdMax.value() = 500;
    *tree.config.engine.pgNom.value() = 1200;
    cPetEcu ecu;
    ecu.setConnected(true);
    ecu.setHasShortTrim(true);
    ecu.setHasLongTrim(true);
    gDevice = &tree;
    gPetEcu = &ecu;
    bench::cQuietView view;
    cObsoleteIdleCalib calib(&view);
    calib.start();

    double totalMs = 0;
    long afterThousand = 0;
    double heapAfterThousand = 0;
    for (int i = 1; i <= ticks; ++i) {
        const bool gas = calib.wantedFuel == idleFuelGas;
        *tree.display.currFuel.value() = static_cast<unsigned char>(calib.wantedFuel);
        *tree.display.rpm.value() = i % 2 ? 790 : 810;
        *tree.display.petInjTime.value() = gas ? 2600 : 2500;
        *tree.display.gasInjTime.value() = gas ? 3000 : 2750;
        const auto t0 = std::chrono::steady_clock::now();
        calib.onTreeChange(&tree.display);
        calib.onTreeChange(&tree.calib.autoCalib);
        const auto t1 = std::chrono::steady_clock::now();
        if (i <= timed) totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        tree.setReadRequest(0);
        if (i == 1000) {
            afterThousand = residentKb();
            heapAfterThousand = heapInUse();
        }
    }
    const long afterHour = residentKb();
    const double heapAfterHour = heapInUse();
    gDevice = nullptr;
    gPetEcu = nullptr;
    std::printf("idle calibration PC tick / live tick: %.5f (goal <= 0.005)\n", totalMs / timed / tickMs);
    std::printf("heap in use after 36000 ticks / after 1000: %.4f (goal <= 1.01)\n",
                heapAfterThousand > 0 ? heapAfterHour / heapAfterThousand : 0.0);
    // Resident pages move by a few per cent with the allocator's page use
    // in a process this small; shown for information.
    std::printf("resident memory after 36000 ticks / after 1000: %.4f\n",
                afterThousand > 0 ? double(afterHour) / afterThousand : 0.0);
    std::printf("k written: %u\n", unsigned(*tree.calib.autoCalib.k.value()));
    return 0;
}
