// Serial-line system calls on POSIX termios, shared by the ports.

#include "comm/Cm_serial_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "framework/Mt_event.h"

namespace serialLine {

namespace {

// The B constants are symbols that need not equal the rate, hence the table. A rate outside it,
// such as 14400, gives false and leaves speed unset.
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

// Orders ttyS2 before ttyS10.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2]))) ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2]))) ++j2;
            std::string na = a.substr(i, i2 - i), nb = b.substr(j, j2 - j);
            // Without leading zeros, 007 and 7 compare equal. A run of zeros only makes the search
            // return npos, which min turns into the full size, so the run becomes empty.
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            // With zeros gone, more digits mean a larger number: 2 comes before 10. No conversion
            // takes place, so long runs cannot overflow.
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
    // One name has run out; the one with less left comes first. Equal names give false, as
    // std::sort requires.
    return a.size() - i < b.size() - j;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at a symbolic link itself, so the link counts whatever its target.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

int openExclusive(const std::string& path) {
    if (path.empty()) return -1;
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
    // our controlling terminal, and O_CLOEXEC keeps it out of programs we start.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Only a terminal device is a port; and no sharing: neither with another
    // of our programs (the lock) nor with anyone opening it after us
    // (exclusive mode).
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// Exclusive mode belongs to the terminal, not to the descriptor, so it is taken off before the
// close. The -1 of a failed openExclusive is accepted.
void closeExclusive(int fd) {
    if (fd < 0) return;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

bool isKnownSpeed(int baudRate) {
    speed_t speed;
    return speedOf(baudRate, speed);
}

bool setRawLine(int fd, int baudRate) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    speed_t speed;
    if (!speedOf(baudRate, speed)) return false;
    // Input must arrive unaltered. With IXON set, 0x11 and 0x13 would be swallowed as flow
    // control, and these are the first bytes of a write acknowledgement and a read reply.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    // ICANON would hold input back until a line ends, ISIG would turn some bytes into signals, and
    // ECHO would send input back to the far end.
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // Eight data bits, with no parity and one stop bit from the line above; CLOCAL ignores the
    // carrier line.
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Every transfer polls with its own time-out; a read returns what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool setLineSpeed(int fd, int baudRate) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    speed_t speed;
    if (!speedOf(baudRate, speed)) return false;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    // TCSANOW does not wait for queued output, so a caller lets earlier bytes leave before
    // changing the speed.
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool raiseModemLine(int fd, int line) {
    if (::ioctl(fd, TIOCMBIS, &line) == 0) return true;
    // A port without modem lines, such as a pseudo-terminal, counts as success; other errors do
    // not.
    return errno == ENOTTY || errno == EINVAL || errno == ENOTSUP;
}

bool flushQueue(int fd, int queue) {
    if (::tcflush(fd, queue) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

int remainingMs(Clock::time_point deadline) {
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up: 0.4 ms left gives 1, where 0 would make waitReady spin until the deadline. The
    // result is never negative, which poll would take as waiting forever.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

eWait waitReady(int fd, short events, Clock::time_point deadline, cEvent* stop) {
    const int stopFd = stop ? stop->descriptor() : -1;
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, remainingMs(deadline));
        if (n < 0) {
            // The next round computes the time left from the deadline again, so signals do not
            // lengthen the wait.
            if (errno == EINTR) continue;
            return eWait::failed;
        }
        // Tested before the port, so a stop wins over data that is ready at the same moment.
        // Consuming it keeps it from ending the next wait too.
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) {
            stop->consume();
            return eWait::stopped;
        }
        // Comes before the error test, so bytes that arrived ahead of a hang-up can still be read.
        if (fds[0].revents & events) return eWait::ready;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return eWait::failed;
        // Reached only after a poll, so a deadline already past still gets one look at the port.
        if (n == 0 && remainingMs(deadline) == 0) return eWait::timeout;
    }
}

bool listPorts(const std::string& sysClassTty, std::vector<std::string>& ports) {
    bool listed = true;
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
            // A port without a readable type file is kept, because the extraction fails and the
            // comparison is skipped.
            if (type >> uart && uart == 0) continue;
            found.push_back("/dev/" + name);
        }
        ::closedir(dir);
    } else {
        listed = false;
    }
    std::sort(found.begin(), found.end(), naturalLess);
    // Appended after what ports already holds; only the new names are sorted.
    ports.insert(ports.end(), found.begin(), found.end());

    if (const char* extra = std::getenv("KARSOLIN_EXTRA_PORTS")) {
        std::string list = extra;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            // Empty entries are skipped: "a::b" adds a and b, in the order given. These are added
            // even when the directory could not be opened.
            if (end > start) ports.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return listed;
}

}  // namespace serialLine
