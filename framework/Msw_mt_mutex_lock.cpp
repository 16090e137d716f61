/*
 * Unlocks the guarded mutex at scope end, skipping a null one.
 */
#include "framework/Mt_mutex_lock.h"

cMutexLock::~cMutexLock() {
    if (!released_ && mutex_) mutex_->unlock();
}
