#pragma once

#include <chrono>
#include <thread>

#include <sys/prctl.h>

// Sleeps until a moment on an emulated line's clock. The kernel may end a
// timed sleep as late as the thread's timer slack (50 us by default), more
// than half a byte's time at 115200 baud; a thread that paces a line asks
// for 1 us once.
inline void sleepUntilOnTime(std::chrono::steady_clock::time_point when) {
    thread_local const bool tight = ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
    (void)tight;
    std::this_thread::sleep_until(when);
}
