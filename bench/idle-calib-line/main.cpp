// bench-idle-calib-line: a device daemon on the controller emulator, the
// emulator's replies paced as on a 9600 bit/s line, the live nodes marked
// every 100 ms as the live view does, and a first-generation idle
// calibration that asks for calib.autoCalib after every display read. For
// firmware 10950 (PC side) and 10600 (controller side) it prints the
// calib.autoCalib reports per live tick over 20 s. Goal: 0.9 or more.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/Calib_idle_view.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "device_daemon_on_port.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_program_usage.h"
#include "recording_window.h"
#include "../support/quiet_idle_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reports per live tick at one firmware; negative when the line fails.
double run(unsigned firmware, int seconds) {
    cVelmora velmora;
    gVelmora = &velmora;
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, firmware);
    emu->setPacedAt9600(true);
    if (emu->start() != errOk) return -1;
    cDevTarvos live;
    cPetEcu ecu;
    ecu.setConnected(true);
    ecu.setHasShortTrim(true);
    ecu.setHasLongTrim(true);
    // The globals point at this call's locals, so they are set back to null at the end of the run,
    // after the daemon is gone.
    gDevice = &live;
    gPetEcu = &ecu;
    RecordingWindow window;
    cDevDaemon* daemon = newDeviceDaemonOnPort(live, emu->portName(), true, 1000);
    if (!daemon) return -1;
    daemon->setBaudRate(9600);
    daemon->addSlot(new cSimpleSignalSlot(window.handle()));
    daemon->setMessageId(devDaemonMessageId);
    daemon->resume();
    // One limit of 120 s covers the whole initial read; the loop below looks for its end every 10
    // ms and gives up with -1 once the limit has passed.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    auto initialReadDone = [&] {
        for (const auto& m : window.messages())
            if (m.code == dcInitialReadDone) return true;
        return false;
    };
    while (!initialReadDone()) {
        if (Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    daemon->setWriteThreshold(1);
    daemon->setReadThreshold(1);

    bench::cQuietView view;
    cObsoleteIdleCalib calib(&view);
    calib.start();

    std::atomic<bool> ticking{true};
    std::atomic<int> ticks{0};
    // Stands in for the live view on a thread of its own, so that marking keeps its pace while the
    // main loop handles messages.
    std::thread ticker([&] {
        auto next = Clock::now();
        while (ticking) {
            // The due time moves on by a fixed step from the last due time, not from the moment of
            // waking, so delays don't add up: a tick due at 100 ms that wakes at 103 ms is still
            // followed by one due at 200 ms.
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
            live.lock();
            cDirectVisDaemon::markLiveNodes(live);
            live.unlockAndNotify();
            ++ticks;
        }
    });

    // Starts behind the messages recorded so far, so that the initial read's reports are neither
    // counted nor passed to the calibration.
    std::size_t forwarded = window.messages().size();
    int reports = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        // Works on a copy of the list, while the index carries over from pass to pass, so each
        // message is handled once and in order.
        const auto all = window.messages();
        for (; forwarded < all.size(); ++forwarded) {
            if (all[forwarded].code != dcElementRead) continue;
            auto* element = reinterpret_cast<cElement*>(all[forwarded].value);
            // Nodes are told apart by address: the message's value is taken as a pointer into the
            // live tree.
            if (element == &live.calib.autoCalib) ++reports;
            calib.onTreeChange(element);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The ticker ends first, because it uses the live tree and the counter; joining it also makes
    // the tick count final before the division.
    ticking = false;
    ticker.join();
    calib.stop();
    daemon->stop(200, -1);
    delete daemon;
    emu->stop();
    gDevice = nullptr;
    gPetEcu = nullptr;
    gVelmora = nullptr;
    // For example, 180 reports in 200 ticks give 0.9; without a tick the result is -1 instead of a
    // division by zero.
    return ticks > 0 ? double(reports) / ticks : -1;
}

const char kUsage[] =
    "usage: bench-idle-calib-line\n"
    "  The first-generation idle calibration over a line paced at 9600 bit/s, at firmware 10950 and\n"
    "  10600: its reports per live tick over 20 s (goal 0.9 or more).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    for (unsigned firmware : {10950u, 10600u}) {
        // Each firmware gets its own emulator, tree and daemon; a failed run is printed as -1.000
        // and the next one still follows.
        const double ratio = run(firmware, 20);
        std::printf("firmware %u: calib.autoCalib reports per live tick: %.3f (goal >= 0.9)\n", firmware, ratio);
    }
    return 0;
}
