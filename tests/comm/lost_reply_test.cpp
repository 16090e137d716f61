// A lost reply is noticed within its allowance however long the line has
// been in use. A pseudo-terminal answers a request long before the line's
// rate says the request has left; the allowance of every later reply must
// still count from when the line is really free, not from an estimate that
// has run ahead by a request's wire time per transaction.

#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm_test_util.h"
#include "controller_emulator.h"

using namespace std::chrono;
using Clock = steady_clock;

namespace {

// The nodes a window showing live values has read on every 100 ms tick: the
// display block, the gas level, the litre counter and the two counters.
const std::vector<cMibAddress> kLiveNodes = {{6, 1, 0}, {4, 7, 1}, {4, 7, 2}, {5, 4, 1}, {5, 4, 2}};
const std::vector<unsigned> kLiveNodeBytes = {64, 2, 4, 2, 2};

// Two minutes of live reads at the program's 100 ms tick.
constexpr int kLiveTicks = 2 * 60 * 10;
constexpr int kLiveTransactions = kLiveTicks * 5;   // 6000

std::unique_ptr<cControllerEmulator> liveNodesController() {
    auto memory = std::make_unique<cFlatEmulatedMemory>();
    for (std::size_t i = 0; i < kLiveNodes.size(); ++i) memory->define(kLiveNodes[i], Bytes(kLiveNodeBytes[i], 0x21));
    auto emu = std::make_unique<cControllerEmulator>(std::move(memory), eMaVersion::V1, 1220000);
    emu->setLiveTickMs(0);   // the values need not move
    return emu;
}

// A live read that got no valid reply: which one, where it stood in the run
// and how long the stack waited for it.
struct UnansweredRead {
    int transaction = 0;   // 1-based
    cMibAddress node{};
    int result = 0;
    double atMs = 0;       // its start, after the run's first request began
    double waitedMs = 0;
};

struct LiveRun {
    int transactions = 0;
    int answered = 0;
    std::vector<UnansweredRead> unanswered;
    int silentResult = 1;
    Clock::duration silentWait{};
};

double msOf(Clock::duration d) { return duration<double, std::milli>(d).count(); }

// One line per unanswered read, for the test's output and its failures.
std::string unansweredText(const std::vector<UnansweredRead>& reads) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    for (const UnansweredRead& r : reads) {
        text << "\n  transaction " << r.transaction << ", node " << int(r.node[0]) << "." << int(r.node[1]) << "."
             << int(r.node[2]) << ": result " << r.result << " at " << r.atMs << " ms, after waiting " << r.waitedMs
             << " ms";
    }
    return text.str();
}

// The program's stack (100 + 100 ms for each reply byte) on a cThread, as
// the device daemon runs it: kLiveTransactions answered reads back to back,
// then one read the controller leaves unanswered.
LiveRun readLiveThenLoseAReply(cControllerEmulator& emu) {
    int opened = errSystem;
    auto ma = openMemAccessStack(emu.portName(), true, opened);
    EXPECT_EQ(opened, errOk);
    LiveRun run;
    JobThread job([&] {
        Bytes value(64);
        // A loaded machine may let a reply miss its allowance now and then:
        // such a transaction counts, and is recorded, but the answered ones
        // make up the total.
        const Clock::time_point runStart = Clock::now();
        for (std::size_t i = 0; run.answered < kLiveTransactions && run.transactions < kLiveTransactions + 100; ++i) {
            const cMibAddress& node = kLiveNodes[i % kLiveNodes.size()];
            const unsigned char address[3] = {node[0], node[1], node[2]};
            ++run.transactions;
            const Clock::time_point begun = Clock::now();
            const int result = ma->readMemory(address, value.data(), kLiveNodeBytes[i % kLiveNodes.size()]);
            if (result == errOk) {
                ++run.answered;
            } else {
                run.unanswered.push_back(
                    {run.transactions, node, result, msOf(begun - runStart), msOf(Clock::now() - begun)});
            }
        }
        emu.injectSilence(1);
        const unsigned char address[3] = {kLiveNodes[1][0], kLiveNodes[1][1], kLiveNodes[1][2]};
        const auto t0 = Clock::now();
        run.silentResult = ma->readMemory(address, value.data(), kLiveNodeBytes[1]);
        run.silentWait = Clock::now() - t0;
        return 0;
    });
    EXPECT_EQ(job.create(false), errOk);
    // Far beyond what the run takes on a loaded machine under a sanitizer.
    for (int waited = 0; !job.isFinished() && waited < 600'000; waited += 10) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(job.isFinished());
    return run;
}

}  // namespace

TEST(LostReply, IsNoticedWithinItsAllowanceAfterTwoMinutesOfLiveReads) {
    auto emu = liveNodesController();
    ASSERT_EQ(emu->start(), errOk);
    const LiveRun run = readLiveThenLoseAReply(*emu);

    // Every unanswered read the run tolerated is reported, passing or not.
    const std::string unanswered = unansweredText(run.unanswered);
    RecordProperty("unanswered_reads", static_cast<int>(run.unanswered.size()));
    if (!run.unanswered.empty()) {
        RecordProperty("unanswered_read_list", unanswered);
        std::cout << "[ tolerated] " << run.unanswered.size() << " of " << run.transactions
                  << " live reads went unanswered:" << unanswered << std::endl;
    }
    EXPECT_EQ(run.answered, kLiveTransactions)
        << "transactions made: " << run.transactions << ", unanswered: " << run.unanswered.size() << unanswered;
    EXPECT_EQ(run.silentResult, errBadReply);
    // The allowance is 100 + 100 ms after the request's 9 bytes have left the
    // 9600 bit/s line (9.4 ms): 209 ms after the write. The bound adds room
    // for a busy machine that wakes the reading thread late, and stays far
    // below the 6000 requests' wire time (about 56 s) by which an estimate
    // run ahead would have put the deadline off.
    const double silentMs = msOf(run.silentWait);
    EXPECT_GE(silentMs, 200.0) << "ms waited: the whole allowance is granted";
    EXPECT_LT(silentMs, 2000.0) << "ms waited before the lost reply was noticed";
}
