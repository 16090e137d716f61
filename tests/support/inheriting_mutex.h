#pragma once

#include <pthread.h>

// A mutex whose holder runs at the priority of the highest thread waiting
// for it. A far end's serving thread runs raised (far_end_priority.h) and
// shares its state with the test's own thread, which runs at the normal
// priority: on a busy machine a test thread preempted inside a short hold
// would otherwise keep the far end waiting for as long as the scheduler
// leaves it off the processor, longer than the program's allowance.
class cInheritingMutex {
public:
    cInheritingMutex() {
        pthread_mutexattr_t attributes;
        ::pthread_mutexattr_init(&attributes);
        ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        ::pthread_mutex_init(&mutex_, &attributes);
        ::pthread_mutexattr_destroy(&attributes);
    }
    ~cInheritingMutex() { ::pthread_mutex_destroy(&mutex_); }
    cInheritingMutex(const cInheritingMutex&) = delete;
    cInheritingMutex& operator=(const cInheritingMutex&) = delete;

    void lock() { ::pthread_mutex_lock(&mutex_); }
    bool try_lock() { return ::pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { ::pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};
