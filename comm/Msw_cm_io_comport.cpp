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

}  // namespace

cComPort::cPriorityChanger::cPriorityChanger(int newPriority, int restorePriority) {
    cThread* t = cThread::current();
    if (!t) return;
    restore_ = restorePriority >= 0 ? restorePriority : t->priority();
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
    if (::tcflush(fd_, TCIOFLUSH) != 0) return errBadArgument;
    if (!serialLine::setRawLine(fd_, baudRate_)) return errSystem;

    serialLine::raiseModemLine(fd_, TIOCM_RTS);
    serialLine::raiseModemLine(fd_, TIOCM_DTR);
    return errOk;
}

int cComPort::close() {
    if (fd_ < 0) return errNotOpen;
    ::tcflush(fd_, TCIOFLUSH);
    serialLine::closeExclusive(fd_);
    fd_ = -1;
    return errOk;
}

int cComPort::discardInput() {
    if (fd_ < 0) return errNotOpen;
    return serialLine::flushQueue(fd_, TCIFLUSH) ? errOk : errSystem;
}

int cComPort::recover() {
    if (fd_ < 0) return errNotOpen;
    // No transfer is ever left outstanding here and there is no error state
    // to clear: what remains is the purge and the modem lines.
    int r = errOk;
    if (!serialLine::flushQueue(fd_, TCIOFLUSH)) r = errSystem;
    if (!serialLine::raiseModemLine(fd_, TIOCM_RTS)) r = errSystem;
    if (!serialLine::raiseModemLine(fd_, TIOCM_DTR)) r = errSystem;
    return r;
}

// 1 when the port is ready, errTimeout (also when the thread is asked to
// stop), errSystem when the port failed or went away.
int cComPort::waitFor(short events) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(0, totalTimeoutMultiplier_ + totalTimeoutConstant_));
    switch (serialLine::waitReady(fd_, events, deadline, cThread::currentStopEvent())) {
    case serialLine::eWait::ready:
        return 1;
    case serialLine::eWait::timeout:
    case serialLine::eWait::stopped:
        return errTimeout;
    case serialLine::eWait::failed:
        break;
    }
    return errSystem;
}

int cComPort::transferByte(unsigned char* b, bool reading) {
    if (fd_ < 0) return errNotOpen;
    for (;;) {
        const int w = waitFor(reading ? POLLIN : POLLOUT);
        if (w == errTimeout) return errTimeout;
        if (w != 1) break;
        const ssize_t n = reading ? ::read(fd_, b, 1) : ::write(fd_, b, 1);
        if (n == 1) return 1;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        break;  // end of file (the line hung up) or a failed transfer
    }
    recover();
    return errSystem;
}

int cComPort::readByte(unsigned char* b) { return transferByte(b, true); }

int cComPort::writeByte(const unsigned char* b) { return transferByte(const_cast<unsigned char*>(b), false); }

int cComPort::enumeratePorts(std::vector<std::string>& ports) {
    return enumeratePortsFrom(serialLine::systemTtyFolder, ports);
}

int cComPort::enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& ports) {
    return serialLine::listPorts(sysClassTty, ports) ? errOk : errSystem;
}
