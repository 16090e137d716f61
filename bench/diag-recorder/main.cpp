// bench-diag-recorder: the event recorder's download on a real line's pace.
//
// A device daemon connected to an emulated controller at firmware 1220000
// over a pseudo-terminal paced in both directions as a 9600 bit/s line; the
// controller's recorder is full. The diagnostics window downloads the ten
// banks into a dump file, from the moment the download begins to the dump
// written. The wall time against the wire time of every byte moved meanwhile
// (10 bits per byte), once with the window hidden and once shown (then the
// live tick's reads of display and of diagn2 run alongside, every 100 ms);
// the goal is 1.20 or less each time.

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <filesystem>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_errorlog.h"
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


// One download into `dump`; false when it did not finish.
bool download(TDiagForm& window, cDevTarvos& live, cControllerEmulator& emu, bool shown, const std::string& dump,
              double& wall, double& wire) {
    if (shown) {
        window.Show();
    } else {
        window.Close();
    }
    drain(300);
    emu.waitUntilIdle(2000);
    drain(50);
    emu.clearRequests();
    window.RegConvertCB->setChecked(false);
    window.SaveRegDlg.FileName = QString::fromStdString(dump);
    const auto start = Clock::now();
    window.DownloadStep = 0;
    window.AutoSaveDownload = false;
    window.EventRecorderState = 5;
    auto nextTick = start;
    const auto end = start + std::chrono::seconds(120);
    while (window.EventRecorderState != 0 && Clock::now() < end) {
        if (shown && Clock::now() >= nextTick) {
            // The live daemon's tick.
            live.lock();
            live.display.setReadRequest(1);
            live.unlockAndNotify();
            nextTick += std::chrono::milliseconds(100);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto finish = Clock::now();
    if (window.EventRecorderState != 0) return false;
    std::size_t sent = 0, received = 0, replies = 0;
    for (const auto& r : emu.requests()) {
        if (r.receivedAt > finish) continue;
        sent += r.frame.size();
        if (r.answered) {
            received += frameBytes(r.reply);
            ++replies;
        }
    }
    wall = std::chrono::duration<double>(finish - start).count();
    wire = static_cast<double>(sent + received) * kBitsPerByte / kBaud;
    (void)replies;
    return true;
}

const char kUsage[] =
    "usage: bench-diag-recorder\n"
    "  The event recorder's download over a line paced at 9600 bit/s, the diagnostics window hidden\n"
    "  and shown: the wall time against the wire time (goal 1.20 or less each).\n";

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
    gDevice = &live;
    auto* window = new TDiagForm;
    DiagForm = window;

    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.controller.sciBaudrate.value() = 3;
    });
    emu->attach<cErrorLogRecorder>().fill();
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

    const std::string dump = (std::filesystem::temp_directory_path() /
                              ("bench-diag-recorder-" + std::to_string(::getpid()) + ".dat")).string();
    int result = 0;
    for (bool shown : {false, true}) {
        double wall = 0, wire = 0;
        if (!download(*window, live, *emu, shown, dump, wall, wire)) {
            std::fprintf(stderr, "the download did not finish (window %s)\n", shown ? "shown" : "hidden");
            result = 1;
            break;
        }
        std::printf("diag-recorder: ten banks with the window %s: wall %.3f s, wire %.3f s; ratio %.3f "
                    "(goal 1.20 or less)\n", shown ? "shown" : "hidden", wall, wire, wall / wire);
    }
    std::filesystem::remove(dump);
    gDevDaemon->stop(200, -1);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    emu->stop();
    delete window;
    gDevice = nullptr;
    gVelmora = nullptr;
    return result;
}
