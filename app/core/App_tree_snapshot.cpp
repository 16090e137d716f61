/*
 * Both functions check the pointer, take the lock, use the tree and unlock.
 */
#include "app/core/App_tree_snapshot.h"

#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

bool snapshotLiveTree(cDevTarvos& copy) {
    if (!gDevice || gDevice->lock() != errOk) return false;
    copy.assign(*gDevice);
    gDevice->unlock();
    return true;
}

// read must return normally, because the unlock is a plain call after it.
bool readLiveTree(const std::function<void(const cDevTarvos&)>& read) {
    if (!gDevice || gDevice->lock() != errOk) return false;
    read(*gDevice);
    gDevice->unlock();
    return true;
}
