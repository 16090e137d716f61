#pragma once

// Watches code that is handed a named pipe where it expects a file (the pipe
// itself or a link to it) and must not wait for a writer. Should the code
// still wait after the time-out, the watchdog opens the pipe for writing
// and closes it again, which ends the wait (the reader then sees the end of
// the input), so the test fails instead of hanging.
//
//     cFifoWatchdog watchdog(fifoPath);
//     codeThatOpensTheChosenFile();
//     EXPECT_FALSE(watchdog.finish()) << "waited for a writer";

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class cFifoWatchdog {
public:
    explicit cFifoWatchdog(std::string fifoPath, std::chrono::milliseconds timeout = std::chrono::seconds(5))
        : fifoPath_(std::move(fifoPath)), thread_([this, timeout] { watch(timeout); }) {}
    ~cFifoWatchdog() { finish(); }
    cFifoWatchdog(const cFifoWatchdog&) = delete;
    cFifoWatchdog& operator=(const cFifoWatchdog&) = delete;

    // The watched code has returned: true when it had to be released.
    bool finish() {
        {
            const std::lock_guard<std::mutex> g(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return released_;
    }

private:
    void watch(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, timeout, [this] { return done_; })) return;
        // Without waiting: an open for writing fails at once while no reader
        // waits, and then it is tried again until the code returns.
        while (!done_) {
            const int fd = ::open(fifoPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
            changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
        }
    }

    std::string fifoPath_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool released_ = false;
    std::thread thread_;
};
