#include "far_end_priority.h"

#include <atomic>
#include <cerrno>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace farEnd {

namespace {

id_t callingThreadId() { return static_cast<id_t>(::syscall(SYS_gettid)); }

std::atomic<bool> normalPriorityKept{false};

}  // namespace

void keepNormalPriority() { normalPriorityKept = true; }

void raiseCallingThread() {
    if (normalPriorityKept) return;
    int policy = SCHED_OTHER;
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) == 0 && policy != SCHED_OTHER) return;
    // A real-time thread runs as soon as it is woken, before every thread of
    // the normal policy; the lowest level keeps it below the system's own.
    param.sched_priority = ::sched_get_priority_min(SCHED_RR);
    if (::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0) return;
    // On Linux the nice value is the thread's own, named by its thread id.
    const id_t self = callingThreadId();
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
    // Without the privilege, RLIMIT_NICE may still allow part of the way.
    for (int nice = kWantedNice; nice < now; ++nice) {
        if (::setpriority(PRIO_PROCESS, self, nice) == 0) return;
        if (errno != EACCES && errno != EPERM) return;
    }
}

std::string callingThreadPriority() {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) != 0) return "unknown";
    if (policy == SCHED_RR) return "round-robin " + std::to_string(param.sched_priority);
    if (policy == SCHED_FIFO) return "first-in-first-out " + std::to_string(param.sched_priority);
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, callingThreadId());
    return errno == 0 ? "nice " + std::to_string(nice) : "unknown";
}

}  // namespace farEnd
