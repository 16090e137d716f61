/*
 * Plays the far end of a serial line over a pseudo-terminal: one thread polls the master side,
 * stamps what it reads with the slave's current speed, records it and then hands it byte by byte
 * to the handler. Two locks split the state: sendMutex_ covers the descriptors, m_ covers the
 * record and the handler. The handler runs with neither held, so it can answer through send.
 * hangUp and the destructor both go through stopReader before they close the master side.
 */
#include "pty_peer.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "far_end_priority.h"

int baudOfSpeed(speed_t speed) {
    static const struct {
        speed_t speed;
        int baud;
    } kSpeeds[] = {{B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},
                   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                   {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                   {B921600, 921600}};
    // A speed missing from the table, B0 among them, falls through to 0.
    for (const auto& s : kSpeeds) {
        if (s.speed == speed) return s.baud;
    }
    return 0;
}

cPtyPeer::cPtyPeer() {
    // Raw from the start: the line neither echoes nor translates bytes before the program under
    // test has made its own settings.
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    char name[256] = {};
    // On failure both descriptors are -1, which valid() reports, and no reader is started.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    path_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Nothing reads this counter back: once written it stays readable, so a stop asked for between
    // two polls is seen by the next one.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader_ = std::thread([this] { readLoop(); });
}

cPtyPeer::~cPtyPeer() {
    stopReader();
    if (wake_ >= 0) ::close(wake_);
    // After a hangUp both descriptors are already -1, and the held slave closes with
    // closedNumber_.
    std::lock_guard<cInheritingMutex> g(sendMutex_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void cPtyPeer::stopReader() {
    // From a byte handler the reader is not polling: nothing to wait for.
    if (!reader_.joinable() || reader_.get_id() == std::this_thread::get_id()) return;
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    reader_.join();
}

termios cPtyPeer::lineSettings() const {
    termios tio{};
    // The master side reports the settings of its slave.
    std::lock_guard<cInheritingMutex> g(sendMutex_);
    // After a hang-up the settings stay all zero, which speedNow turns into 0 baud.
    if (master_ >= 0) ::tcgetattr(master_, &tio);
    return tio;
}

int cPtyPeer::speedNow() const {
    const termios tio = lineSettings();
    return baudOfSpeed(::cfgetospeed(&tio));
}

int cPtyPeer::lineSpeed() const { return speedNow(); }

void cPtyPeer::send(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<cInheritingMutex> g(sendMutex_);
    std::size_t done = 0;
    // The master is non-blocking, so a full buffer gives EAGAIN; the loop waits up to 10 ms for
    // room and goes on from the first unsent byte. The lock is held throughout, which keeps two
    // senders' bytes from mixing.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            break;
        }
    }
}

std::vector<cPtyPeer::sByte> cPtyPeer::received() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return received_;
}

std::vector<std::uint8_t> cPtyPeer::receivedBytes() const {
    std::lock_guard<cInheritingMutex> g(m_);
    std::vector<std::uint8_t> out;
    for (const sByte& b : received_) out.push_back(b.value);
    return out;
}

void cPtyPeer::clearReceived() {
    std::lock_guard<cInheritingMutex> g(m_);
    received_.clear();
}

bool cPtyPeer::waitForBytes(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<cInheritingMutex> g(m_);
    // The count starts again at clearReceived; n = 0 returns true at once.
    return changed_.wait_for(g, timeout, [&] { return received_.size() >= n; });
}

void cPtyPeer::setByteHandler(std::function<void(const sByte&)> handler) {
    std::lock_guard<cInheritingMutex> g(m_);
    handler_ = std::move(handler);
}

void cPtyPeer::hangUp() {
    // The reader goes first: a poll in progress holds the master side open,
    // and the slave side would see the hang-up only when that poll ends.
    stopReader();
    std::lock_guard<cInheritingMutex> g(sendMutex_);
    closedNumber_.keep(slave_);
    slave_ = -1;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void cPtyPeer::readLoop() {
    // The emulators answer on this thread: a device of its own, which
    // answers within the program's time-outs however busy the machine is.
    farEnd::raiseCallingThread();
    for (;;) {
        int master;
        {
            std::lock_guard<cInheritingMutex> g(sendMutex_);
            master = master_;
        }
        pollfd fds[2] = {{wake_, POLLIN, 0}, {master, POLLIN, 0}};
        // With the master gone only the wake descriptor is polled, and fds[1].revents keeps its
        // initial 0.
        const int n = ::poll(fds, master >= 0 ? 2 : 1, master >= 0 ? 50 : 20);
        if (n < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (master < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::uint8_t buf[256];
        ssize_t got;
        {
            std::lock_guard<cInheritingMutex> g(sendMutex_);
            if (master_ < 0) continue;
            got = ::read(master_, buf, sizeof buf);
        }
        if (got <= 0) {
            // No slave open at the moment: wait a little rather than spin.
            if (got < 0 && errno == EIO) ::poll(fds, 1, 5);
            continue;
        }
        // All bytes of one read, up to 256, share one speed and one time.
        const int speed = speedNow();
        const Clock::time_point at = Clock::now();
        for (ssize_t i = 0; i < got; ++i) {
            const sByte b{buf[i], speed, at};
            std::function<void(const sByte&)> handler;
            {
                std::lock_guard<cInheritingMutex> g(m_);
                received_.push_back(b);
                // Copied under the lock and called after it, so a handler may be replaced while
                // the old one runs.
                handler = handler_;
                changed_.notify_all();
            }
            if (handler) handler(b);
        }
    }
}
