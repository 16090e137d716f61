#pragma once

// Stopping a process from another, with only async-signal-safe calls, so that
// a child forked from a process with threads may do it. SIGSTOP takes hold
// only once a thread of the target runs to take it (on a busy machine that
// can be tens of milliseconds later): the stop counts from the moment the
// target is seen standing.

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace bench::processStop {

// The target's stat file, named before the fork.
struct sStatPath {
    char text[48] = {};
};

inline sStatPath statPathOf(pid_t pid) {
    sStatPath path;
    char digits[16];
    int n = 0;
    for (unsigned long v = static_cast<unsigned long>(pid); n == 0 || v > 0; v /= 10) {
        digits[n++] = static_cast<char>('0' + v % 10);
    }
    const char head[] = "/proc/", tail[] = "/stat";
    std::size_t at = 0;
    for (const char* c = head; *c; ++c) path.text[at++] = *c;
    while (n > 0) path.text[at++] = digits[--n];
    for (const char* c = tail; *c; ++c) path.text[at++] = *c;
    return path;
}

// The steady clock is the monotonic clock.
inline std::int64_t monotonicNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Whether the process's first thread stands stopped ('T' after its name):
// it takes a process's stop for every thread, and none runs on after it.
inline bool standsStopped(const sStatPath& path) {
    const int fd = ::open(path.text, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // "pid (name) state ...": the name may hold brackets, so the last one.
    for (ssize_t i = n - 1; i >= 0; --i) {
        if (buf[i] == ')') return i + 2 < n && buf[i + 2] == 'T';
    }
    return false;
}

// Stops the target and waits until it stands, within boundNs; the moment it
// was seen standing (or the bound ran out).
inline std::int64_t stopAndWait(pid_t target, const sStatPath& path, std::int64_t boundNs) {
    ::kill(target, SIGSTOP);
    const std::int64_t giveUp = monotonicNs() + boundNs;
    while (!standsStopped(path) && monotonicNs() < giveUp) {
        const timespec look{0, 100'000};
        ::nanosleep(&look, nullptr);
    }
    return monotonicNs();
}

}  // namespace bench::processStop
