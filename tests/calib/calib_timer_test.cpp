// The calibrations' millisecond timer against a test clock.

#include <gtest/gtest.h>

#include <cstdint>

#include "calib/Calib_timer.h"
#include "framework/Bs_tick.h"

namespace {

// Drives a millisecond timer from a hand-set tick count and checks its running state, expiry and
// progress. Each test changes the fixture's tick variable, which the installed tick source reads
// anew on every call, so no real time passes. Progress is elapsed time over duration, and expiry
// begins once the elapsed time reaches the duration.
class CalibTimer : public ::testing::Test {
protected:
    // Test clocks never start at 0, which a timer takes for "stopped".
    std::uint32_t now = 5000;
    cScopedTickSource clock{[this] { return now; }};
    cCalibTimer timer;
};

}  // namespace

TEST_F(CalibTimer, ANewTimerIsStoppedWithoutDuration) {
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(timer.expired());
    EXPECT_EQ(timer.progress(), 0.0f);
    now += 100000;
    EXPECT_FALSE(timer.expired());
    EXPECT_EQ(timer.progress(), 0.0f);
}

TEST_F(CalibTimer, ProgressAndExpiryAlongARunningInterval) {
    struct Step {
        std::uint32_t after;   // ms since the start
        float progress;
        bool expired;
    };
    const Step steps[] = {
        {0, 0.0f, false},  {1, 0.0005f, false}, {1000, 0.5f, false}, {1999, 0.9995f, false},
        {2000, 1.0f, true}, {3000, 1.5f, true},  {20000, 10.0f, true},
    };
    timer.setDuration(2000, true);
    // The steps are offsets from this start, not from each other, so the start must be kept before
    // the loop overwrites the clock.
    const std::uint32_t started = now;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        now = started + s.after;
        EXPECT_TRUE(timer.isRunning());   // never stops itself
        EXPECT_EQ(timer.expired(), s.expired);
        // Progress is not capped at 1: 3000 ms of 2000 gives 1.5.
        EXPECT_FLOAT_EQ(timer.progress(), s.progress);
    }
}

TEST_F(CalibTimer, ADurationOfZeroExpiresAtOnceWithProgressZero) {
    timer.setDuration(0, true);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_TRUE(timer.expired());
    // Elapsed and duration are both 0 here, so a plain division would give NaN instead of 0.
    EXPECT_EQ(timer.progress(), 0.0f);
}

TEST_F(CalibTimer, StopKeepsTheDurationForTheNextStart) {
    timer.setDuration(400, true);
    now += 300;
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(timer.expired());
    EXPECT_EQ(timer.progress(), 0.0f);
    now += 1000;
    // By now 1300 ms have passed since the start, well over 400, yet a stopped timer does not
    // expire.
    EXPECT_FALSE(timer.expired());

    timer.start();   // the same 400 ms again, from now
    now += 399;
    EXPECT_FALSE(timer.expired());
    now += 1;
    EXPECT_TRUE(timer.expired());
    EXPECT_FLOAT_EQ(timer.progress(), 1.0f);
}

TEST_F(CalibTimer, StartAndSetDurationStartNowRestartARunningTimer) {
    timer.setDuration(1000, true);
    now += 900;
    timer.start();
    now += 500;
    EXPECT_FALSE(timer.expired());
    // 500 ms since the second start; counted from the first it would be 1400 and already expired.
    EXPECT_FLOAT_EQ(timer.progress(), 0.5f);

    now += 1000;
    ASSERT_TRUE(timer.expired());
    timer.setDuration(1000, true);
    EXPECT_FALSE(timer.expired());
    EXPECT_EQ(timer.progress(), 0.0f);
}

TEST_F(CalibTimer, SetDurationWithoutStartMeasuresTheOldStartAgainstTheNewDuration) {
    // stopped: only the duration changes
    timer.setDuration(500, false);
    EXPECT_FALSE(timer.isRunning());
    timer.start();
    now += 600;
    EXPECT_TRUE(timer.expired());

    // running: the start stays
    timer.setDuration(1000, false);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_FALSE(timer.expired());
    // 600 ms have run since the start: expired against 500, but 0.6 of 1000.
    EXPECT_FLOAT_EQ(timer.progress(), 0.6f);
    now += 400;
    EXPECT_TRUE(timer.expired());
    timer.setDuration(2000, false);
    // The elapsed 1000 ms are now half of 2000, so an expired timer is unexpired again.
    EXPECT_FLOAT_EQ(timer.progress(), 0.5f);
}

TEST_F(CalibTimer, AnIntervalAcrossTheWrapOfTheTickCount) {
    now = 0xFFFFFFFFu - 1000 + 1;   // 2^32 - 1000
    timer.setDuration(2000, true);
    const std::pair<std::uint32_t, bool> readings[] = {
        {0xFFFFFFFFu, false}, {0, false}, {1, false}, {999, false}, {1000, true}, {1001, true}, {50000, true},
    };
    // Elapsed time has to be an unsigned difference modulo 2^32: tick 999 is 1000 + 999 = 1999 ms
    // after the start, tick 1000 is 2000.
    for (const auto& [tick, expired] : readings) {
        SCOPED_TRACE(tick);
        now = tick;
        EXPECT_EQ(timer.expired(), expired);
    }
    now = 0;
    EXPECT_FLOAT_EQ(timer.progress(), 0.5f);
}

TEST_F(CalibTimer, AStartAtTickZeroStillRuns) {
    now = 0;
    timer.setDuration(10, true);
    EXPECT_TRUE(timer.isRunning());
    now = 5;
    EXPECT_FALSE(timer.expired());
    // 11 rather than 10 leaves one tick of slack, so the check holds whether the start counts from
    // tick 0 or 1.
    now = 11;
    EXPECT_TRUE(timer.expired());
}
