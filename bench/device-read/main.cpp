// bench-device-read: a device daemon connects to an emulated controller at
// firmware 1220000 over a pseudo-terminal, both directions paced as on a
// real 9600 bit/s line, and reads the tree twice: the connection (the
// identification, the speed check and the initial read by priority, from the
// thread's start to dcInitialReadDone), then every present leaf of the whole
// tree as a transaction of its own (from the change event to the phase's
// closing dcElementRead 0). For each, and for both together, it prints the
// ratio of the wall time to the wire time of every byte moved (10 bits per
// byte); the goal is 1.10 or less.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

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
#include "framework/Ipc_window_handle.h"
#include "../support/paced_sender.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
const auto kByteTime = std::chrono::nanoseconds(static_cast<long long>(kBitsPerByte / kBaud * 1e9));

// Notes when the initial read is done.
class cDoneSink : public cWindowMessageSink {
public:
    bool deliver(const sPostedMessage& m) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (m.code == dcInitialReadDone) {
            doneAt_ = Clock::now();
            result_ = static_cast<int>(m.value);
            done_ = true;
            changed_.notify_all();
        } else if (m.code == dcFinished && !done_) {
            result_ = static_cast<int>(m.value);
            failed_ = true;
            changed_.notify_all();
        } else if (m.code == dcElementRead && m.value != 0) {
            ++blocks_;
        } else if (m.code == dcElementRead && done_) {
            phaseEndAt_ = Clock::now();
            phaseEnded_ = true;
            changed_.notify_all();
        }
        return true;
    }
    // The time of the first read phase's end after the initial read.
    bool waitPhaseEnd(Clock::time_point& at) {
        std::unique_lock<std::mutex> g(mutex_);
        changed_.wait_for(g, std::chrono::seconds(120), [&] { return phaseEnded_ || failed_; });
        at = phaseEndAt_;
        return phaseEnded_;
    }
    // The time of dcInitialReadDone, or false when the daemon ended first or
    // nothing came in time.
    bool wait(Clock::time_point& at, int& result, int& blocks) {
        std::unique_lock<std::mutex> g(mutex_);
        changed_.wait_for(g, std::chrono::seconds(120), [&] { return done_ || failed_; });
        at = doneAt_;
        result = result_;
        blocks = blocks_;
        return done_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false, failed_ = false, phaseEnded_ = false;
    int result_ = 0, blocks_ = 0;
    Clock::time_point doneAt_, phaseEndAt_;
};

struct sTraffic {
    std::size_t transactions = 0, sent = 0, received = 0, replies = 0;
    double wire() const { return static_cast<double>(sent + received) * kBitsPerByte / kBaud; }
    // The wall time as on a real line: each reply's last byte a byte time later.
    double wall(double measured) const { return measured + static_cast<double>(replies) * kBitsPerByte / kBaud; }
};

std::size_t frameBytes(const std::vector<std::uint8_t>& message) {
    cDataBuf payload(static_cast<unsigned>(message.size()));
    for (std::size_t i = 0; i < message.size(); ++i) payload.at(static_cast<int>(i)) = message[i];
    cDataBuf frame;
    cHdlc::buildFrame(frame, payload);
    return frame.size();
}

const char kUsage[] =
    "usage: bench-device-read\n"
    "  A device daemon connects to an emulated controller over a line paced at 9600 bit/s and reads\n"
    "  the whole tree: the wall time against the wire time of every byte moved (goal 1.10 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    cVelmora velmora;
    gVelmora = &velmora;

    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.controller.sciBaudrate.value() = 3;
    });
    emu->setPacedAt9600(true);
    if (emu->start() != errOk) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }

    cDevTarvos live;
    live.setByteOrder(false, false);
    live.setVersion(0);
    auto* map = new cTreeMap(&live);
    map->build();
    map->storeAll();

    auto* port = new cComPort;
    port->setName(emu->portName());
    port->setBaudRate(9600);
    port->setTimeouts(100, 100, 100);
    auto* line = new bench::cPacedSender(port);
    auto* hdlc = new cHdlc;
    hdlc->setLower(line);
    auto* protocol = new cVelmoraMibRsV1;
    protocol->setLower(hdlc);
    if (line->open() != errOk) {
        std::fprintf(stderr, "cannot open %s\n", emu->portName().c_str());
        return 1;
    }

    cDoneSink sink;
    const WindowHandle window = registerWindowSink(&sink);
    auto* daemon = new cDevDaemon(&live, map, protocol);
    daemon->addSlot(new cSimpleSignalSlot(window));
    daemon->setMessageId(devDaemonMessageId);

    const auto start = Clock::now();
    daemon->resume();
    Clock::time_point doneAt;
    int result = 0, blocks = 0;
    bool done = sink.wait(doneAt, result, blocks);

    // Every present leaf on its own: neighbours get different priorities, so
    // no branch travels as one block.
    std::size_t leafCount = 0;
    Clock::time_point leavesStart, leavesEnd;
    if (done && result == 0) {
        emu->waitUntilIdle(1000);
        leavesStart = Clock::now();
        live.lock();
        cElementList leaves;
        live.getLeaves(leaves);
        leafCount = leaves.size();
        for (std::size_t i = 0; i < leaves.size(); ++i) leaves[i]->setReadRequest(1 + static_cast<int>(i % 2));
        live.unlockAndNotify();
        done = sink.waitPhaseEnd(leavesEnd);
    }
    daemon->stop(200, -1);
    delete daemon;
    unregisterWindowSink(window);
    emu->waitUntilIdle(1000);
    emu->stop();
    gVelmora = nullptr;

    if (!done || result != 0) {
        std::fprintf(stderr, "the reads did not finish (result %d)\n", result);
        return 1;
    }

    sTraffic connection, whole;
    for (const auto& r : emu->requests()) {
        sTraffic* t = r.receivedAt <= doneAt ? &connection
                      : r.receivedAt >= leavesStart && r.receivedAt <= leavesEnd ? &whole
                                                                                  : nullptr;
        if (!t) continue;   // a keep-alive between the two
        ++t->transactions;
        t->sent += r.frame.size();
        if (r.answered) {
            t->received += frameBytes(r.reply);
            ++t->replies;
        }
    }
    const double connectionWall = connection.wall(std::chrono::duration<double>(doneAt - start).count());
    const double wholeWall = whole.wall(std::chrono::duration<double>(leavesEnd - leavesStart).count());
    std::printf("device-read: connection and initial read: %zu transactions (%d blocks read), %zu bytes sent, "
                "%zu received; wall %.3f s, wire %.3f s, ratio %.3f\n",
                connection.transactions, blocks, connection.sent, connection.received, connectionWall,
                connection.wire(), connectionWall / connection.wire());
    std::printf("device-read: whole tree leaf by leaf: %zu leaves, %zu transactions, %zu bytes sent, %zu received; "
                "wall %.3f s, wire %.3f s, ratio %.3f\n",
                leafCount, whole.transactions, whole.sent, whole.received, wholeWall, whole.wire(),
                wholeWall / whole.wire());
    std::printf("device-read: ratio %.3f (goal 1.10 or less)\n",
                (connectionWall + wholeWall) / (connection.wire() + whole.wire()));
    return 0;
}
