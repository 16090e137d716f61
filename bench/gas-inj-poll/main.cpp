// bench-gas-inj-poll: what the gas-injector window's poll costs the live
// samples.
//
// A device daemon connected to an emulated controller at firmware 1220000
// over a pseudo-terminal paced in both directions as a 9600 bit/s line; a
// live tick every 100 ms marks what the live daemon marks (the display
// branch and four small nodes) and wakes the daemon. The window, created
// as at start-up, polls the two enable masks every 200 ms while in Get
// mode. Counted: completed reads of the display branch (live samples) per
// second, once with the window in Get mode and once in Set mode. The line
// is already full without the poll, so the samples a second are below ten
// either way. Printed: the ratio Get / Set; the goal is 0.8 or more.

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "gui/config/Gui_gas_inj_config.h"
#include "platform/Msw_application.h"
#include "platform/Msw_window_messages.h"
#include "../support/paced_stack.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
const auto kByteTime = std::chrono::nanoseconds(static_cast<long long>(kBitsPerByte / kBaud * 1e9));

// Counts the daemon's reports before the window handles them.
class cReports : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message != WM_DEV_DAEMON) return false;
            if (m->code == dcInitialReadDone) initialReadDone = true;
            if (m->code == dcElementRead && m->value == display) ++samples;
            if (m->code == dcElementRead && (m->value == maskOnGas || m->value == maskOnPet)) ++maskReads;
        }
        return false;
    }
    std::intptr_t display = 0, maskOnGas = 0, maskOnPet = 0;
    bool initialReadDone = false;
    long samples = 0, maskReads = 0;
};

bool pumpUntil(const bool& done, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return done;
}

// Live ticks every 100 ms for a while, the window's timer running beside them.
void runLive(cDevTarvos& live, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto nextTick = Clock::now();
    while (Clock::now() < end) {
        if (Clock::now() >= nextTick) {
            live.lock();
            cDirectVisDaemon::markLiveNodes(live);
            live.unlockAndNotify();
            nextTick += std::chrono::milliseconds(100);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

const char kUsage[] =
    "usage: bench-gas-inj-poll [SECONDS]\n"
    "  The live samples a second over a line paced at 9600 bit/s while the gas-injector window polls\n"
    "  its masks (Get mode) against while it does not (Set mode), SECONDS each (default 10): the\n"
    "  ratio Get / Set (goal 0.8 or more).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    TApplication app(argc, argv);
    cVelmora velmora;
    gVelmora = &velmora;
    cDevTarvos live;
    setTreeDefaults(live);
    gDevice = &live;

    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.controller.sciBaudrate.value() = 3;
        *t.config.injector.enableMaskOnGas.value() = 0x0F;
    });
    emu->setPacedAt9600(true);
    if (emu->start() != errOk) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    const auto [map, protocol] = bench::openPacedStack(live, emu->portName());
    if (!protocol) {
        std::fprintf(stderr, "cannot open %s\n", emu->portName().c_str());
        return 1;
    }

    auto* window = new TGasInjConfigForm;
    GasInjConfigForm = window;
    cReports reports;
    reports.display = reinterpret_cast<std::intptr_t>(&live.display);
    reports.maskOnGas = reinterpret_cast<std::intptr_t>(&live.config.injector.enableMaskOnGas);
    reports.maskOnPet = reinterpret_cast<std::intptr_t>(&live.config.injector.enableMaskOnPet);
    window->installEventFilter(&reports);
    gDevDaemon = new cDevDaemon(&live, map, protocol);
    gDevDaemon->addSlot(new cSimpleSignalSlot(window->Handle()));
    gDevDaemon->setMessageId(devDaemonMessageId);
    gDevDaemon->resume();
    if (!pumpUntil(reports.initialReadDone, 120)) {
        std::fprintf(stderr, "the initial read did not finish\n");
        return 1;
    }
    gDevDaemon->setWriteThreshold(1);
    gDevDaemon->setReadThreshold(1);

    double rate[2] = {0, 0};
    long maskReads[2] = {0, 0};
    for (int mode : {0, 1}) {
        window->GetSetCB->setCurrentIndex(mode);
        runLive(live, 1.0);   // settle into the mode
        reports.samples = reports.maskReads = 0;
        runLive(live, seconds);
        rate[mode] = static_cast<double>(reports.samples) / seconds;
        maskReads[mode] = reports.maskReads;
    }

    gDevDaemon->stop(200, -1);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    emu->stop();
    delete window;
    GasInjConfigForm = nullptr;
    gDevice = nullptr;
    gVelmora = nullptr;

    std::printf("gas-inj-poll: live samples per second at 9600 bit/s: %.2f with the window in Get mode (%ld mask "
                "reads), %.2f in Set mode (%ld mask reads), over %.0f s each\n",
                rate[0], maskReads[0], rate[1], maskReads[1], seconds);
    const double ratio = rate[1] > 0 ? rate[0] / rate[1] : 0;
    std::printf("gas-inj-poll: ratio Get / Set %.3f (goal 0.8 or more) %s\n", ratio, ratio >= 0.8 ? "ok" : "MISSED");
    return 0;
}
