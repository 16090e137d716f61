// The serial port on POSIX termios.

#include <algorithm>
#include <cerrno>
#include <chrono>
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
    expected_ = runLeft_ = waiting_ = 0;
    return serialLine::flushQueue(fd_, TCIFLUSH) ? errOk : errSystem;
}

void cComPort::expectInput(unsigned bytes) {
    expected_ = bytes;
    runLeft_ = 0;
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
    return std::chrono::milliseconds(std::max(0, totalTimeoutMultiplier_ + totalTimeoutConstant_));
}

void cComPort::noteByteSent() {
    lineFreeAt_ = std::max(Clock::now(), lineFreeAt_) + byteTime();
    lineFreeConfirmed_ = false;
    expected_ = runLeft_ = 0;   // a new request: what was announced is over
}

void cComPort::noteByteReceived() {
    if (expected_ > 0) {
        runLeft_ = expected_ - 1;
        expected_ = 0;
    } else if (runLeft_ > 0) {
        --runLeft_;
    }
}

void cComPort::forgetSentBytes() {
    lineFreeAt_ = Clock::time_point{};
    lineFreeConfirmed_ = true;
    expected_ = runLeft_ = waiting_ = 0;
}

int cComPort::sleepUntil(Clock::time_point when) {
    cEvent* stop = cThread::currentStopEvent();
    pollfd fd{stop ? stop->descriptor() : -1, POLLIN, 0};
    for (;;) {
        const auto left = when - Clock::now();
        if (left <= Clock::duration::zero()) return errOk;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        const int n = ::ppoll(&fd, fd.fd >= 0 ? 1 : 0, &t, nullptr);
        if (n > 0 && (fd.revents & POLLIN)) return errTimeout;
        if (n < 0 && errno != EINTR) return errOk;   // the wait that follows sees what is wrong
    }
}

// 1 when the port is ready, errTimeout (also when the thread is asked to
// stop), errSystem when the port failed or went away. The allowance starts
// when the line is free of the bytes written before, as estimated from the
// rate. A port can only lag behind that estimate: when the allowance runs
// out, the system's output queue says whether bytes are still leaving, and
// the allowance then starts after them.
int cComPort::waitFor(short events, Clock::time_point since) {
    const auto allowance = this->allowance();
    Clock::time_point deadline = std::max(since, lineFreeAt_) + allowance;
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
        if (!lineFreeConfirmed_) {
            lineFreeConfirmed_ = true;
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
                lineFreeAt_ = Clock::now() + queued * byteTime();
                deadline = lineFreeAt_ + allowance;
                lineFreeConfirmed_ = false;
                continue;
            }
        }
        return errTimeout;
    }
}

int cComPort::sendByte(const unsigned char* b) {
    if (fd_ < 0) return errNotOpen;
    const Clock::time_point since = Clock::now();
    // The system takes a byte at once unless its queue is full: wait only then.
    bool wait = false;
    for (;;) {
        if (wait) {
            const int w = waitFor(POLLOUT, since);
            if (w == errTimeout) return errTimeout;
            if (w != 1) break;
        }
        const ssize_t n = ::write(fd_, b, 1);
        if (n == 1) {
            noteByteSent();
            return 1;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            wait = true;
            continue;
        }
        break;  // the line hung up or the transfer failed
    }
    recover();
    return errSystem;
}

int cComPort::inputWaiting() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

int cComPort::receiveByte(unsigned char* b) {
    if (fd_ < 0) return errNotOpen;
    const Clock::time_point since = Clock::now();
    if (waiting_ == 0 && runLeft_ > 1) {
        // Within an announced reply the bytes come back to back: one sleep
        // while several come, rather than a wake-up for each. With none
        // waiting, the last of n more cannot come sooner than n - 1 byte
        // times from now, so the sleep never delays the reply's end; the last
        // byte is waited for as it comes.
        waiting_ = inputWaiting();
        if (waiting_ == 0) {
            const unsigned bytes = std::min(runLeft_, kRunSleepBytes + 1) - 1;
            if (sleepUntil(std::min(since + allowance(), Clock::now() + bytes * byteTime())) != errOk) return errTimeout;
            waiting_ = inputWaiting();
        }
    }
    for (;;) {
        const bool known = waiting_ > 0;
        if (!known) {
            const int w = waitFor(POLLIN, since);
            if (w == errTimeout) return errTimeout;
            if (w != 1) break;
        }
        const ssize_t n = ::read(fd_, b, 1);
        if (n == 1) {
            if (waiting_ > 0) --waiting_;
            noteByteReceived();
            return 1;
        }
        waiting_ = 0;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // Without a minimum count a read that finds nothing returns 0; only
        // after the port reported input does 0 mean the line hung up.
        if (n == 0 && known) continue;
        break;
    }
    recover();
    return errSystem;
}

int cComPort::readByte(unsigned char* b) { return receiveByte(b); }

int cComPort::writeByte(const unsigned char* b) { return sendByte(b); }

int cComPort::enumeratePorts(std::vector<std::string>& ports) {
    return enumeratePortsFrom(serialLine::systemTtyFolder, ports);
}

int cComPort::enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& ports) {
    return serialLine::listPorts(sysClassTty, ports) ? errOk : errSystem;
}
