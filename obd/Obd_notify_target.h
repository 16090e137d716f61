#pragma once

#include <cstdint>
#include <mutex>

class cDaemon;

// The daemon that the OBD module library's reports are passed to, or none.
// The library may report from any thread: notify runs under a lock that set
// also takes, so once set(nullptr) has returned no report reaches the old
// daemon any more. Clear the target before deleting its daemon.
class cObdNotifyTarget {
public:
    void set(cDaemon* daemon);
    cDaemon* get() const;
    // Clears the target when it is daemon, in one step with the test.
    void clearIf(const cDaemon* daemon);
    // Calls the target's notify with the code and the value; false when no
    // target is set. Exceptions of the target pass through.
    bool notify(const int& code, const std::intptr_t& value);

private:
    mutable std::mutex mutex_;
    cDaemon* daemon_ = nullptr;
};

// Nothing in the program sets it, so module reports go nowhere.
extern cObdNotifyTarget gObdNotifyTarget;
