// The serial port on POSIX termios.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_serial_line.h"
#include "framework/Bs_result.h"
#include "framework/Mt_event.h"
#include "framework/Mt_thread.h"

namespace {

using serialLine::Clock;

// The longest sleep within an announced reply, in byte times: the end of a
// reply shorter than announced (a refusal) is not noticed much later.
constexpr unsigned kRunSleepBytes = 32;

}  // namespace

cComPort::cPriorityChanger::cPriorityChanger(int newPriority, int restorePriority) {
    cThread* t = cThread::current();
    if (!t) return;
    const int current = t->priority();
    // Each change is a system call: the byte reads of a reply would otherwise
    // pay two per byte under the guard of their transaction.
    if (restorePriority < 0 && current == newPriority) return;
    restore_ = restorePriority >= 0 ? restorePriority : current;
    t->setPriority(static_cast<signed char>(newPriority));
}

cComPort::cPriorityChanger::~cPriorityChanger() {
    cThread* t = cThread::current();
    if (t && restore_ >= 0) t->setPriority(static_cast<signed char>(restore_));
}

int cComPort::open() {
    close();
    if (name_.empty()) return errBadArgument;
    const int fd = serialLine::openExclusive(name_);
    if (fd < 0) return errBadArgument;
    fd_ = fd;
    line_.setByteTime(byteTime());
    forgetSentBytes();
    if (::tcflush(fd_, TCIOFLUSH) != 0) return errBadArgument;
    if (!serialLine::setRawLine(fd_, baudRate_)) return errSystem;

    serialLine::raiseModemLine(fd_, TIOCM_RTS);
    serialLine::raiseModemLine(fd_, TIOCM_DTR);
    return errOk;
}

int cComPort::close() {
    if (fd_ < 0) return errNotOpen;
    ::tcflush(fd_, TCIOFLUSH);
    forgetSentBytes();
    serialLine::closeExclusive(fd_);
    fd_ = -1;
    return errOk;
}

int cComPort::discardInput() {
    if (fd_ < 0) return errNotOpen;
    forgetInput();
    return serialLine::flushQueue(fd_, TCIFLUSH) ? errOk : errSystem;
}

void cComPort::expectInput(unsigned bytes) {
    // Bytes already fetched belong to the reply; its first fetch is still to
    // come, so the wait for it is one on the line.
    const unsigned buffered = inputEnd_ - inputAt_;
    announcedLeft_ = bytes > buffered ? bytes - buffered : 0;
    lastFetchAt_ = Clock::time_point{};
}

int cComPort::recover() {
    if (fd_ < 0) return errNotOpen;
    // No transfer is ever left outstanding here and there is no error state
    // to clear: what remains is the purge and the modem lines.
    int r = errOk;
    if (!serialLine::flushQueue(fd_, TCIOFLUSH)) r = errSystem;
    forgetSentBytes();
    if (!serialLine::raiseModemLine(fd_, TIOCM_RTS)) r = errSystem;
    if (!serialLine::raiseModemLine(fd_, TIOCM_DTR)) r = errSystem;
    return r;
}

std::chrono::nanoseconds cComPort::byteTime() const {
    // Start bit, 8 data bits, stop bit.
    return baudRate_ > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baudRate_) : std::chrono::nanoseconds(0);
}

std::chrono::milliseconds cComPort::allowance() const {
    const int ms = allowanceSource_ ? allowanceSource_() : totalTimeoutMultiplier_ + totalTimeoutConstant_;
    return std::chrono::milliseconds(std::max(0, ms));
}

void cComPort::noteBytesSent(unsigned count) {
    line_.noteSent(count, Clock::now());
    // A new request: what was announced is over.
    announcedLeft_ = 0;
    lastFetchAt_ = Clock::time_point{};
}

void cComPort::noteBytesFetched(unsigned count) {
    const Clock::time_point now = Clock::now();
    line_.noteInput(now);
    if (announcedLeft_ == 0) return;
    announcedLeft_ -= std::min(announcedLeft_, count);
    lastFetchAt_ = now;
}

void cComPort::forgetInput() {
    inputAt_ = inputEnd_ = 0;
    announcedLeft_ = 0;
    lastFetchAt_ = Clock::time_point{};
}

void cComPort::forgetSentBytes() {
    line_.forget();
    forgetInput();
}

int cComPort::sleepUntil(Clock::time_point when) {
    // The port is watched for no input, only for going away (a hang-up or an
    // error is always reported): the read after the sleep then fails at once.
    cEvent* stop = cThread::currentStopEvent();
    pollfd fds[2] = {{fd_, 0, 0}, {stop ? stop->descriptor() : -1, POLLIN, 0}};
    for (;;) {
        const auto left = when - Clock::now();
        if (left <= Clock::duration::zero()) return errOk;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        const int n = ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &t, nullptr);
        if (n == 0) {
            // How late this machine wakes a sleeper, kept smoothed.
            const auto late = std::max(Clock::duration::zero(), Clock::now() - when);
            wakeLateness_ = (3 * wakeLateness_ + std::chrono::duration_cast<std::chrono::nanoseconds>(late)) / 4;
        }
        if (n > 0 && (fds[1].revents & POLLIN)) return errTimeout;
        if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return errOk;
        if (n < 0 && errno != EINTR) return errOk;   // the wait that follows sees what is wrong
    }
}

