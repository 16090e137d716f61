// bench-diag-writes: the line time of the diagnostics window's own writes.
//
// The window shown at firmware 1220000 with a rail section test chosen (the
// engine standing), a device daemon connected to an emulated controller over
// a pseudo-terminal paced in both directions as a real 9600 bit/s line. For
// some seconds the window's timers run: the masks every 300 ms, the test
// every 500 ms, the capture every second. The wire time of those writes
// (request and reply frames, 10 bits a byte) against the wall time; the goal
// is 0.20 or less. Then the window is closed and the same is measured again;
// the goal is 0.

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_application.h"
#include "platform/Msw_window_messages.h"
#include "../support/paced_stack.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
constexpr std::uint8_t kWriteRequest = 0x10;
const auto kByteTime = std::chrono::nanoseconds(static_cast<long long>(kBitsPerByte / kBaud * 1e9));

class cReports : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON && m->code == dcInitialReadDone) initialReadDone = true;
        }
        return false;
    }
    bool initialReadDone = false;
};

bool pumpUntil(const bool& done, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done;
}

void run(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The wire time of the writes the controller received, in seconds.
double writeWireTime(const cControllerEmulator& emu, std::size_t& writes) {
    std::size_t bytes = 0;
    writes = 0;
    for (const auto& r : emu.requests()) {
        if (r.payload.empty() || r.payload[0] != kWriteRequest) continue;
        ++writes;
        bytes += r.frame.size() + r.sent.size();
    }
    return static_cast<double>(bytes) * kBitsPerByte / kBaud;
}

const char kUsage[] =
    "usage: bench-diag-writes\n"
    "  The diagnostics window's own writes over a line paced at 9600 bit/s: their wire time against\n"
    "  the wall time with the window shown (goal 0.20 or less), then closed (goal 0).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    cVelmora velmora;
    gVelmora = &velmora;
    cDevTarvos live;
    setTreeDefaults(live);
    gDevice = &live;

    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.controller.sciBaudrate.value() = 3;
        *t.display.rpm.value() = 0;
        *t.display.currFuel.value() = 2;
        *t.diagn.tests.value() = 255;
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

    auto* window = new TDiagForm;
    DiagForm = window;
    cReports reports;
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
    run(200);

    window->Show();
    window->ReadEngineState();
    window->Lpg3Btn->click();
    run(1000);   // the error list the window asks for when shown, and the first ticks
    emu->waitUntilIdle(2000);

    const int seconds = 6;
    std::size_t writes = 0;
    emu->clearRequests();
    auto start = Clock::now();
    run(seconds * 1000);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double wire = writeWireTime(*emu, writes);
    std::printf("diag-writes: shown, test chosen: %zu writes in %.2f s, wire %.3f s; ratio %.3f (goal 0.20 or less)\n",
                writes, wall, wire, wire / wall);

    window->Close();
    run(1000);   // the default masks and the end of the test go out once
    emu->waitUntilIdle(2000);
    emu->clearRequests();
    start = Clock::now();
    run(seconds * 1000);
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    wire = writeWireTime(*emu, writes);
    std::printf("diag-writes: closed: %zu writes in %.2f s, wire %.3f s; ratio %.3f (goal 0)\n", writes, wall, wire,
                wire / wall);

    gDevDaemon->stop(200, -1);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    emu->stop();
    delete window;
    DiagForm = nullptr;
    gDevice = nullptr;
    gVelmora = nullptr;
    return 0;
}
