// bench-unified-calib-line: the unified drive calibration on a real line's pace.
//
// A device daemon connected to an emulated car idling at 2500 rpm (firmware
// 1200000) over a pseudo-terminal paced in both directions as a 9600 bit/s
// line; the live tick of the program (cDirectVisDaemon: the live nodes
// marked for reading about every 100 ms) and the calibration's step on every
// tick, which writes both gas enable masks with a request each time. Over
// some seconds of the idle part:
//
//  (1) the line time of one tick's traffic (one read of each live node and
//      one write of each mask, request and reply frames, 10 bits a byte)
//      against the 100 ms tick; goal 1.00 or less, so that the tick's traffic
//      fits the tick. The masks' own share is printed beside it.
//  (2) the share of ticks whose sample carries a fresh read of display (one
//      reported read since the tick before); goal 0.95 or more.
//
//   bench-unified-calib-line [--seconds N] [--settle N]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "calib/Calib_drive_unified.h"
#include "calib/Calib_drive_view.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "framework/Ipc_window_handle.h"
#include "obd/Obd_petrol_ecu.h"
#include "../support/paced_stack.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kFirmware = 1200000;
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
// With 10 bits a byte at 9600 bit/s, one tick has room for 96 bytes, requests and replies
// together.
constexpr double kTickSeconds = 0.100;
// The first payload byte of a request tells a read from a write; the tally after the run sorts the
// emulator's records by it.
constexpr std::uint8_t kReadRequest = 0x12;
constexpr std::uint8_t kWriteRequest = 0x10;
const auto kByteTime = std::chrono::nanoseconds(static_cast<long long>(kBitsPerByte / kBaud * 1e9));
// Compared as whole strings with the paths of the recorded requests. The check before printing
// expects exactly these two among the writes, so a change in their number must be made there as
// well.
const char* const kMasks[] = {"config.injector.enableMaskOnPet", "config.injector.enableMaskOnGas"};

// The window thread's queue: the daemons' reports, handled in order on the
// benchmark's main thread as a window would.
class cReportQueue : public cWindowMessageSink {
public:
    // Only queues the message under the lock, so the posting thread never runs the handling
    // itself. The notify comes after the lock is released, so that the woken reader does not run
    // straight into a held mutex.
    bool deliver(const sPostedMessage& message) override {
        {
            const std::lock_guard<std::mutex> g(mutex_);
            queue_.push_back(message);
        }
        more_.notify_one();
        return true;
    }
    // Waits for a message until the given moment and returns false only if the queue is still
    // empty then. A message already queued is handed out even when that moment has passed, so
    // callers that must end on time check the clock themselves.
    bool next(sPostedMessage& out, Clock::time_point until) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!more_.wait_until(lock, until, [this] { return !queue_.empty(); })) return false;
        out = queue_.front();
        queue_.pop_front();
        return true;
    }

private:
    // Guards queue_, which the posting threads and the main thread share.
    std::mutex mutex_;
    std::condition_variable more_;
    std::deque<sPostedMessage> queue_;
};

// A window that shows nothing and answers No.
class cQuietView : public iDriveCalibView {
public:
    void setLabelText(eDriveLabel, const std::string&) override {}
    void setLabelColour(eDriveLabel, int) override {}
    std::string numberText(double, const char*) override { return "0"; }
    void setStatsPanelVisible(bool) override {}
    void setPanelColour(eDrivePanel, int) override {}
    void setLed(eDriveLedRow, int, int) override {}
    void clearDebugOutput() override {}
    sDriveBarFrame barFrame() override { return {}; }
    void setBar(int, int, int, int) override {}
    void resetStrip(eDriveStrip) override {}
    void pushStrip(eDriveStrip, double) override {}
    bool debugView() override { return false; }
    sDriveChartSize chartSize() override { return {240, 240}; }
    void DrawChartGrid() override {}
    void copyGridToChart() override {}
    void PaintChart() override {}
    void showGridRect(int, int, int, int) override {}
    void fillRect(eDriveBitmap, int, int, int, int, int) override {}
    void fillEllipse(eDriveBitmap, int, int, int, int, int) override {}
    void drawLine(eDriveBitmap, int, int, int, int, int, int) override {}
    void ResetView() override {}
    float GetK() override { return 1.0f; }
    void SetK(float) override {}
    float GetKB() override { return 0.0f; }
    void SetKB(float) override {}
    void SetTau(float) override {}
    float GetBMax() override { return 0.0f; }
    void SetBMax(float) override {}
    int useLambdaIndex() override { return 0; }
    int maxDeltaIndex() override { return 5; }

protected:
    bool showHandOverQuestion(const std::string&) override { return false; }
};