// 1 when the port is ready, errTimeout (also when the thread is asked to
// stop), errSystem when the port failed or went away. The allowance starts
// when the line is free of the bytes written before, as estimated from the
// rate and corrected by the replies. A port can only lag behind that
// estimate: when the allowance runs out, the system's output queue says
// whether bytes are still leaving, and the allowance then starts after them.
int cComPort::waitFor(short events, Clock::time_point since) {
    const auto allowance = this->allowance();
    Clock::time_point deadline = std::max(since, line_.freeAt()) + allowance;
    cEvent* stop = cThread::currentStopEvent();
    for (;;) {
        switch (serialLine::waitReady(fd_, events, deadline, stop)) {
        case serialLine::eWait::ready:
            return 1;
        case serialLine::eWait::stopped:
            return errTimeout;
        case serialLine::eWait::failed:
            return errSystem;
        case serialLine::eWait::timeout:
            break;
        }
        if (!line_.confirmed()) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
            if (line_.noteQueued(queued, Clock::now())) {
                deadline = line_.freeAt() + allowance;
                continue;
            }
        }
        return errTimeout;
    }
}

int cComPort::send(const unsigned char* bytes, unsigned count) {
    if (fd_ < 0) return errNotOpen;
    // Each byte's allowance counts from when the system could first have
    // taken it. It takes them at once unless its queue is full: wait only then.
    Clock::time_point since = Clock::now();
    unsigned sent = 0;
    bool wait = false;
    while (sent < count) {
        if (wait) {
            const int w = waitFor(POLLOUT, since);
            if (w == errTimeout) return errTimeout;
            if (w != 1) break;
        }
        const ssize_t n = ::write(fd_, bytes + sent, count - sent);
        if (n > 0) {
            noteBytesSent(static_cast<unsigned>(n));
            sent += static_cast<unsigned>(n);
            since = Clock::now();
            wait = false;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            wait = errno != EINTR;
            continue;
        }
        break;  // the line hung up or the transfer failed
    }
    if (sent == count) return errOk;
    recover();
    return errSystem;
}

cComPort::Clock::time_point cComPort::replyDue() const {
    if (announcedLeft_ == 0 || lastFetchAt_ == Clock::time_point{}) return {};
    // The last fetch took everything there was, so the next byte was still on
    // its way: n more bytes sent back to back are all in between n - 1 and n
    // byte times after it. A sleep of n byte times saves the wake-up for the
    // last byte and ends after it by as much as the last fetch came after its
    // byte, a wake-up's delay: where wake-ups come late, the sleep is one byte
    // shorter and the last byte is waited for as it comes, so that the reply's
    // end is never noticed later than a wake-up's delay after it. A reply
    // shorter than announced (a refusal) is noticed at most kRunSleepBytes
    // byte times late.
    const unsigned n = std::min(announcedLeft_, kRunSleepBytes);
    const unsigned bytes = wakeLateness_ <= byteTime() / 4 ? n : n - 1;
    if (bytes == 0) return {};
    return lastFetchAt_ + bytes * byteTime();
}

int cComPort::fetch(Clock::time_point since) {
    // Within an announced reply whose first bytes are in, one sleep while the
    // rest comes rather than a wake-up for each byte; a byte that is late
    // after it is waited for as any other, with its whole allowance. A look
    // comes first, since a line faster than its rate (a pseudo-terminal) may
    // have delivered them all already.
    const Clock::time_point due = replyDue();
    bool look = due != Clock::time_point{};
    bool slept = false;
    bool reported = false;
    for (;;) {
        if (look || reported) {
            const ssize_t n = ::read(fd_, input_, sizeof input_);
            if (n > 0) {
                inputAt_ = 0;
                inputEnd_ = static_cast<unsigned>(n);
                noteBytesFetched(inputEnd_);
                return 1;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            // Without a minimum count a read that finds nothing returns 0;
            // only after the port reported input does 0 mean the line hung up.
            if (n == 0 && reported) break;
        }
        if (!slept && due != Clock::time_point{}) {
            slept = true;
            look = true;
            const Clock::time_point deadline = std::max(since, line_.freeAt()) + allowance();
            if (sleepUntil(std::min(due, deadline)) != errOk) return errTimeout;
            continue;
        }
        look = false;
        const int w = waitFor(POLLIN, since);
        if (w == errTimeout) return errTimeout;
        if (w != 1) break;
        reported = true;
    }
    recover();
    return errSystem;
}

int cComPort::receive(unsigned char* bytes, unsigned count) {
    if (fd_ < 0) return errNotOpen;
    unsigned done = 0;
    while (done < count) {
        if (inputAt_ == inputEnd_) {
            const int r = fetch(Clock::now());
            if (r != 1) return r;
        }
        const unsigned n = std::min(count - done, inputEnd_ - inputAt_);
        std::memcpy(bytes + done, input_ + inputAt_, n);
        inputAt_ += n;
        done += n;
    }
    return errOk;
}

int cComPort::enumeratePorts(std::vector<std::string>& ports) {
    return enumeratePortsFrom(serialLine::systemTtyFolder, ports);
}

int cComPort::enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& ports) {
    return serialLine::listPorts(sysClassTty, ports) ? errOk : errSystem;
}
