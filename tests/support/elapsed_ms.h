#pragma once

#include <chrono>

// Milliseconds gone since t0 on the steady clock: what the tests' bounded waits
// compare with their limits.
inline long long msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Milliseconds from one moment to another, signed and to the fraction: what a
// test compares when it orders two moments, so that a failure prints how far
// apart they were (a time point itself prints as its raw bytes).
inline double msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}
