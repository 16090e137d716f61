#include "far_end_priority.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace farEnd {

int raiseCallingThread() {
    // On Linux the nice value is the thread's own, named by its thread id.
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return 0;
    // Without the privilege, RLIMIT_NICE may still allow part of the way.
    for (int nice = kWantedNice; nice < now; ++nice) {
        if (::setpriority(PRIO_PROCESS, self, nice) == 0) return nice;
        if (errno != EACCES && errno != EPERM) break;
    }
    return now;
}

}  // namespace farEnd
