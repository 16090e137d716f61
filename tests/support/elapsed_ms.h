#pragma once

#include <chrono>

// Milliseconds gone since t0 on the steady clock: what the tests' bounded waits
// compare with their limits.
inline long long msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}
