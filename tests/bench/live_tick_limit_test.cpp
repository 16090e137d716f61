// The wire's limit for live ticks beside the other traffic of the same run,
// and the ticks achieved against it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "bench/support/live_tick_limit.h"

namespace {

using eLimitState = bench::sLiveTickLimit::eState;

// Plain totals go in, with no request record, so each figure can be checked by hand. For 70 ticks
// of 3360 bytes beside 2400 other bytes in 10 s: 240 other bytes a second, 48 bytes a tick, a
// limit of (960 - 240) / 48 = 15, 7 ticks achieved and a ratio of 7 / 15.
TEST(LiveTickLimit, TheWireLeftBesideTheRunsOtherTrafficInTicksOfTheMeasuredSize) {
    struct sCase {
        const char* name;
        std::size_t ticks, tickBytes, otherBytes;
        double seconds, wire;
        eLimitState state;
        double otherPerSecond, bytesPerTick, limit, achieved, ratio;
    };
    // The order of the checks shows in the last rows: no measured time gives noTicks and zero
    // figures even with 5 ticks counted, and a full wire comes before missing ticks. A full wire
    // has limit and ratio 0 but keeps what was achieved, as in 3 ticks over 2 s = 1.5.
    const sCase cases[] = {
        {"ticks alone: the whole wire is theirs", 100, 4800, 0, 10, 960,
         eLimitState::measured, 0, 48, 20, 10, 0.5},
        {"the other traffic's bytes a second come off the wire", 70, 3360, 2400, 10, 960,
         eLimitState::measured, 240, 48, 15, 7, 7.0 / 15},
        {"more ticks beside the same other traffic: the same limit", 140, 6720, 2400, 10, 960,
         eLimitState::measured, 240, 48, 15, 14, 14.0 / 15},
        {"a tick's size as measured, framing and longer replies included", 10, 600, 0, 1, 960,
         eLimitState::measured, 0, 60, 16, 10, 0.625},
        {"ticks of different sizes: their mean", 2, 100, 0, 1, 960,
         eLimitState::measured, 0, 50, 19.2, 2, 2 / 19.2},
        {"a slower line", 5, 240, 120, 1, 480,
         eLimitState::measured, 120, 48, 7.5, 5, 5 / 7.5},
        {"more than the limit shows above one, not cut to it", 21, 1008, 0, 1, 960,
         eLimitState::measured, 0, 48, 20, 21, 1.05},
        {"the other traffic alone fills the wire: no room and no ratio", 3, 144, 960, 1, 960,
         eLimitState::wireFull, 960, 48, 0, 3, 0},
        {"the other traffic beyond the wire", 3, 144, 4000, 2, 960,
         eLimitState::wireFull, 2000, 48, 0, 1.5, 0},
        {"a full wire without ticks is still a full wire", 0, 0, 1000, 1, 960,
         eLimitState::wireFull, 1000, 0, 0, 0, 0},
        {"no ticks: nothing to size one by, no limit", 0, 0, 100, 1, 960,
         eLimitState::noTicks, 100, 0, 0, 0, 0},
        {"no time measured: nothing", 5, 240, 100, 0, 960,
         eLimitState::noTicks, 0, 0, 0, 0, 0},
    };
    for (const sCase& c : cases) {
        const bench::sLiveTickLimit l = bench::liveTickLimit(c.ticks, c.tickBytes, c.otherBytes, c.seconds, c.wire);
        EXPECT_EQ(l.state, c.state) << c.name;
        // The wire's rate is handed back as given in every state, even when no time was measured.
        EXPECT_DOUBLE_EQ(l.wireBytesPerSecond, c.wire) << c.name;
        EXPECT_NEAR(l.otherBytesPerSecond, c.otherPerSecond, 1e-9) << c.name;
        EXPECT_NEAR(l.bytesPerTick, c.bytesPerTick, 1e-9) << c.name;
        EXPECT_NEAR(l.limit, c.limit, 1e-9) << c.name;
        EXPECT_NEAR(l.achieved, c.achieved, 1e-9) << c.name;
        EXPECT_NEAR(l.ratio, c.ratio, 1e-9) << c.name;
        // Rows without seconds, ticks or a limit each leave a division with zero below the line,
        // and no figure may come out as infinity or NaN.
        for (double figure : {l.otherBytesPerSecond, l.bytesPerTick, l.limit, l.achieved, l.ratio}) {
            EXPECT_TRUE(std::isfinite(figure)) << c.name;
        }
    }
}

}  // namespace