// Finds the number that follows the named option. An option standing last, with no value after it,
// is ignored and the fallback holds. Values below 1 become 1, and so does text that is no number,
// since atoi gives 0 for it: "--settle 0" settles for one second.
int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

bool isMask(const std::string& path) {
    return std::any_of(std::begin(kMasks), std::end(kMasks), [&](const char* m) { return path == m; });
}

// Mean bytes on the line (request frame and reply) of one transaction.
struct sMean {
    double bytes = 0;
    std::size_t count = 0;
    // Zero when nothing was added, so that an empty tally does not divide by zero.
    double mean() const { return count ? bytes / static_cast<double>(count) : 0.0; }
};

const char kUsage[] =
    "usage: bench-unified-calib-line [--seconds N] [--settle N]\n"
    "  The unified drive calibration's idle part over a line paced at 9600 bit/s: one tick's traffic\n"
    "  against the 100 ms tick (goal 1.00 or less) and the share of ticks with a fresh read of display\n"
    "  (goal 0.95 or more), measured for N seconds (default 10) after N seconds of settling (default 2).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    const int seconds = argument(argc, argv, "--seconds", 10);
    const int settle = argument(argc, argv, "--settle", 2);

    cDevTarvos live;
    setTreeDefaults(live);
    gDevice = &live;

    auto emu = makeRunningCarEmulator(eMaVersion::V1, kFirmware);
    emu->set("controller.sciBaudrate", 3);   // 9600: no change of speed
    emu->set("calib.autoCalib.k", 1000);
    enginePlant(*emu).setOperatingPoint(2500, 0.32);
    // This paces the emulator's side of the line; the requests going the other way are paced by
    // the sender inside openPacedStack.
    emu->setPacedAt9600(true);
    if (emu->start() != errOk) {
        std::fprintf(stderr, "unified-calib-line: cannot open a pseudo-terminal\n");
        return 1;
    }
    // Both pointers are null when the port does not open, so testing the protocol is enough. No
    // daemon exists yet at this point, which is why a plain return will do here.
    const auto [map, protocol] = bench::openPacedStack(live, emu->portName());
    if (!protocol) {
        std::fprintf(stderr, "unified-calib-line: cannot open %s\n", emu->portName().c_str());
        return 1;
    }

    // Declared ahead of the daemons that report to it, and unregistered only after both have been
    // stopped.
    cReportQueue reports;
    const WindowHandle window = registerWindowSink(&reports);
    gDevDaemon = new cDevDaemon(&live, map, protocol);
    gDevDaemon->addSlot(new cSimpleSignalSlot(window));
    gDevDaemon->setMessageId(devDaemonMessageId);
    gDevDaemon->resume();

    int result = 0;
    // Notes the failure and goes on instead of returning, so that the shutdown at the end of main
    // still runs. The later stages look at result and are skipped.
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "unified-calib-line: %s\n", what);
        result = 1;
    };
    sPostedMessage m;
    bool initialReadDone = false;
    const auto connectBy = Clock::now() + std::chrono::seconds(180);
    // Takes reports in order and drops those before the end of the initial read. It ends on that
    // report, or when the queue is empty at the 180 s limit.
    while (!initialReadDone && reports.next(m, connectBy)) {
        initialReadDone = m.message == WM_DEV_DAEMON && m.code == dcInitialReadDone;
    }
    cPetEcu petEcu;
    cQuietView view;
    std::unique_ptr<cUnifiedDriveCalib> calib;
    cDirectVisDaemon* tick = nullptr;
    if (!initialReadDone) {
        fail("the initial read did not finish");
    } else {
        gDevDaemon->setWriteThreshold(1);
        gDevDaemon->setReadThreshold(1);
        sUnifiedDriveInputs in;
        in.tree = &live;
        in.petEcu = &petEcu;
        // Any lookup gets an empty curve and a zero offset, whatever its arguments, so no petrol
        // curve data goes into this run.
        in.curve = [](unsigned, unsigned, unsigned) { return tInjCurve{}; };
        in.typeOffset = [](unsigned, int) { return 0.0f; };
        calib = std::make_unique<cUnifiedDriveCalib>(&view, in);
        calib->start();
        // A calibration that is done right after its start has refused; result is then 1 and the
        // measurement is left out.
        if (calib->isDone()) fail("the calibration refused to start");
    }

    std::size_t ticks = 0, freshTicks = 0, ticksWithMasks = 0;
    Clock::time_point t0, t1;
    if (result == 0) {
        // Started only now, so that no live ticks pile up in the queue during the initial read. It
        // reports to the same window as the device daemon, so reads and ticks come out of one
        // queue in the order they were posted, which the freshness count below relies on.
        tick = new cDirectVisDaemon;
        tick->addSlot(new cSimpleSignalSlot(window));
        tick->setMessageId(visDaemonMessageId);
        tick->resume();

        const auto started = Clock::now();
        const auto measureFrom = started + std::chrono::seconds(settle);
        // The end is fixed in advance. With the defaults, settling lasts until 2 s after the start
        // and measuring until 12 s; since counting begins at a tick, the counted stretch can be a
        // little shorter than asked, and the rates use the measured time instead.
        const auto measureTo = measureFrom + std::chrono::seconds(seconds);
        bool measuring = false;
        bool displayRead = false;
        while (Clock::now() < measureTo && !calib->isDone()) {
            // False means that nothing came before the end of the measurement, so the loop ends on
            // time even if the reports dry up.
            if (!reports.next(m, measureTo)) break;
            // The report's value is the address of the node that was read, so only a read of the
            // display branch itself sets the flag.
            if (m.message == WM_DEV_DAEMON && m.code == dcElementRead &&
                m.value == reinterpret_cast<std::intptr_t>(&live.display)) {
                displayRead = true;
            }
            if (m.message != WM_VIS_DAEMON || m.code != dcLiveData) continue;
            bool counted = false;
            if (!measuring && Clock::now() >= measureFrom) {
                // Ticks are counted from the next one on: this one's read
                // belongs to the time before.
                measuring = true;
                // Drops the records from the settling time; the tally then also checks the times
                // against t0 and t1.
                emu->clearRequests();
                t0 = Clock::now();
            } else if (measuring) {
                counted = true;
                ++ticks;
                // Several display reads between two ticks still make one fresh tick, so the share
                // can't go above 1.
                if (displayRead) ++freshTicks;
            }
            // Cleared on uncounted ticks too, so that a read from the settling time can't make the
            // first counted tick look fresh.
            displayRead = false;
            // Runs during settling as well, so the calibration is already under way when counting
            // begins.
            calib->onSample();
            if (counted) {
                // The device daemon works on the same tree, so the request counters are read under
                // its lock. They are read right after the calibration's step, to see whether both
                // masks still have a write outstanding.
                live.lock();
                const bool masks = live.config.injector.enableMaskOnPet.getWriteRequest() > 0 &&
                                   live.config.injector.enableMaskOnGas.getWriteRequest() > 0;
                live.unlock();
                if (masks) ++ticksWithMasks;
            }
        }
        // Taken before the tick daemon is stopped, so that the time of stopping it does not
        // lengthen the measured stretch.
        t1 = Clock::now();
        if (calib->isDone()) fail("the calibration ended while measuring");
        tick->stop(200, -1);
        delete tick;
    }

    if (result == 0) {
        // Mean bytes of each kind of transaction the ticks made.
        std::map<std::string, sMean> reads, writes;
        double allBytes = 0;
        for (const sEmulatorRequest& r : emu->requests()) {
            // The test for an empty payload must come before payload[0] is read below.
            if (r.receivedAt < t0 || r.receivedAt > t1 || !r.frameOk || r.payload.empty()) continue;
            const double bytes = static_cast<double>(r.frame.size() + r.sent.size());
            // Counts unanswered requests and writes of other nodes too; it feeds only the printed
            // busy share, not the traffic of one tick.
            allBytes += bytes;
            const std::string path = r.path();
            if (r.payload[0] == kReadRequest && r.answered) {
                reads[path].bytes += bytes;
                ++reads[path].count;
            } else if (r.payload[0] == kWriteRequest && r.answered && isMask(path)) {
                writes[path].bytes += bytes;
                ++writes[path].count;
            }
        }
        double readBytes = 0, maskBytes = 0;
        std::size_t displayReads = 0;
        std::string readNames;
        for (const auto& [path, mean] : reads) {
            // Adds up one mean per node, not the total divided by the ticks: nodes averaging 30
            // and 50 bytes give 80, however often each was read.
            readBytes += mean.mean();
            if (path == "display") displayReads = mean.count;
            readNames += (readNames.empty() ? "" : ", ") + path;
        }
        std::size_t maskWrites = 0;
        for (const auto& [path, mean] : writes) {
            maskBytes += mean.mean();
            maskWrites += mean.count;
        }
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        // For example, 72 bytes are 720 bits, which take 75 ms on the line, or 0.75 of a tick.
        const double tickLine = (readBytes + maskBytes) * kBitsPerByte / kBaud;
        const double maskLine = maskBytes * kBitsPerByte / kBaud;
        // Also keeps the divisions by ticks below from dividing by zero. Missing a goal is only
        // printed and leaves the exit code at 0; a run without this data fails.
        if (ticks == 0 || writes.size() != 2 || displayReads == 0) {
            fail("no ticks with reads and both mask writes while measuring");
        } else {
            std::printf("unified-calib-line: %zu ticks in %.1f s, masks requested on %zu; %zu display reads, %zu mask "
                        "writes; the line busy %.3f of the time\n",
                        ticks, wall, ticksWithMasks, displayReads, maskWrites,
                        allBytes * kBitsPerByte / kBaud / wall);
            std::printf("unified-calib-line: one tick's traffic: live reads (%s) %.1f bytes, two mask writes %.1f "
                        "bytes; %.1f ms on the line, the masks %.1f ms\n",
                        readNames.c_str(), readBytes, maskBytes, tickLine * 1000.0, maskLine * 1000.0);
            std::printf("unified-calib-line: line time of one tick's traffic / tick: %.3f (goal 1.00 or less; the "
                        "masks alone %.3f)\n",
                        tickLine / kTickSeconds, maskLine / kTickSeconds);
            std::printf("unified-calib-line: ticks with a fresh display read: %.3f (goal 0.95 or more)\n",
                        static_cast<double>(freshTicks) / static_cast<double>(ticks));
        }
    }

    // The calibration is null when the initial read failed. It goes first, while the device daemon
    // and the tree it works on are still there.
    if (calib) calib->stop();
    calib.reset();
    // Stopped before its window is unregistered and before the emulator at the other end of its
    // port goes away.
    gDevDaemon->stop(200, -1);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    unregisterWindowSink(window);
    emu->stop();
    // The tree is local to main, so the global pointer must not outlast it.
    gDevice = nullptr;
    return result;
}
