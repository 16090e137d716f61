// When the line is free of the bytes written: estimated from the rate,
// brought forward by a reply, put back by a port whose queue lags behind.

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Cm_line_free_estimate.h"

using namespace std::chrono;

namespace {

using EstimateClock = cLineFreeEstimate::Clock;

// A round number for the byte time; 9600 bit/s gives 1.04 ms.
constexpr auto kEstimateByteTime = milliseconds(1);
const EstimateClock::time_point kEstimateStart = EstimateClock::now();

EstimateClock::time_point atMs(double ms) {
    return kEstimateStart + duration_cast<EstimateClock::duration>(duration<double, std::milli>(ms));
}

struct EstimateStep {
    enum { sent, input, queued, forget } kind;
    int bytes;
    double atMs;
};

}  // namespace

TEST(LineFreeEstimate, FollowsWritesRepliesAndTheOutputQueue) {
    struct Case {
        const char* what;
        std::vector<EstimateStep> steps;
        double freeAtMs;   // after the steps; -1: the epoch (nothing written)
        bool confirmed;
    };
    const Case cases[] = {
        {"a request on a free line", {{EstimateStep::sent, 9, 0}}, 9, false},
        {"a write while the one before is still leaving", {{EstimateStep::sent, 9, 0}, {EstimateStep::sent, 5, 2}}, 14,
         false},
        {"a write after the line fell free", {{EstimateStep::sent, 9, 0}, {EstimateStep::sent, 5, 20}}, 25, false},
        {"a reply before the rate lets the request out", {{EstimateStep::sent, 9, 0}, {EstimateStep::input, 0, 0.5}},
         0.5, true},
        {"a reply after the request was out", {{EstimateStep::sent, 9, 0}, {EstimateStep::input, 0, 30}}, 9, true},
        {"the next request after an early reply",
         {{EstimateStep::sent, 9, 0}, {EstimateStep::input, 0, 0.5}, {EstimateStep::sent, 9, 1}}, 10, false},
        {"a port lagging behind the rate",
         {{EstimateStep::sent, 9, 0}, {EstimateStep::queued, 4, 209}}, 213, false},
        {"its queue empty at last",
         {{EstimateStep::sent, 9, 0}, {EstimateStep::queued, 4, 209}, {EstimateStep::queued, 0, 413}}, 213, true},
        {"an empty queue when the wait ran out", {{EstimateStep::sent, 9, 0}, {EstimateStep::queued, 0, 209}}, 9, true},
        {"forgotten", {{EstimateStep::sent, 9, 0}, {EstimateStep::forget, 0, 1}}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cLineFreeEstimate line;
        line.setByteTime(kEstimateByteTime);
        for (const EstimateStep& s : c.steps) {
            switch (s.kind) {
            case EstimateStep::sent: line.noteSent(static_cast<unsigned>(s.bytes), atMs(s.atMs)); break;
            case EstimateStep::input: line.noteInput(atMs(s.atMs)); break;
            case EstimateStep::queued: EXPECT_EQ(line.noteQueued(s.bytes, atMs(s.atMs)), s.bytes > 0); break;
            case EstimateStep::forget: line.forget(); break;
            }
        }
        EXPECT_EQ(line.freeAt(), c.freeAtMs < 0 ? EstimateClock::time_point{} : atMs(c.freeAtMs));
        EXPECT_EQ(line.confirmed(), c.confirmed);
    }
}

TEST(LineFreeEstimate, RepliesFasterThanTheRateNeverLetItRunAhead) {
    // Two minutes of live reads answered at once, as over a pseudo-terminal:
    // without the replies the estimate would end 6000 x 9 ms ahead.
    cLineFreeEstimate line;
    line.setByteTime(kEstimateByteTime);
    double now = 0;
    for (int i = 0; i < 6000; ++i, now += 0.1) {
        line.noteSent(9, atMs(now));
        line.noteInput(atMs(now + 0.05));
    }
    EXPECT_LE(line.freeAt(), atMs(now));
    line.noteSent(9, atMs(now));
    EXPECT_EQ(line.freeAt(), atMs(now) + 9 * kEstimateByteTime) << "the next request's own time only";
}
