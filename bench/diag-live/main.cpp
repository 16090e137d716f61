// bench-diag-live: the diagnostics window's share of the live tick.
//
// (a) The window thread's time of one live round while the window is shown
// (RefreshLive, ShowInjectionTiming and ShowStatistics on a tree of firmware
// 1220000 with values in every node), averaged over many rounds, against the
// 100 ms tick; the goal is 0.05 or less.
//
// (b) The window shown, a device daemon connected to an emulated controller
// at firmware 1220000 over a pseudo-terminal paced in both directions as a
// real 9600 bit/s line: one round is the read of display and the eight reads
// of diagn2 that the window asks for when it sees display read, from the
// change event to the closing dcElementRead 0 of the diagn2 reads. The wall
// time of the rounds against the wire time of every byte moved (10 bits per
// byte), printed as bench-device-read prints it; the goal is 1.10 or less.
// With about 400 ms of wire time per round the live tick gets about two
// rounds a second, not ten.

#include <QCoreApplication>
#include <QEvent>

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
const auto kByteTime = std::chrono::nanoseconds(static_cast<long long>(kBitsPerByte / kBaud * 1e9));

// Watches the device daemon's reports to the diagnostics window before the
// window handles them.
class cReports : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message != WM_DEV_DAEMON) return false;
            if (m->code == dcInitialReadDone) initialReadDone = true;
            if (m->code == dcElementRead && m->value == lastOfRound) lastSeen = true;
            if (m->code == dcElementRead && m->value == 0 && lastSeen) {
                roundEnd = Clock::now();
                roundDone = true;
            }
        }
        return false;
    }
    std::intptr_t lastOfRound = 0;
    bool initialReadDone = false, lastSeen = false, roundDone = false;
    Clock::time_point roundEnd;
};

