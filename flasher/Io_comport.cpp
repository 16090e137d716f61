// The flashing program's serial port on POSIX termios.

#include "flasher/Io_comport.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "comm/Cm_serial_line.h"
#include "framework/Mt_thread.h"

namespace pyrelle {

using serialLine::Clock;
using serialLine::eWait;

namespace {

Clock::time_point deadlineAfter(long long ms) { return Clock::now() + std::chrono::milliseconds(std::max(0LL, ms)); }

}  // namespace

cComPort::cComPort() = default;

cComPort::~cComPort() { close(); }

int cComPort::setName(const std::string& name) {
    name_ = name;
    return rOk;
}

int cComPort::setBaudRate(int baudRate) {
    baudRate_ = baudRate;
    if (!isOpen()) return rOk;
    // Changing the speed in place keeps the device locked to us, where a
    // close and reopen would let another program take it in between.
    // A write returns once its bytes are handed to the driver: let them
    // leave at the old speed, and keep them (only what came in is dropped).
    ::tcdrain(fd_);
    if (!serialLine::setLineSpeed(fd_, baudRate_)) return rSystem;
    serialLine::flushQueue(fd_, TCIFLUSH);
    return rOk;
}

int cComPort::setTimeouts(int interval, int constant, int multiplier) {
    if (isOpen()) return rOpen;
    readInterval_ = interval;
    totalConstant_ = constant;
    totalMultiplier_ = multiplier;
    return rOk;
}

int cComPort::setAbortOnError(bool on) {
    abortOnError_ = on;
    if (isOpen()) raiseLines();
    return rOk;
}

int cComPort::open() {
    close();
    // A device is named by its absolute path; anything else would be looked
    // up in the working folder.
    if (name_.empty() || name_.front() != '/') return rBadArgument;
    const int fd = serialLine::openExclusive(name_);
    if (fd < 0) return rBadArgument;
    fd_ = fd;
    if (!serialLine::flushQueue(fd_, TCIOFLUSH)) return rSystem;
    if (!serialLine::setRawLine(fd_, baudRate_)) return rSystem;
    raiseLines();
    return rOk;
}

void cComPort::close() {
    if (!isOpen()) return;
    // Bytes written still leave (a worker's last request has no answer to
    // wait for); the driver lets them drain as the device closes.
    serialLine::flushQueue(fd_, TCIFLUSH);
    serialLine::closeExclusive(fd_);
    fd_ = -1;
}

void cComPort::recover() {
    if (!isOpen()) return;
    // Only what came in is discarded: a write has already handed its bytes
    // over, and dropping the output queue would lose an answer just sent
    // (a sync answer is followed at once by recover).
    serialLine::flushQueue(fd_, TCIFLUSH);
    raiseLines();
}

void cComPort::raiseLines() {
    if (!isOpen()) return;
    serialLine::raiseModemLine(fd_, TIOCM_RTS);
    serialLine::raiseModemLine(fd_, TIOCM_DTR);
}

int cComPort::read(unsigned char* buffer, int count) {
    if (!isOpen()) return rClosed;
    if (!buffer || count < 1) return rBadArgument;
    cEvent* stop = cThread::currentStopEvent();
    const long long perByteMs = static_cast<long long>(totalMultiplier_) + totalConstant_;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        // Each position waits for its own byte; one that does not come
        // within the time-out is skipped, as a one-byte read that the
        // driver ended empty.
        const Clock::time_point deadline = deadlineAfter(perByteMs);
        for (;;) {
            const eWait w = serialLine::waitReady(fd_, POLLIN, deadline, stop);
            if (w == eWait::stopped) return 0;
            if (w == eWait::timeout) break;
            if (w == eWait::failed) {
                recover();
                return rSystem;
            }
            const ssize_t n = ::read(fd_, buffer + total, 1);
            if (n == 1) {
                ++total;
                break;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            // End of file: the line hung up; or the read failed.
            recover();
            return rSystem;
        }
    }
    return total;
}

int cComPort::write(const unsigned char* buffer, int count) {
    if (!isOpen()) return rClosed;
    if (!buffer || count < 1) return rBadArgument;
    const Clock::time_point deadline =
        deadlineAfter(static_cast<long long>(count) * totalMultiplier_ + totalConstant_);
    cEvent* stop = cThread::currentStopEvent();
    int written = 0;
    while (written < count) {
        const eWait w = serialLine::waitReady(fd_, POLLOUT, deadline, stop);
        if (w == eWait::stopped || w == eWait::timeout) break;
        if (w == eWait::failed) {
            recover();
            return rSystem;
        }
        const ssize_t n = ::write(fd_, buffer + written, static_cast<std::size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        recover();
        return rSystem;
    }
    return written;
}

int cComPort::enumeratePorts(std::vector<std::string>& list) {
    return enumeratePortsFrom(serialLine::systemTtyFolder, list);
}

int cComPort::enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& list) {
    return serialLine::listPorts(sysClassTty, list) ? rOk : rSystem;
}

}  // namespace pyrelle
