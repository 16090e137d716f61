/*
 * Implements an event as a non-blocking eventfd whose counter is above zero while the event is
 * signalled. set() adds to the counter, and reset() or an automatic event's consume() reads it
 * back to zero. Every wait goes through waitAny(), which polls the descriptors and then lets
 * consume() decide whether this caller got the signal.
 */
#include <cerrno>
#include <chrono>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "framework/Bs_result.h"
#include "framework/Mt_event.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline (rounded up), -1 for a wait without limit.
int remainingMs(bool forever, Clock::time_point deadline) {
    if (forever) return -1;
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounding down would turn the last 0.4 ms into 0 and make the wait spin on poll; rounded up
    // it sleeps 1 ms.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

cEvent::cEvent() = default;

cEvent::cEvent(const bool& manualReset, const bool& initiallySet) { create(manualReset, initiallySet); }

cEvent::~cEvent() { close(); }

int cEvent::create(const bool& manualReset, const bool& initiallySet) {
    close();
    // Non-blocking, because reset() and consume() read a counter that may already be zero and must
    // not hang on it.
    int fd = ::eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return errSystem;
    handle_ = fd;
    manualReset_ = manualReset;
    return errOk;
}

void cEvent::close() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

bool cEvent::set() {
    if (handle_ < 0) return false;
    // Raised before the write, so the count is already up when a waiter sees the descriptor
    // readable; pairs with the acquire load in consume().
    generation_.fetch_add(1, std::memory_order_release);
    std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(handle_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    // EAGAIN only when the counter is about to overflow: it is signalled anyway
    return n == sizeof one || (n < 0 && errno == EAGAIN);
}

bool cEvent::reset() {
    if (handle_ < 0) return false;
    std::uint64_t value;
    ssize_t n;
    do {
        n = ::read(handle_, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == sizeof value || (n < 0 && errno == EAGAIN);
}

bool cEvent::consume() {
    if (handle_ < 0) return false;
    (void)generation_.load(std::memory_order_acquire);
    // A manual event is not read, so it stays signalled for the other waiters until reset().
    if (manualReset_) return true;
    std::uint64_t value;
    ssize_t n;
    do {
        n = ::read(handle_, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == sizeof value;  // EAGAIN: another waiter took it first
}

bool cEvent::isSet() { return wait(0) != errTimeout; }

int cEvent::wait(const int& ms) {
    cEvent* self = this;
    int r = waitAny(&self, 1, ms);
    return r == 0 ? errOk : r;
}

int cEvent::waitAny(cEvent* const* events, std::size_t count, const int& ms) {
    if (count == 0) return errBadArgument;
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!events[i] || events[i]->handle_ < 0) return errSystem;
        fds[i] = pollfd{events[i]->handle_, POLLIN, 0};
    }
    const bool forever = ms < 0;
    // Fixed once, so that retries after EINTR or a lost signal do not lengthen the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : ms);
    for (;;) {
        for (auto& p : fds) p.revents = 0;
        int n = ::poll(fds.data(), fds.size(), remainingMs(forever, deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errSystem;
        }
        // The lowest signalled index wins; events after it are not consumed.
        for (std::size_t i = 0; i < count; ++i) {
            if (fds[i].revents & (POLLERR | POLLNVAL)) return errSystem;
            if ((fds[i].revents & POLLIN) && events[i]->consume()) return static_cast<int>(i);
        }
        // When another waiter took the signal, n is above 0 and the loop polls again for the time
        // left.
        if (n == 0 && !forever && Clock::now() >= deadline) return errTimeout;
    }
}
