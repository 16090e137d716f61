// bench-display-refresh: the visualisation window shown on an offscreen
// screen, with a live tree whose display values change on every tick.
//
// - One shown pass (the daemon's report dispatched, snapshot, scaling,
//   widget updates and the repaint they cause) against the 100 ms live tick;
//   goal 0.1 or less.
// - The tree lock held while the snapshot is assigned against the line time
//   of one single-byte read transaction at 9600 bit/s; goal 0.01 or less.
// - An hour of ticks (36,000 passes): the lambda series still holds 150
//   points and resident memory has grown by under 1%.

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "app/core/App_vis_daemon.h"
#include "comm/Cm_data_buf.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora.h"
#include "controller_emulator_tarvos.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "gui/display/Gui_display.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/Msw_application.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double tickSeconds = 0.100;
constexpr double bitsPerByte = 10.0;
constexpr double baud = 9600.0;
constexpr int timedPasses = 2000;
constexpr int hourOfTicks = 36000;
constexpr int lockSamples = 20000;

// The live daemon as the window sees it: always live; its thread never runs.
class cAlwaysLive : public cVisDaemon {
public:
    ~cAlwaysLive() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long residentPages() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident;
}

std::size_t frameBytes(const std::vector<std::uint8_t>& message) {
    cDataBuf payload(static_cast<unsigned>(message.size()));
    for (std::size_t i = 0; i < message.size(); ++i) payload.at(static_cast<int>(i)) = message[i];
    cDataBuf frame;
    cHdlc::buildFrame(frame, payload);
    return frame.size();
}

// Wire time of reading controller.control (one byte, 5.16.0): the request
// frame out and the reply frame back, as the emulated controller answers.
double singleByteReadSeconds() {
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
    const std::vector<std::uint8_t> request = {maReadRequest, kMaVersionByteV1, 5, 16, 0};
    const std::vector<std::uint8_t> reply = emu->answer(request);
    if (reply.empty() || reply[0] != maReadReply) return 0;
    return static_cast<double>(frameBytes(request) + frameBytes(reply)) * bitsPerByte / baud;
}

// A running engine whose values move on every tick.
void nextSample(cDevTarvos& tree, int tick) {
    tree.lock();
    auto& d = tree.display;
    *d.rpm.value() = static_cast<unsigned short>(800 + tick % 3000);
    *d.gasPress.value() = static_cast<unsigned char>(90 + tick % 40);
    *d.map.value() = static_cast<unsigned char>(30 + tick % 60);
    *d.lambda.value() = static_cast<unsigned char>(tick % 256);
    *d.gasInjTime.value() = static_cast<unsigned short>(3000 + tick % 2000);
    *d.petInjTime.value() = static_cast<unsigned short>(2800 + tick % 2000);
    *d.reducerTemp.value() = static_cast<signed char>(40 + tick % 50);
    *d.railTemp.value() = static_cast<signed char>(20 + tick % 30);
    *d.currFuel.value() = static_cast<unsigned char>(1 + (tick / 50) % 3);
    *d.gasLevel.value() = static_cast<unsigned char>(tick / 100 % 7);
    *d.status1.value() = static_cast<unsigned char>(tick | 1);
    *d.ezPhase.value() = static_cast<unsigned char>(tick % 8);
    tree.unlock();
}

void pass(TDisplayForm& window) {
    postWindowMessage(window.Handle(), {WM_VIS_DAEMON, dcLiveData, 0, 0});
    QCoreApplication::processEvents();
}

const char kUsage[] =
    "usage: bench-display-refresh\n"
    "  The visualisation window, offscreen, on a live tree that changes every tick: one shown pass\n"
    "  against the 100 ms tick (goal 0.1 or less), the tree lock's hold against one read's line time\n"
    "  (goal 0.01 or less), and an hour of ticks (memory grows by under 1%).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);

    cDevTarvos live;
    setTreeDefaults(live);
    *live.controller.softwareVer.value() = 1220000;
    *live.config.pressSensor.sensorType.value() = 2;
    *live.config.lambdaSensor.type.value() = 1;
    cVelmora velmora;
    cPetEcu petEcu;
    cAlwaysLive daemon;
    gDevice = &live;
    gVelmora = &velmora;
    gPetEcu = &petEcu;
    gVisDaemon = &daemon;

    auto window = std::make_unique<TDisplayForm>();
    DisplayForm = window.get();
    window->Show();
    QCoreApplication::processEvents();

    // Warm-up: caches, fonts, the first paints.
    int tick = 0;
    for (; tick < 200; ++tick) {
        nextSample(live, tick);
        pass(*window);
    }

    Clock::duration passTime{};
    Clock::duration worstPass{};
    for (int i = 0; i < timedPasses; ++i, ++tick) {
        nextSample(live, tick);
        const auto t0 = Clock::now();
        pass(*window);
        const auto took = Clock::now() - t0;
        passTime += took;
        worstPass = std::max(worstPass, took);
    }
    const double meanPass = seconds(passTime) / timedPasses;

    // The lock hold of the snapshot, as the pass takes it.
    cDevTarvos copy;
    Clock::duration held{};
    Clock::duration worstHeld{};
    for (int i = 0; i < lockSamples; ++i) {
        live.lock();
        const auto t0 = Clock::now();
        copy.assign(live);
        const auto took = Clock::now() - t0;
        live.unlock();
        held += took;
        worstHeld = std::max(worstHeld, took);
    }
    const double meanHeld = seconds(held) / lockSamples;
    const double readTime = singleByteReadSeconds();

    // An hour of ticks.
    const long pagesBefore = residentPages();
    for (int i = 0; i < hourOfTicks; ++i, ++tick) {
        nextSample(live, tick);
        pass(*window);
    }
    const long pagesAfter = residentPages();
    const int points = window->LambdaSR->count();

    window.reset();
    DisplayForm = nullptr;
    gVisDaemon = nullptr;
    gPetEcu = nullptr;
    gVelmora = nullptr;
    gDevice = nullptr;

    if (readTime <= 0) {
        std::fprintf(stderr, "the emulated controller did not answer the read\n");
        return 1;
    }
    const double growth = static_cast<double>(pagesAfter - pagesBefore) / static_cast<double>(pagesBefore);
    std::printf("display-refresh: shown pass %.3f ms mean, %.3f ms worst, of %d; ratio to the 100 ms tick %.4f "
                "(goal 0.1 or less)\n",
                meanPass * 1e3, seconds(worstPass) * 1e3, timedPasses, meanPass / tickSeconds);
    std::printf("display-refresh: snapshot lock hold %.2f us mean, %.2f us worst; single-byte read on the line "
                "%.3f ms; ratio %.5f (goal 0.01 or less)\n",
                meanHeld * 1e6, seconds(worstHeld) * 1e6, readTime * 1e3, meanHeld / readTime);
    std::printf("display-refresh: after %d passes the series holds %d points (goal 150); resident memory "
                "%ld -> %ld pages, growth %.3f%% (goal under 1%%)\n",
                hourOfTicks, points, pagesBefore, pagesAfter, growth * 100);
    return 0;
}
