#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Takes CAP_SYS_NICE out of the calling thread's effective set, so that it
// and the threads it creates meet the system as a workshop user's would,
// even in a test run as root. Capabilities belong to each thread: the rest
// of the process keeps its own. false when the system refuses.
inline bool dropCallingThreadsCapSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}
