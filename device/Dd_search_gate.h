#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class cSearchGate;

// A hold on a device daemon's search (cDevDaemon::holdSearch): while it
// lasts, the daemon takes no controller's answer into the tree. Released
// when it goes; it may outlive the daemon.
class cSearchHold {
public:
    cSearchHold() = default;
    ~cSearchHold() { release(); }
    cSearchHold(cSearchHold&& other) noexcept = default;
    cSearchHold& operator=(cSearchHold&& other) noexcept;
    cSearchHold(const cSearchHold&) = delete;
    cSearchHold& operator=(const cSearchHold&) = delete;

    bool isHeld() const { return gate_ != nullptr; }
    void release();

private:
    friend class cSearchGate;
    explicit cSearchHold(std::shared_ptr<cSearchGate> gate) : gate_(std::move(gate)) {}
    std::shared_ptr<cSearchGate> gate_;
};

// Between a device daemon that searches for a controller and work on the
// tree that must not mix with a controller's identity and values (a vehicle
// data file loaded while none is connected). The daemon reports whether the
// controller answered its identification; other threads hold the search
// only while nothing answers.
class cSearchGate : public std::enable_shared_from_this<cSearchGate> {
public:
    // Any thread: a hold while no controller has answered since the last
    // unanswered identification, else an empty one.
    cSearchHold hold();
    // Daemon thread: a controller answered. Waits while the search is held,
    // asking stopped now and then; false when stopped ended the wait (the
    // answer is then not the daemon's to use).
    bool admitAnswer(const std::function<bool()>& stopped);
    // Daemon thread: an identification went unanswered; also when the
    // daemon's thread ends.
    void noAnswer();
    // Whether a controller answered (and has not gone silent since).
    bool isAnswering();

private:
    friend class cSearchHold;
    void release();

    std::mutex mutex_;
    std::condition_variable released_;
    int holds_ = 0;
    bool answering_ = false;
};
