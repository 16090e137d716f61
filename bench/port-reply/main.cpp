// bench-port-reply: how often the reading thread wakes, and how many system
// reads it makes, for one announced reply over a pseudo-terminal paced as a
// real 9600 bit/s line in both directions, the far end at its raised
// priority (farEnd::raiseCallingThread).
//
// A read announces the length of its reply, so the port sleeps while the
// bytes come rather than waking for each. Three replies, each read as the
// device daemon reads, on a thread of its own through the memory-access
// layer: a short one (8 value bytes), a long one (300) and the long one
// with every fourth value byte a flag or an escape, so that its frame is 75
// bytes longer than announced (those bytes are waited for one by one).
// For each: the fewest, the median and the most wake-ups and system reads of
// the runs, against the frame's bytes (one wake-up per byte without the
// announcement). The goals, for the median on a quiet machine: the short
// reply 3 wake-ups and 4 reads, the long one 14 and 30, the escaped one 20
// wake-ups more than its bytes beyond the announcement. A busy machine
// delivers bytes late and the reader rightly waits for them, so the figures
// grow with the load.
//
//   bench-port-reply [--runs N]   (default 15)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comm/Cm_ma_velmora.h"
#include "comm_test_util.h"
#include "paced_far_end.h"
#include "platform/base/Msw_program_usage.h"
#include "thread_system_calls.h"

namespace {

const unsigned char kAddress[3] = {11, 9, 13};

struct sRun {
    bool ok = false;
    long wakeUps = -1;
    long reads = -1;
    std::size_t frameBytes = 0;
};

// One read of the value through the memory-access layer on a thread of its
// own, counted from the request to the reply's end.
sRun readOnce(const Bytes& value) {
    sRun run;
    PacedFarEnd far([&value](const Bytes& frame) { return readReplyTo(frame, value); });
    if (!far.started) return run;
    int opened = errSystem;
    auto ma = openMemAccessStack(far.line.portName(), true, opened);
    if (opened != errOk) return run;
    Bytes got(value.size(), 0xEE);
    int result = 1;
    cThreadCallCounter calls;
    JobThread job([&] {
        calls.start();
        result = ma->readMemory(kAddress, got.data(), static_cast<unsigned>(got.size()));
        calls.stop();
        return 0;
    });
    if (job.create(false) != errOk) return run;
    for (int waited = 0; !job.isFinished() && waited < 10000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<Bytes> frames = far.frames();
    run.ok = job.isFinished() && result == errOk && got == value && frames.size() == 1;
    if (!frames.empty()) run.frameBytes = readReplyTo(frames.front(), value).size();
    run.wakeUps = calls.wakeUps;
    run.reads = calls.reads;
    return run;
}

struct sSpread {
    long fewest = 0, median = 0, most = 0;
};

sSpread spreadOf(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

int runsArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) return std::atoi(argv[i + 1]);
    }
    return 15;
}

const char kUsage[] =
    "usage: bench-port-reply [--runs N]\n"
    "  The reading thread's wake-ups and system reads for one announced reply over a line paced at\n"
    "  9600 bit/s: a short, a long and an escaped reply, N runs each (default 15), the fewest, median\n"
    "  and most against the frame's bytes.\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    const int runs = runsArgument(argc, argv);
    if (runs <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    struct sCase {
        const char* what;
        Bytes value;
        long goalWakeUps;   // beyond the bytes past the announcement
        long goalReads;
    };
    const sCase cases[] = {
        {"short reply", plainReplyValue(8), 3, 4},
        {"long reply", plainReplyValue(300), 14, 30},
        {"escaped reply", escapedReplyValue(300), 20, -1},
    };
    const bool readsCounted = systemCallsAreCounted();
    std::printf("%d runs each; system reads %s\n", runs, readsCounted ? "counted" : "not counted here");
    int failed = 0;
    for (const sCase& c : cases) {
        std::vector<long> wakeUps, reads;
        std::size_t frameBytes = 0;
        for (int i = 0; i < runs; ++i) {
            const sRun run = readOnce(c.value);
            if (!run.ok) {
                ++failed;
                continue;
            }
            wakeUps.push_back(run.wakeUps);
            reads.push_back(run.reads);
            frameBytes = run.frameBytes;
        }
        if (wakeUps.empty()) {
            std::printf("%-14s every read failed\n", c.what);
            continue;
        }
        // The frame as announced: the value and the nine bytes around it.
        const long beyond = static_cast<long>(frameBytes) - static_cast<long>(c.value.size() + 9);
        const sSpread w = spreadOf(wakeUps);
        std::printf("%-14s %zu frame bytes (%ld beyond the announcement): wake-ups %ld / %ld / %ld "
                    "(fewest / median / most; goal %ld, %.3f of one per byte)",
                    c.what, frameBytes, beyond, w.fewest, w.median, w.most, c.goalWakeUps + beyond,
                    static_cast<double>(w.median) / static_cast<double>(frameBytes));
        if (readsCounted) {
            const sSpread r = spreadOf(reads);
            std::printf("; system reads %ld / %ld / %ld", r.fewest, r.median, r.most);
            if (c.goalReads >= 0) std::printf(" (goal %ld)", c.goalReads);
        }
        std::printf("\n");
    }
    if (failed) std::printf("%d reads failed\n", failed);
    return failed ? 1 : 0;
}
