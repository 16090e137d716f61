#pragma once

// The far end of a 9600 bit/s line for the benchmarks that run the whole
// program: the emulated controller speaks on its own pseudo-terminal, and the
// relay joins it to a paced line that the program opens.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include "far_end_priority.h"
#include "paced_line.h"

namespace bench {

// The emulator answers at once and the paced line alone paces the reply as
// the wire does, so each reply byte reaches the program when its stop bit
// ends (pacing it twice would add the emulator's own sleeping jitter to
// every reply).
class cPacedRelay {
public:
    using Clock = std::chrono::steady_clock;

    ~cPacedRelay() { stop(); }

    bool start(const std::string& emulatorPort) {
        fd_ = ::open(emulatorPort.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        termios raw{};
        ::tcgetattr(fd_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
        stopFd_ = ::eventfd(0, EFD_CLOEXEC);
        if (line.start([this](std::uint8_t b, Clock::time_point arrived) { toEmulator(b, arrived); }) != 0) return false;
        thread_ = std::thread([this] { fromEmulator(); });
        return true;
    }
    void stop() {
        const std::uint64_t one = 1;
        if (stopFd_ >= 0) (void)!::write(stopFd_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        line.stop();
        for (int* fd : {&fd_, &stopFd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    cPacedLine line;

    // The time between turns on the line: a request's first byte after the
    // reply before it has arrived (the program's turn), and a reply's first
    // byte after the request's last (the far end's turn: the emulator and this
    // relay). Each with the moment it ended.
    struct sTurn {
        Clock::time_point at;
        Clock::duration length{};
        bool farEnd = false;   // a far end's turn rather than the program's
    };
    std::vector<sTurn> turns() {
        std::lock_guard<std::mutex> g(turnsMutex_);
        return turns_;
    }

private:
    void toEmulator(std::uint8_t b, Clock::time_point arrived) {
        {
            // A byte arrives when its stop bit ends: the request began to
            // leave the program one byte time earlier.
            std::lock_guard<std::mutex> g(turnsMutex_);
            if (replyEnd_ != Clock::time_point{}) {
                const Clock::time_point began = arrived - line.byteTime();
                turns_.push_back({began, std::max(Clock::duration::zero(), began - replyEnd_), false});
                replyEnd_ = {};
            }
            lastRequestByte_ = arrived;
        }
        while (::write(fd_, &b, 1) < 0 && (errno == EAGAIN || errno == EINTR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void fromEmulator() {
        farEnd::raiseCallingThread();
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                {
                    // The paced line sends them after each other from now on.
                    std::lock_guard<std::mutex> g(turnsMutex_);
                    const Clock::time_point now = Clock::now();
                    if (replyEnd_ == Clock::time_point{} && lastRequestByte_ != Clock::time_point{}) {
                        turns_.push_back({now, now - lastRequestByte_, true});
                    }
                    replyEnd_ = std::max(replyEnd_, now) + n * line.byteTime();
                }
                line.send(std::vector<std::uint8_t>(buf, buf + n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int fd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
    std::mutex turnsMutex_;
    std::vector<sTurn> turns_;
    Clock::time_point replyEnd_{};         // when the reply's last byte reaches the program
    Clock::time_point lastRequestByte_{};  // when the request's last byte reached the far end
};

}  // namespace bench
