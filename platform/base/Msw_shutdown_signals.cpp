/*
 * Carries signals from a handler to ordinary code through a pipe. The constructor claims gActive,
 * opens the pipe, puts its write end in gWriteFd and installs the handler; the handler writes each
 * signal's number as one byte, and takeReceived drains those bytes on the reader's side.
 */
#include "platform/base/Msw_shutdown_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Read by the handler, so a plain lock-free atomic.
std::atomic<int> gWriteFd{-1};
std::atomic<cShutdownSignals*> gActive{nullptr};
// Indexed like caught(), so the destructor can give each signal its own old handling back.
struct sigaction gPrevious[3];

// Async-signal-safe: one write, errno kept for the interrupted code.
void onShutdownSignal(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        // A full pipe already holds a request to end; nothing is lost.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

const std::vector<int>& cShutdownSignals::caught() {
    static const std::vector<int> numbers = {SIGTERM, SIGHUP, SIGINT};
    return numbers;
}

cShutdownSignals* cShutdownSignals::active() { return gActive.load(); }

cShutdownSignals::cShutdownSignals() {
    cShutdownSignals* none = nullptr;
    // Succeeds only while no object is active; otherwise installed_ stays false and the destructor
    // does nothing.
    if (!gActive.compare_exchange_strong(none, this)) return;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        // Frees the slot so that a later object can try again.
        gActive = nullptr;
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Set before the handlers go in, so that the first signal already finds the pipe.
    gWriteFd = writeFd_;

    struct sigaction action {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    for (int number : caught()) sigaddset(&action.sa_mask, number);
    // Interrupted system calls go on: the window thread handles the byte.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < caught().size(); ++i) sigaction(caught()[i], &action, &gPrevious[i]);
    installed_ = true;
}

cShutdownSignals::~cShutdownSignals() {
    if (!installed_) return;
    for (std::size_t i = 0; i < caught().size(); ++i) sigaction(caught()[i], &gPrevious[i], nullptr);
    gWriteFd = -1;
    ::close(writeFd_);
    ::close(readFd_);
    gActive = nullptr;
}

std::vector<int> cShutdownSignals::takeReceived() {
    std::vector<int> received;
    if (readFd_ < 0) return received;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
        if (n > 0) {
            received.insert(received.end(), buffer, buffer + n);
            continue;
        }
        // An interrupted read is repeated; an emptied pipe gives EAGAIN, which ends the loop.
        if (n < 0 && errno == EINTR) continue;
        return received;
    }
}
