// The serial port on POSIX termios.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "comm/Cm_io_comport.h"
#include "framework/Bs_result.h"
#include "framework/Mt_event.h"
#include "framework/Mt_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

bool speedOf(int rate, speed_t& speed) {
    static const struct {
        int rate;
        speed_t speed;
    } kSpeeds[] = {{300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
                   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
                   {921600, B921600}};
    for (const auto& s : kSpeeds) {
        if (s.rate == rate) {
            speed = s.speed;
            return true;
        }
    }
    return false;
}

// Modem lines: a pseudo-terminal has none, which is not a failure.
int assertModemLine(int fd, int line) {
    if (::ioctl(fd, TIOCMBIS, &line) == 0) return errOk;
    if (errno == ENOTTY || errno == EINVAL || errno == ENOTSUP) return errOk;
    return errSystem;
}

int purge(int fd, int queue) {
    if (::tcflush(fd, queue) == 0) return errOk;
    return errno == ENOTTY || errno == EINVAL ? errOk : errSystem;
}

// The longest sleep within an announced reply, in byte times: the end of a
// reply shorter than announced (a refusal) is not noticed much later.
constexpr unsigned kRunSleepBytes = 32;

// Milliseconds left until the deadline, rounded up.
int remainingMs(Clock::time_point deadline) {
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Orders ttyS2 before ttyS10.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2]))) ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2]))) ++j2;
            std::string na = a.substr(i, i2 - i), nb = b.substr(j, j2 - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = i2;
            j = j2;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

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
    const int fd = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errBadArgument;
    // Only a terminal device is a port; and like the original, no sharing:
    // neither with another of our programs (the lock) nor with anyone
    // opening it after us (exclusive mode).
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errBadArgument;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    forgetSentBytes();
    if (::tcflush(fd_, TCIOFLUSH) != 0) return errBadArgument;

    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return errSystem;
    speed_t speed;
    if (!speedOf(baudRate_, speed)) return errSystem;
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Every transfer polls with its own time-out; a read returns what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return errSystem;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return errSystem;

    assertModemLine(fd_, TIOCM_RTS);
    assertModemLine(fd_, TIOCM_DTR);
    return errOk;
}

int cComPort::close() {
    if (fd_ < 0) return errNotOpen;
    ::tcflush(fd_, TCIOFLUSH);
    forgetSentBytes();
    // The exclusive mode belongs to the device, not to this descriptor.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    return errOk;
}

int cComPort::discardInput() {
    if (fd_ < 0) return errNotOpen;
    expected_ = runLeft_ = waiting_ = 0;
    return purge(fd_, TCIFLUSH);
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
    if (purge(fd_, TCIOFLUSH) != errOk) r = errSystem;
    forgetSentBytes();
    if (assertModemLine(fd_, TIOCM_RTS) != errOk) r = errSystem;
    if (assertModemLine(fd_, TIOCM_DTR) != errOk) r = errSystem;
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
    const int stopFd = stop ? stop->descriptor() : -1;
    for (;;) {
        pollfd fds[2] = {{fd_, events, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, remainingMs(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errSystem;
        }
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) return errTimeout;
        if (fds[0].revents & events) return 1;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return errSystem;
        if (n != 0 || remainingMs(deadline) != 0) continue;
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

int cComPort::enumeratePorts(std::vector<std::string>& ports) { return enumeratePortsFrom("/sys/class/tty", ports); }

int cComPort::enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& ports) {
    int result = errOk;
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(sysClassTty.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string base = sysClassTty + "/" + name;
            // Virtual terminals and pseudo-terminals have no device behind them.
            if (!exists(base + "/device")) continue;
            // Serial-core ports report their UART type; 0 means no UART answered
            // at that place (the usual ttyS placeholders).
            std::ifstream type(base + "/type");
            int uart = -1;
            if (type >> uart && uart == 0) continue;
            found.push_back("/dev/" + name);
        }
        ::closedir(dir);
    } else {
        result = errSystem;
    }
    std::sort(found.begin(), found.end(), naturalLess);
    ports.insert(ports.end(), found.begin(), found.end());

    if (const char* extra = std::getenv("KARSOLIN_EXTRA_PORTS")) {
        std::string list = extra;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) ports.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return result;
}
