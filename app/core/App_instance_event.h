#pragma once

#include <string>

// The program's named single-instance event, made of two files in a per-user
// folder: "<name>.lock", which the first instance holds locked (flock) for its
// lifetime, and "<name>.wake", a FIFO that later instances write a byte into
// to signal the first. The first instance reads the FIFO without waiting, so
// a signal is consumed by the check that sees it and several signals before
// a check count as one, as with an automatic-reset event.
//
// The lock goes with the process, so a crashed first instance leaves nothing
// that keeps the next start from being the first.
class cInstanceEvent {
public:
    enum class eOpened {
        created,         // this is the first instance: the event is ours
        alreadyExisted,  // another instance holds it; set() signals that one
        failed,          // no event could be had (no folder, bad name, ...)
    };

    cInstanceEvent() = default;
    ~cInstanceEvent();
    cInstanceEvent(const cInstanceEvent&) = delete;
    cInstanceEvent& operator=(const cInstanceEvent&) = delete;

    // Creates or opens the event "name" in folder. A name must be a plain
    // file name; the folder must exist.
    eOpened open(const std::string& folder, const std::string& name);
    void close();
    bool isOpen() const { return lockFd_ >= 0; }

    // Signals the instance that created the event; false when nothing could
    // be written (no such instance, or it does not listen).
    bool set();
    // The creator's zero-time check: true when a signal came since the last
    // check, and consumes it.
    bool consume();

    // Where the events of this user live: $XDG_RUNTIME_DIR when it is an
    // existing folder, else the program's per-user config folder (created
    // when missing).
    static std::string defaultFolder();

private:
    int lockFd_ = -1;       // the lock file; locked by the creator
    int wakeFd_ = -1;       // the creator's end of the FIFO
    std::string wakePath_;  // for later instances' set()
};
