// bench-idle-behemoth-line: the current-generation idle calibration on a real
// line's pace.
//
// A device daemon connected to an emulated car idling at 800 rpm (hardware
// 3, 4 cylinders) over a pseudo-terminal paced in both directions as a 9600
// bit/s line; the program's live tick (cDirectVisDaemon, every 100 ms) and
// the calibration's step on every read of display, which writes both gas
// enable masks with a request each time (its petrol reference). For
// firmware 1220000 and 1100000 it prints the display reports per live tick
// and what that means for the means: n = windowMs / 100 samples (50 at
// 800 rpm) then span n / (reports per second), to be set against the
// shortest phase (15 s; the means never reach into an earlier phase, which
// the headless slow-tick test proves). Expected at 1220000: about 0.56.
//
//   bench-idle-behemoth-line [--seconds N] [--settle N]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_idle_view.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "framework/Ipc_window_handle.h"
#include "obd/Obd_petrol_ecu.h"
#include "../support/paced_stack.h"
#include "../support/quiet_idle_view.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Used only in the printed line below, as the length to set the averaging span against; it has no
// part in the timing of the run.
constexpr double kGasPhaseSeconds = 15.0;

// The window thread's queue: the daemons' reports, handled in order on the
// benchmark's main thread as a window would.
class cReportQueue : public cWindowMessageSink {
public:
    // The message is copied into the queue, so the sender's object may go away at once. The lock
    // is released before the notify, so the woken reader does not block on it straight away.
    bool deliver(const sPostedMessage& message) override {
        {
            const std::lock_guard<std::mutex> g(mutex_);
            queue_.push_back(message);
        }
        more_.notify_one();
        return true;
    }
    // Takes the oldest message, waiting up to the deadline. The predicate covers spurious wake-ups
    // and messages that arrived before the wait. A message already queued is still handed out
    // after the deadline has passed, so a caller with a time limit must check the clock itself. On
    // false, out is left untouched.
    bool next(sPostedMessage& out, Clock::time_point until) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!more_.wait_until(lock, until, [this] { return !queue_.empty(); })) return false;
        out = queue_.front();
        queue_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable more_;
    std::deque<sPostedMessage> queue_;
};

// The first occurrence of the name wins. The loop stops one short of argc, so a name given last
// without a value yields the fallback. Zero, negative or non-numeric values become 1: "--settle 0"
// settles for one second.
int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

// The failure text points at string literals, so nothing owns it; it has meaning only while ok is
// false. The counts cover the measured stretch, not the settling before it.
struct sResult {
    bool ok = false;
    const char* failure = "";
    std::size_t ticks = 0, displayReports = 0, maskWrites = 0;
    double seconds = 0;
    unsigned windowMs = 0;
};

