// The tick count: monotonic milliseconds that a test can replace.

#include <thread>

#include <gtest/gtest.h>

#include "framework/Bs_tick.h"

TEST(TickCount, FollowsTheMonotonicClockAndWrapsAsAnUnsigned32BitCount) {
    const std::uint32_t before = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t elapsed = tickCount() - before;  // wrap-safe difference
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(TickCount, ATestClockTakesItsPlaceUntilItGoes) {
    std::uint32_t now = 0xFFFFFFF0u;
    {
        cScopedTickSource clock([&] { return now; });
        EXPECT_EQ(tickCount(), 0xFFFFFFF0u);
        now += 0x20;  // past the wrap
        EXPECT_EQ(tickCount(), 0x10u);
        EXPECT_EQ(tickCount() - 0xFFFFFFF0u, 0x20u);
    }
    now = 7;
    EXPECT_NE(tickCount(), 7u);  // the monotonic clock is back
}
