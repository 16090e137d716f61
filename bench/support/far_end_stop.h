#pragma once

// A controlled fault for the benchmarks that host the far end of the line
// (the emulator, the relay, the paced line) in their own process: a helper
// process stops the benchmark's process (SIGSTOP) at a moment and lets it go
// on (SIGCONT) after a while, so every thread of the far end stands still at
// once, as on a machine that does not run them, while the program goes on.
// Nothing in the far end knows of it: the benchmark must find the pause in
// its own figures. An interactive shell sees the benchmark stop and takes
// the terminal back; it runs on in the background and ends by itself.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "process_stop.h"

namespace bench {

class cFarEndStop {
public:
    using Clock = std::chrono::steady_clock;

    cFarEndStop() = default;
    cFarEndStop(const cFarEndStop&) = delete;
    cFarEndStop& operator=(const cFarEndStop&) = delete;
    ~cFarEndStop() {
        finish();
        if (times_) {
            times_->~sTimes();
            ::munmap(times_, sizeof(sTimes));
        }
    }

    // Stops this process at `at` for `length`; false when no helper could be
    // made. Once only.
    bool start(Clock::time_point at, Clock::duration length) {
        if (helper_ > 0) return false;
        // The helper writes here when it stopped this process and when it let
        // it go on (steady-clock counts).
        void* shared = ::mmap(nullptr, sizeof(sTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return false;
        times_ = new (shared) sTimes{};
        int cancel[2];
        if (::pipe2(cancel, O_CLOEXEC) != 0) return false;
        const pid_t self = ::getpid();
        const processStop::sStatPath stat = processStop::statPathOf(self);
        const std::int64_t atNs = nanosOf(at.time_since_epoch());
        const std::int64_t lengthNs = nanosOf(length);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here: the process had threads.
            ::close(cancel[1]);
            runHelper(self, stat, cancel[0], atNs, lengthNs, times_);
        }
        ::close(cancel[0]);
        if (pid < 0) {
            ::close(cancel[1]);
            return false;
        }
        helper_ = pid;
        cancel_ = cancel[1];
        return true;
    }

    // Cancels a stop still to come, or waits for the one under way to end.
    void finish() {
        if (cancel_ >= 0) ::close(cancel_);
        cancel_ = -1;
        if (helper_ > 0) ::waitpid(helper_, nullptr, 0);
        helper_ = -1;
    }

    // When the process stood still, once it goes on again; nothing before
    // that, or when the stop did not come.
    std::optional<std::pair<Clock::time_point, Clock::time_point>> stopped() const {
        if (!times_) return std::nullopt;
        const std::int64_t continued = times_->continuedNs.load();
        if (continued == 0) return std::nullopt;
        return std::make_pair(Clock::time_point(std::chrono::nanoseconds(times_->stoppedNs.load())),
                              Clock::time_point(std::chrono::nanoseconds(continued)));
    }

private:
    // Shared with the helper process: lock-free, so safe across processes.
    struct sTimes {
        std::atomic<std::int64_t> stoppedNs{0};
        std::atomic<std::int64_t> continuedNs{0};
    };
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);

    // How long the helper waits for the target to stand before it counts the
    // stop anyway.
    static constexpr std::int64_t kStandBoundNs = 5'000'000'000;

    static std::int64_t nanosOf(Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    }

    [[noreturn]] static void runHelper(pid_t target, const processStop::sStatPath& stat, int cancel,
                                       std::int64_t atNs, std::int64_t lengthNs, sTimes* times) {
        using processStop::monotonicNs;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != target) ::_exit(0);
        // Raised like the far end, so that the stop lasts as long as asked
        // on a busy machine.
        sched_param param{};
        param.sched_priority = ::sched_get_priority_min(SCHED_RR);
        if (::sched_setscheduler(0, SCHED_RR, &param) != 0) ::setpriority(PRIO_PROCESS, 0, -20);
        for (std::int64_t left = atNs - monotonicNs(); left > 0; left = atNs - monotonicNs()) {
            const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
            pollfd p{cancel, POLLIN, 0};
            if (::ppoll(&p, 1, &wait, nullptr) > 0) ::_exit(0);   // closed: cancelled
        }
        // From the moment it stands to the signal that ends it: within the
        // time it stood still.
        const std::int64_t stoppedNs = processStop::stopAndWait(target, stat, kStandBoundNs);
        times->stoppedNs = stoppedNs;
        const std::int64_t endNs = stoppedNs + lengthNs;
        const timespec end{static_cast<time_t>(endNs / 1'000'000'000), static_cast<long>(endNs % 1'000'000'000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
        }
        times->continuedNs = monotonicNs();
        ::kill(target, SIGCONT);
        ::_exit(0);
    }

    pid_t helper_ = -1;
    int cancel_ = -1;
    sTimes* times_ = nullptr;
};

}  // namespace bench