// Handles what the window has been sent so far, for a while.
void drain(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool pumpUntil(const bool& done, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return done;
}

std::size_t frameBytes(const std::vector<std::uint8_t>& message) {
    cDataBuf payload(static_cast<unsigned>(message.size()));
    for (std::size_t i = 0; i < message.size(); ++i) payload.at(static_cast<int>(i)) = message[i];
    cDataBuf frame;
    cHdlc::buildFrame(frame, payload);
    return frame.size();
}

// Values in every read-out of the window.
void fillValues(cDevTarvos& t) {
    *t.display.rpm.value() = 850;
    *t.display.petInjTime.value() = 3125;
    *t.display.gasInjTime.value() = 3650;
    *t.display.lambda.value() = 23;
    *t.display.gasPress.value() = 120;
    *t.display.map.value() = 35;
    *t.display.status1.value() = 1;
    *t.display.railTemp.value() = 35;
    *t.display.reducerTemp.value() = 60;
    *t.display.vccVoltage.value() = 50;
    *t.display.ecuTemp.value() = 45;
    *t.display.petInjStatus.value() = 0x55;
    *t.display.gasLevel.value() = 4;
    *t.display.currFuel.value() = 1;
    *t.controller.ecuStartupCnt.value() = 1234;
    *t.controller.ecuUptime.value() = 98765;
    for (int i = 0; i < 8; ++i) {
        t.diagn2.petInjTime.value()[i] = static_cast<unsigned short>(3000 + i);
        t.diagn2.gasInjTime.value()[i] = static_cast<unsigned short>(3600 + i);
        for (int l = 0; l < 5; ++l) t.diagn2.injStack.value()[i][l] = static_cast<unsigned short>(100 * l + i);
    }
    *t.diagn2.cycle.value() = 1000;
    *t.diagn2.minBatteryVoltage.value() = 118;
    *t.diagn2.maxBatteryVoltage.value() = 145;
    *t.diagn2.minEcuTemp.value() = -20;
    *t.diagn2.maxEcuTemp.value() = 85;
}

// (a) The window thread's time per round, in seconds. The values change
// every round (outside the timed part), as the controller's do.
double windowRoundTime(TDiagForm& window, cDevTarvos& live, int rounds) {
    Clock::duration spent{};
    for (int i = 0; i < rounds; ++i) {
        live.lock();
        *live.display.rpm.value() = static_cast<unsigned short>(800 + i % 400);
        *live.display.petInjTime.value() = static_cast<unsigned short>(3000 + i);
        *live.display.gasInjTime.value() = static_cast<unsigned short>(3500 + i);
        *live.display.gasLevel.value() = static_cast<unsigned char>(i % 7);
        *live.display.currFuel.value() = static_cast<unsigned char>(1 + i % 3);
        *live.controller.ecuUptime.value() = static_cast<unsigned>(98765 + i);
        for (int k = 0; k < 8; ++k) {
            live.diagn2.petInjTime.value()[k] = static_cast<unsigned short>(3000 + i + k);
            live.diagn2.gasInjTime.value()[k] = static_cast<unsigned short>(3600 + i + k);
        }
        *live.diagn2.minBatteryVoltage.value() = static_cast<unsigned char>(100 + i % 50);
        live.unlock();
        const auto start = Clock::now();
        window.RefreshLive();
        window.ShowInjectionTiming();
        window.ShowStatistics();
        spent += Clock::now() - start;
    }
    return std::chrono::duration<double>(spent).count() / rounds;
}

const char kUsage[] =
    "usage: bench-diag-live\n"
    "  The diagnostics window's share of the 100 ms live tick (goal 0.05 or less), and its live rounds\n"
    "  over a line paced at 9600 bit/s against their wire time (goal 1.10 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    cVelmora velmora;
    gVelmora = &velmora;
    cDevTarvos live;
    setTreeDefaults(live);
    live.setVersion(1220000);
    fillValues(live);
    gDevice = &live;

    auto* window = new TDiagForm;
    DiagForm = window;
    window->Show();
    QCoreApplication::processEvents();

    // (a)
    windowRoundTime(*window, live, 20);   // warm up
    const int rounds = 500;
    const double perRound = windowRoundTime(*window, live, rounds);
    std::printf("diag-live: window thread per live round (RefreshLive, ShowInjectionTiming, ShowStatistics): "
                "%.3f ms over %d rounds; ratio to the 100 ms tick %.4f (goal 0.05 or less)\n",
                perRound * 1e3, rounds, perRound / 0.1);

    // (b)
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        fillValues(t);
        *t.controller.sciBaudrate.value() = 3;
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

    cReports reports;
    reports.lastOfRound = reinterpret_cast<std::intptr_t>(&live.diagn2.maxEcuTemp);
    window->installEventFilter(&reports);
    gDevDaemon = new cDevDaemon(&live, map, protocol);
    gDevDaemon->addSlot(new cSimpleSignalSlot(window->Handle()));
    gDevDaemon->setMessageId(devDaemonMessageId);
    gDevDaemon->resume();
    if (!pumpUntil(reports.initialReadDone, 120)) {
        std::fprintf(stderr, "the initial read did not finish\n");
        return 1;
    }
    // As the main window does once it has shown the controller.
    gDevDaemon->setWriteThreshold(1);
    gDevDaemon->setReadThreshold(1);
    // The error list the window asked for when it was shown, then quiet.
    window->RequestErrorCodes();
    drain(300);
    emu->waitUntilIdle(2000);
    drain(50);

    const int reads = 5;
    double wall = 0, wire = 0;
    std::size_t transactions = 0, sent = 0, received = 0;
    bool ok = true;
    for (int round = 0; round < reads && ok; ++round) {
        emu->clearRequests();
        reports.lastSeen = reports.roundDone = false;
        const auto start = Clock::now();
        live.lock();
        live.display.setReadRequest(1);
        live.unlockAndNotify();
        ok = pumpUntil(reports.roundDone, 30);
        std::size_t replies = 0;
        for (const auto& r : emu->requests()) {
            if (r.receivedAt > reports.roundEnd) continue;   // a keep-alive after the round
            ++transactions;
            sent += r.frame.size();
            if (r.answered) {
                received += frameBytes(r.reply);
                ++replies;
            }
        }
        // As on a real line: each reply's last byte a byte time later.
        wall += std::chrono::duration<double>(reports.roundEnd - start).count() +
                static_cast<double>(replies) * kBitsPerByte / kBaud;
        emu->waitUntilIdle(2000);
        drain(50);
    }
    wire = static_cast<double>(sent + received) * kBitsPerByte / kBaud;

    gDevDaemon->stop(200, -1);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    emu->stop();
    delete window;
    gDevice = nullptr;
    gVelmora = nullptr;
    if (!ok) {
        std::fprintf(stderr, "a round of reads did not finish\n");
        return 1;
    }
    std::printf("diag-live: %d rounds of display and diagn2 with the window shown: %zu transactions, %zu bytes sent, "
                "%zu received; wall %.3f s, wire %.3f s, %.0f ms of wire a round\n",
                reads, transactions, sent, received, wall, wire, wire / reads * 1e3);
    std::printf("diag-live: ratio %.3f (goal 1.10 or less)\n", wall / wire);
    return 0;
}
