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
#include "line_turns.h"
#include "paced_line.h"

namespace bench {

// The emulator answers at once and the paced line alone paces the reply as
// the wire does, so each reply byte reaches the program when its stop bit
// ends (pacing it twice would add the emulator's own sleeping jitter to
// every reply). The line reports its own timing to the relay's log, from
// which the turns of each side come.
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
        cPacedLine::sWatch watch;
        watch.lookEvery = kLookEvery;
        watch.received = [this](std::size_t bytes, Clock::time_point emptyAt, Clock::time_point seen) {
            std::lock_guard<std::mutex> g(logMutex_);
            log_.programBytes(bytes, emptyAt, seen);
        };
        watch.sent = [this](Clock::time_point due, Clock::time_point written) {
            std::lock_guard<std::mutex> g(logMutex_);
            log_.farEndByte(due, written);
        };
        line.setWatch(std::move(watch));
        if (line.start([this](std::uint8_t b, Clock::time_point) { toEmulator(b); }) != 0) return false;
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

    // The times the line stood still, each side's (line_turns.h), with the
    // moment each ended.
    std::vector<sLineTurn> turns() {
        std::vector<sLineBurst> bursts;
        {
            std::lock_guard<std::mutex> g(logMutex_);
            bursts = log_.bursts();
        }
        return lineTurns(std::move(bursts), line.byteTime());
    }

private:
    // The line's receiver looks this often even when nothing comes, so that
    // a late look shows; a look later by more than the slack is the far end's
    // lateness.
    static constexpr Clock::duration kLookEvery = std::chrono::milliseconds(1);
    static constexpr Clock::duration kLookSlack = std::chrono::milliseconds(1);

    void toEmulator(std::uint8_t b) {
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
                line.send(std::vector<std::uint8_t>(buf, buf + n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int fd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
    std::mutex logMutex_;
    cLineLog log_{line.byteTime(), kLookEvery, kLookSlack};
};

}  // namespace bench
