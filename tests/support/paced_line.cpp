#include "paced_line.h"

#include "far_end_priority.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits for the port's bytes or the stop; a watched line looks again after
// lookEvery at the latest. poll's result.
int waitForBytes(pollfd (&fds)[2], cPacedLine::Clock::duration lookEvery) {
    if (lookEvery <= cPacedLine::Clock::duration::zero()) return ::poll(fds, 2, -1);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(lookEvery).count();
    const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    return ::ppoll(fds, 2, &t, nullptr);
}

}  // namespace

cPacedLine::cPacedLine(int baud)
    : byteTime_(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud))) {}

cPacedLine::~cPacedLine() { stop(); }

int cPacedLine::start(ByteHandler onByte) {
    if (master_ >= 0) return -1;
    termios raw{};
    ::cfmakeraw(&raw);
    char name[256] = {};
    // The slave side stays open here too, so that the line lives while the
    // port under test opens and closes it.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return -1;
    portName_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        stop();
        return -1;
    }
    onByte_ = std::move(onByte);
    stopping_ = false;
    receiver_ = std::thread([this] { receive(); });
    transmitter_ = std::thread([this] { transmit(); });
    return 0;
}

void cPacedLine::stop() {
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(stopFd_, &one, sizeof one);
    }
    {
        std::lock_guard<cInheritingMutex> g(mutex_);
        stopping_ = true;
    }
    more_.notify_all();
    if (receiver_.joinable()) receiver_.join();
    if (transmitter_.joinable()) transmitter_.join();
    for (int* fd : {&master_, &slave_, &stopFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void cPacedLine::send(const std::vector<std::uint8_t>& bytes) {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<cInheritingMutex> g(mutex_);
        for (std::uint8_t b : bytes) outgoing_.emplace_back(b, now);
    }
    more_.notify_all();
}

bool cPacedLine::sleepUntil(Clock::time_point when) {
    for (;;) {
        const auto left = when - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd p{stopFd_, POLLIN, 0};
        const int n = ::ppoll(&p, 1, &t, nullptr);
        if (n > 0) return false;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Bytes that wait in the pseudo-terminal stand for bytes the port's UART has
// queued: each leaves the line one byte time after the one before, or after
// it was seen, whichever is later. Deadlines are absolute, so late wake-ups
// do not slow the line down.
void cPacedLine::receive() {
    farEnd::raiseCallingThread();
    Clock::time_point lineFree{};
    // The times are taken before the looks they vouch for: the thread may
    // stand still between a look and the clock read after it.
    Clock::time_point emptyAt = Clock::now();
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const Clock::time_point lookFrom = Clock::now();
        const int n = waitForBytes(fds, watch_.lookEvery);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (n == 0) {
            emptyAt = lookFrom + watch_.lookEvery;   // nothing came in the whole wait
            continue;
        }
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) {
            // The port side closed (POLLHUP) and nothing waits: look again later.
            emptyAt = lookFrom;
            if (!sleepUntil(Clock::now() + std::chrono::milliseconds(5))) return;
            continue;
        }
        std::uint8_t buf[256];
        const Clock::time_point readFrom = Clock::now();
        const ssize_t got = ::read(master_, buf, sizeof buf);
        if (got <= 0) continue;
        const Clock::time_point seen = Clock::now();
        if (watch_.received) watch_.received(static_cast<std::size_t>(got), emptyAt, seen);
        // The read took all there was: later bytes were written after it began.
        if (static_cast<std::size_t>(got) < sizeof buf) emptyAt = readFrom;
        for (ssize_t i = 0; i < got; ++i) {
            lineFree = std::max(lineFree, seen) + byteTime_;
            if (!sleepUntil(lineFree)) return;
            if (onByte_) onByte_(buf[i], lineFree);
        }
    }
}

// A byte reaches the port when its stop bit ends; queued bytes follow each
// other without a gap, however late this thread wakes.
void cPacedLine::transmit() {
    farEnd::raiseCallingThread();
    Clock::time_point lineFree{};
    for (;;) {
        std::uint8_t b;
        Clock::time_point queued;
        {
            std::unique_lock<cInheritingMutex> g(mutex_);
            more_.wait(g, [this] { return stopping_ || !outgoing_.empty(); });
            if (stopping_) return;
            b = outgoing_.front().first;
            queued = outgoing_.front().second;
            outgoing_.pop_front();
        }
        lineFree = std::max(lineFree, queued) + byteTime_;
        if (!sleepUntil(lineFree)) return;
        for (;;) {
            const ssize_t w = ::write(master_, &b, 1);
            if (w == 1) {
                if (watch_.sent) watch_.sent(lineFree, Clock::now());
                break;
            }
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!sleepUntil(Clock::now() + std::chrono::milliseconds(1))) return;
                continue;
            }
            break;   // the line is gone: the byte is lost, as on a cut cable
        }
    }
}