// Builds the whole stack for one firmware, from emulator to calibration, lets it settle, then
// counts. The calling thread plays the window's part: it alone takes reports from the queue and
// steps the calibration.
sResult run(unsigned firmware, int seconds, int settle) {
    sResult out;
    cDevTarvos live;
    setTreeDefaults(live);
    gDevice = &live;

    auto emu = makeRunningCarEmulator(eMaVersion::V1, firmware);
    if (emu->has("controller.sciBaudrate")) emu->set("controller.sciBaudrate", 3);   // 9600: no change of speed
    emu->set("controller.hardwareVer", 3);
    emu->set("config.engine.cylCount", 4);
    emu->set("display.currFuel", 3);
    emu->set("calib.autoCalib.k", 1000);
    enginePlant(*emu).idle(800);
    emu->setPacedAt9600(true);
    if (emu->start() != errOk) {
        out.failure = "cannot open a pseudo-terminal";
        return out;
    }
    const auto [map, protocol] = bench::openPacedStack(live, emu->portName());
    if (!protocol) {
        out.failure = "cannot open the port";
        gDevice = nullptr;
        return out;
    }

    cReportQueue reports;
    // Both daemons post to this one handle, so their reports reach the loop in a single order of
    // arrival. The sink, slot and message id are in place before resume, so no early report is
    // lost.
    const WindowHandle window = registerWindowSink(&reports);
    gDevDaemon = new cDevDaemon(&live, map, protocol);
    gDevDaemon->addSlot(new cSimpleSignalSlot(window));
    gDevDaemon->setMessageId(devDaemonMessageId);
    gDevDaemon->resume();

    sPostedMessage m;
    bool initialReadDone = false;
    const auto connectBy = Clock::now() + std::chrono::seconds(180);
    // Reports other than the end of the initial read are dropped here, since no calibration exists
    // yet to use them.
    while (!initialReadDone && reports.next(m, connectBy)) {
        initialReadDone = m.message == WM_DEV_DAEMON && m.code == dcInitialReadDone;
    }
    // The calibration keeps pointers to these two, so they are declared before it and outlive it.
    cPetEcu petEcu;
    bench::cQuietView view;
    std::unique_ptr<cBehemothIdleCalib> calib;
    if (!initialReadDone) {
        out.failure = "the initial read did not finish";
    } else {
        gDevDaemon->setWriteThreshold(1);
        gDevDaemon->setReadThreshold(1);
        sBehemothIdleInputs in;
        in.tree = &live;
        in.petEcu = &petEcu;
        calib = std::make_unique<cBehemothIdleCalib>(&view, std::move(in));
        calib->start();
        out.windowMs = calib->averagingWindowMs();
    }

    if (calib && !calib->isDone()) {
        // The live tick starts only after the calibration has started and set its averaging
        // window.
        auto* tick = new cDirectVisDaemon;
        tick->addSlot(new cSimpleSignalSlot(window));
        tick->setMessageId(visDaemonMessageId);
        tick->resume();

        const auto measureFrom = Clock::now() + std::chrono::seconds(settle);
        const auto measureTo = measureFrom + std::chrono::seconds(seconds);
        bool measuring = false;
        Clock::time_point t0;
        while (Clock::now() < measureTo && !calib->isDone()) {
            if (!reports.next(m, measureTo)) break;
            // The report carries the address of the tree node that was read, so comparing it with
            // the display branch picks out display reads.
            const bool display = m.message == WM_DEV_DAEMON && m.code == dcElementRead &&
                                 m.value == reinterpret_cast<std::intptr_t>(&live.display);
            if (display) {
                if (measuring) ++out.displayReports;
                // The calibration is stepped during settling too, so its mask writes already load
                // the line when counting begins.
                calib->onTreeChange(&live.display);
            }
            if (m.message != WM_VIS_DAEMON || m.code != dcLiveData) continue;
            // Measuring begins on a tick, and that tick is not counted: it marks time zero, and
            // the next one, about 100 ms later, counts as 1. Ticks therefore equals the number of
            // whole intervals since t0.
            if (!measuring && Clock::now() >= measureFrom) {
                measuring = true;
                // Drops the requests logged while settling, so the mask writes counted later
                // belong to the measured stretch.
                emu->clearRequests();
                t0 = Clock::now();
            } else if (measuring) {
                ++out.ticks;
            }
        }
        // If measuring never began, t0 still holds its default value and this figure means
        // nothing, but ticks is then 0 and the result is rejected below.
        out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const bool ended = calib->isDone();
        tick->stop(200, -1);
        delete tick;
        out.maskWrites = writesTo(*emu, "config.injector.enableMaskOnPet").size() +
                         writesTo(*emu, "config.injector.enableMaskOnGas").size();
        if (ended) {
            out.failure = "the calibration ended while measuring";
        } else if (out.ticks == 0 || out.displayReports == 0 || out.maskWrites == 0) {
            out.failure = "no ticks with display reads and mask writes while measuring";
        } else {
            out.ok = true;
        }
    }

    calib.reset();   // no stop: nothing is put back on this emulator
    // The daemon is stopped and deleted before its sink is unregistered, because its slot posts to
    // that handle and the queue is local to this function. The emulator goes after the daemon that
    // talks to it.
    gDevDaemon->stop(200, -1);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    unregisterWindowSink(window);
    emu->stop();
    gDevice = nullptr;
    return out;
}

const char kUsage[] =
    "usage: bench-idle-behemoth-line [--seconds N] [--settle N]\n"
    "  The current-generation idle calibration over a line paced at 9600 bit/s, at firmware 1220000\n"
    "  and 1100000: the display reports per live tick (about 0.56 expected at 1220000), measured for\n"
    "  N seconds (default 15) after N seconds of settling (default 3).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    const int seconds = argument(argc, argv, "--seconds", 15);
    const int settle = argument(argc, argv, "--settle", 3);
    int result = 0;
    // Each firmware gets a fresh stack. A failed run is reported and sets the exit code to 1, but
    // the other firmware is still measured.
    for (unsigned firmware : {1220000u, 1100000u}) {
        const sResult r = run(firmware, seconds, settle);
        if (!r.ok) {
            std::fprintf(stderr, "idle-behemoth-line: firmware %u: %s\n", firmware, r.failure);
            result = 1;
            continue;
        }
        // At 0.56 reports per tick and ten ticks a second this is about 5.6 a second, so 50
        // samples span roughly 8.9 s, inside the 15 s phase.
        const double perSecond = static_cast<double>(r.displayReports) / r.seconds;
        const unsigned n = r.windowMs / 100;
        std::printf("idle-behemoth-line: firmware %u: %zu live ticks in %.1f s, %zu display reports, %zu mask writes\n",
                    firmware, r.ticks, r.seconds, r.displayReports, r.maskWrites);
        std::printf("idle-behemoth-line: firmware %u: display reports per live tick: %.3f (%.2f/s; about 0.56 "
                    "expected at 1220000); n = %u samples span %.1f s of the %.0f s gas phase\n",
                    firmware, static_cast<double>(r.displayReports) / static_cast<double>(r.ticks), perSecond, n,
                    n / perSecond, kGasPhaseSeconds);
    }
    return result;
}
