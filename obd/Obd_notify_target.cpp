/*
 * Guards one daemon pointer with a mutex taken by every method.
 */
#include "obd/Obd_notify_target.h"

#include "framework/Mt_daemon.h"

cObdNotifyTarget gObdNotifyTarget;

void cObdNotifyTarget::set(cDaemon* daemon) {
    std::lock_guard<std::mutex> guard(mutex_);
    daemon_ = daemon;
}

void cObdNotifyTarget::clearIf(const cDaemon* daemon) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (daemon_ == daemon) daemon_ = nullptr;
}

cDaemon* cObdNotifyTarget::get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return daemon_;
}

bool cObdNotifyTarget::notify(const int& code, const std::intptr_t& value) {
    // The lock is held during the target's notify, which therefore must not call back into this
    // object: the mutex is not recursive.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!daemon_) return false;
    daemon_->notify(code, value);
    return true;
}
