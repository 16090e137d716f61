#pragma once

#include "framework/Bs_object.h"
#include "framework/Mt_mutex.h"

// Scope guard for a mutex the caller has already locked: unlocks it once on
// destruction.
class cMutexLock : public cObject {
public:
    explicit cMutexLock(cMutex* mutex) : mutex_(mutex) {}
    ~cMutexLock() override;

private:
    bool released_ = false;
    cMutex* mutex_;
};
