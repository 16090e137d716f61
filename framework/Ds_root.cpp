/*
 * Joins the top container of a tree to its lock and change event.
 */
#include "framework/Ds_root.h"

#include "framework/Bs_result.h"

cRoot::cRoot() : cContainer(std::string(), nullptr), treeLock_(false), changeEvent_(false, false) {}

cRoot::~cRoot() = default;

std::string cRoot::getPath() const { return std::string(); }

int cRoot::lock() { return treeLock_.lock(waitForever); }

bool cRoot::unlock() { return treeLock_.unlock(); }

bool cRoot::unlockAndNotify() {
    notifications_.fetch_add(1);
    (void)treeLock_.unlock();
    // Set after the release, so a woken thread need not wait for this level of the lock.
    return changeEvent_.set();
}
