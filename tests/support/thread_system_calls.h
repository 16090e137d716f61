#pragma once

// The calling thread's read and write system calls and wake-ups, for the
// port's tests and the benchmark of its replies.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/base/Msw_sanitizers.h"
#include "thread_wake_ups.h"

// The calling thread's read and write system calls so far (the kernel's
// per-thread counts); the look itself costs a few reads, which
// cThreadCallCounter leaves out.
struct sSystemCalls {
    long reads = 0;
    long writes = 0;
};

inline sSystemCalls threadSystemCalls() {
    std::ifstream io("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/io");
    sSystemCalls c{-1, -1};
    std::string key;
    while (io >> key) {
        if (key == "syscr:") io >> c.reads;
        if (key == "syscw:") io >> c.writes;
    }
    return c;
}

// Whether one write of ours shows as one in the counts.
inline bool countedOnce() {
    const sSystemCalls before = threadSystemCalls();
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const char byte = 0;
    const bool wrote = ::write(fd, &byte, 1) == 1;
    ::close(fd);
    const sSystemCalls after = threadSystemCalls();
    const sSystemCalls look = threadSystemCalls();
    return wrote && before.writes >= 0 && after.writes - before.writes == 1 && look.reads > after.reads;
}

// Whether the counts above are this code's own. A sanitizer's runtime
// writes to a pipe of its own from the thread it checks (to learn whether
// memory can be read), and some sandboxes show the file with zeros or not
// at all: one write of ours must count as one.
inline bool systemCallsAreCounted() {
#if defined(KARSOLIN_ADDRESS_SANITIZER) || defined(KARSOLIN_THREAD_SANITIZER)
    return false;
#else
    return countedOnce();
#endif
}

// Counts the system calls and wake-ups of whatever runs between start() and
// stop() on the calling thread.
class cThreadCallCounter {
public:
    void start() {
        const sSystemCalls a = threadSystemCalls();
        const sSystemCalls b = threadSystemCalls();
        lookReads_ = b.reads - a.reads;
        lookWrites_ = b.writes - a.writes;
        wakeUps_ = threadWakeUps();
        before_ = threadSystemCalls();
    }
    void stop() {
        const sSystemCalls after = threadSystemCalls();
        wakeUps = threadWakeUps() - wakeUps_;
        reads = after.reads - before_.reads - lookReads_;
        writes = after.writes - before_.writes - lookWrites_;
    }
    long reads = -1;
    long writes = -1;
    long wakeUps = -1;

private:
    sSystemCalls before_;
    long lookReads_ = 0;
    long lookWrites_ = 0;
    long wakeUps_ = 0;
};
