#pragma once

#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

// How often a thread of this process has gone to sleep and been woken again
// (its voluntary context switches) since it started; -1 when unknown. A
// thread's tid is cThread::threadId(); 0 means the calling thread.
inline long threadWakeUps(long tid = 0) {
    if (tid == 0) tid = static_cast<long>(::syscall(SYS_gettid));
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
            long n = -1;
            status >> n;
            return n;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}
