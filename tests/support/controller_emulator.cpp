/*
 * Plays the controller at the far end of a pseudo-terminal, so that a port under test can open it
 * like a serial line. A serving thread polls the line, collects bytes into frames and hands each
 * frame to handleFrame, which answers from the emulated memory, applies a queued fault, records
 * the request and sends the result. Tests steer it from their own threads through the public
 * methods; mutex_ guards the shared state, and methods ending in Locked expect it to be held. Two
 * eventfds wake the thread, one to stop it and one to make it look at the line again. Live time
 * has no thread of its own: ticks that are due are caught up when a request arrives or a test
 * reaches the nodes through the model.
 */
#include "controller_emulator.h"

#include "pty_peer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "comm/Cm.h"
#include "comm/Cm_checksum_crc16.h"
#include "comm/Cm_data_buf.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora.h"
#include "far_end_priority.h"
#include "framework/Bs_result.h"

namespace {

using Clock = std::chrono::steady_clock;

// The emulator gives these nodes a meaning of its own: the first receives the firmware number, the
// others take part in locking. Other addresses are plain memory, apart from what hooks and scripts
// do with them.
constexpr cMibAddress kSoftwareVer = {5, 3, 0};
constexpr cMibAddress kPasswd = {5, 9, 0};
constexpr cMibAddress kPasswdCmp = {5, 10, 0};
constexpr cMibAddress kRandPasswdRequest = {5, 11, 0};
constexpr cMibAddress kEepromMemSet = {5, 14, 0};

// One byte on the line: start bit, 8 data bits, stop bit at 9600 bit/s.
constexpr auto kByteTimeAt9600 = std::chrono::nanoseconds(10'000'000'000LL / 9600);

std::vector<std::uint8_t> toVector(const cDataBuf& b) { return {b.data(), b.data() + b.size()}; }

cDataBuf toBuf(const std::vector<std::uint8_t>& v) {
    cDataBuf b(static_cast<unsigned>(v.size()));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!v.empty()) std::memcpy(b.data(), v.data(), v.size());
    return b;
}

std::vector<std::uint8_t> frameOf(const std::vector<std::uint8_t>& payload) {
    cDataBuf frame;
    cHdlc::buildFrame(frame, toBuf(payload));
    return toVector(frame);
}

// A frame of the payload whose check value is off by one bit.
std::vector<std::uint8_t> frameWithBadCrc(const std::vector<std::uint8_t>& payload) {
    const unsigned short crc = cHdlc::frameCrc(payload.data(), static_cast<unsigned>(payload.size())) ^ 0x0001;
    std::vector<std::uint8_t> body = payload;
    // The check value goes high byte first and is appended before escaping, so a flag byte
    // occurring inside it cannot end the frame early.
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    cDataBuf escaped;
    cHdlc::escape(escaped, toBuf(body));
    std::vector<std::uint8_t> frame;
    frame.reserve(escaped.size() + 2);
    frame.push_back(kHdlcFlag);
    for (unsigned i = 0; i < escaped.size(); ++i) frame.push_back(escaped.data()[i]);
    frame.push_back(kHdlcFlag);
    return frame;
}

// Adds one to an eventfd counter, which makes the poll waiting on it return. An eventfd takes
// exactly eight bytes, and a write interrupted by a signal is repeated.
void signal(int fd) {
    std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// The request must hold at least five bytes; callers check it against kMaHeaderSize first.
cMibAddress addressOf(const std::vector<std::uint8_t>& request) { return {request[2], request[3], request[4]}; }

sEmulatorFault faultOf(sEmulatorFault::eKind kind) {
    sEmulatorFault f;
    f.kind = kind;
    return f;
}

}  // namespace

cControllerEmulator::cControllerEmulator(std::unique_ptr<cEmulatedMemory> memory, eMaVersion version,
                                         unsigned firmwareVersion)
    : memory_(std::move(memory)), version_(version), firmwareVersion_(firmwareVersion) {
    auto sv = memory_->locate(kSoftwareVer);
    // writeUnsigned would also accept a node of one or two bytes and cut the number, hence the
    // check for exactly four.
    if (sv.size() == 4) writeUnsigned(kSoftwareVer, firmwareVersion_);
    liveStart_ = Clock::now();
}

cControllerEmulator::~cControllerEmulator() { stop(); }

// Raw mode keeps the terminal layer from echoing or translating bytes of the binary protocol. The
// non-blocking master lets sendBytes wait for room in steps and lets the draining loop in
// lineHungUpLocked end. Both descriptors are close-on-exec, so a program the test starts does not
// hold the line open.
int cControllerEmulator::openLineLocked() {
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    char name[256] = {};
    // The slave side stays open here too, so that the line lives while the
    // port under test opens and closes it.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return errSystem;
    portName_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    lineClosed_ = false;
    return errOk;
}

// The link is replaced in one step, so that a port opening it meanwhile
// finds either line, never no name.
int cControllerEmulator::relinkLocked() {
    // Without a link there is nothing to move to the new port name, and that counts as success.
    if (linkName_.empty()) return errOk;
    const std::string fresh = linkName_ + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(portName_.c_str(), fresh.c_str()) != 0) return errSystem;
    if (::rename(fresh.c_str(), linkName_.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return errSystem;
    }
    return errOk;
}

// Needs an open line. The link path is remembered, so reopenLine can point the same link at the
// new port and stop can remove it.
int cControllerEmulator::linkPortName(const std::string& linkPath) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    if (linkPath.empty() || master_ < 0) return errSystem;
    linkName_ = linkPath;
    return relinkLocked();
}

int cControllerEmulator::reopenLine() {
    {
        std::lock_guard<cInheritingMutex> g(mutex_);
        // Only for a running emulator whose line is closed and has no close pending; an emulator
        // that is not serving gets its line from start().
        if (!thread_.joinable() || master_ >= 0 || closeRequested_) return errSystem;
        if (openLineLocked() != errOk || relinkLocked() != errOk) return errSystem;
    }
    // The serving thread waits on the closed line: it takes the new one up.
    signal(wakeFd_);
    return errOk;
}

int cControllerEmulator::start() {
    if (thread_.joinable() || master_ >= 0) return errSystem;
    {
        std::lock_guard<cInheritingMutex> g(mutex_);
        if (openLineLocked() != errOk) return errSystem;
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // stop() also clears up a half-finished start: the thread is not running yet, so it just
    // closes the line and whichever descriptor was made.
    if (stopFd_ < 0 || wakeFd_ < 0) {
        stop();
        return errSystem;
    }
    {
        // Time between construction and start doesn't count towards the live ticks.
        std::lock_guard<cInheritingMutex> g(mutex_);
        liveStart_ = Clock::now();
        clockTicksDone_ = 0;
    }
    thread_ = std::thread([this] { serve(); });
    return errOk;
}

// The thread is joined before the mutex is taken: it needs that mutex to finish its current step,
// so joining under the lock could wait forever. A second call, such as the destructor's after an
// explicit stop, finds nothing left to end.
void cControllerEmulator::stop() {
    if (thread_.joinable()) {
        signal(stopFd_);
        thread_.join();
    }
    std::lock_guard<cInheritingMutex> g(mutex_);
    closeLineLocked();
    if (!linkName_.empty()) ::unlink(linkName_.c_str());
    for (int* fd : {&stopFd_, &wakeFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// While the emulator serves, this runs on the serving thread alone, so the master descriptor is
// not closed while that thread polls it. The slave descriptor is handed to closedNumbers_ and not
// closed here; in terminal mode there is none, and the port's path is given instead.
void cControllerEmulator::closeLineLocked() {
    if (master_ >= 0) {
        if (slave_ >= 0) {
            closedNumbers_.keep(slave_);
        } else {
            closedNumbers_.keepByPath(portName_);
        }
        ::close(master_);
    } else if (slave_ >= 0) {
        ::close(slave_);
    }
    master_ = slave_ = -1;
    lineClosed_ = true;
    terminal_ = eTerminal::Off;
    busy_ = false;
    // Wakes closeLine, which waits for lineClosed_.
    changed_.notify_all();
}

// ---- serving thread ----

void cControllerEmulator::serve() {
    // A controller answers in time whatever else the machine runs.
    farEnd::raiseCallingThread();
    std::uint8_t buf[512];
    for (;;) {
        int master;
        {
            std::lock_guard<cInheritingMutex> g(mutex_);
            // Another thread cannot close the line itself while this one may be polling it, so
            // closeLine leaves a request that is carried out here.
            if (closeRequested_) {
                closeRequested_ = false;
                closeLineLocked();
            }
            master = master_;
        }
        if (master < 0) {
            // The line is gone: wait for stop, or for a new line (reopenLine).
            pollfd p[2] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            while (::poll(p, 2, -1) < 0 && errno == EINTR) {
            }
            if (p[0].revents & POLLIN) return;
            // Reading sets the eventfd back to zero; otherwise the next poll would return at once,
            // again and again.
            std::uint64_t v;
            (void)!::read(wakeFd_, &v, sizeof v);
            // What came before the close is no frame on the new line.
            inFrame_ = false;
            collecting_.clear();
            continue;
        }
        pollfd fds[3] = {{master, POLLIN, 0}, {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int n = ::poll(fds, 3, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop comes before the line, so bytes still unread then get no answer.
        if (fds[1].revents & POLLIN) return;
        if (fds[2].revents & POLLIN) {
            std::uint64_t v;
            (void)!::read(wakeFd_, &v, sizeof v);
            // The next pass looks at closeRequested_ and master_ again, which is what the wake-up
            // was for.
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got > 0) {
                RawStreamHook raw;
                {
                    std::lock_guard<cInheritingMutex> g(mutex_);
                    // busy_ stays set while the whole chunk is handled, including sending replies
                    // and sitting out an injected delay, and waitUntilIdle waits for it to clear.
                    busy_ = true;
                    // A copy of the hook is called without the mutex held. A hook set meanwhile
                    // takes effect from the next chunk.
                    raw = rawHook_;
                }
                // Every byte of a chunk is passed with the same speed and time, taken after the
                // read.
                const int baud = raw ? lineSpeed() : 0;
                const auto at = Clock::now();
                for (ssize_t i = 0; i < got; ++i) {
                    // A hook that returns true has consumed the byte, which then doesn't reach the
                    // frame reader.
                    if (raw && raw(buf[i], baud, at)) {
                        // What the program had begun is no frame any more.
                        inFrame_ = false;
                        collecting_.clear();
                    } else {
                        takeByte(buf[i]);
                    }
                }
                std::lock_guard<cInheritingMutex> g(mutex_);
                busy_ = false;
                changed_.notify_all();
                continue;
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody holds the other side open (we let go of it in terminal
            // mode): take hold again, else try again shortly.
            bool held;
            {
                std::lock_guard<cInheritingMutex> g(mutex_);
                lineHungUpLocked();
                held = slave_ >= 0;
            }
            // While nobody holds the other side, poll reports the hang-up at once each time; the 5
            // ms pause keeps the loop from spinning.
            if (!held && sleepUnlessStopped(5)) return;
        }
    }
}

// Splits the byte stream at the flags; escaped bytes are kept as they came, for parseFrame to
// undo. With flag A B flag C flag, the second flag completes the frame A B, C is skipped as noise,
// and the third flag opens a new frame. A closing flag doesn't double as the next opening one.
void cControllerEmulator::takeByte(std::uint8_t b) {
    if (b == kHdlcFlag) {
        if (inFrame_ && !collecting_.empty()) {
            std::vector<std::uint8_t> frame;
            frame.reserve(collecting_.size() + 2);
            frame.push_back(kHdlcFlag);
            for (auto c : collecting_) frame.push_back(c);
            frame.push_back(kHdlcFlag);
            collecting_.clear();
            inFrame_ = false;
            handleFrame(frame);
        } else {
            inFrame_ = true;  // an opening flag (two flags in a row: the second opens)
        }
        return;
    }
    if (!inFrame_) return;  // noise between frames
    // An overlong frame is given up and its remaining bytes are skipped up to the next flag. That
    // flag opens a frame, and since a further flag straight after it changes nothing, the
    // following frame is still read.
    if (collecting_.size() >= kHdlcMaxFrameBytes) {
        collecting_.clear();
        inFrame_ = false;
        return;
    }
    collecting_.push_back(b);
}

// Runs on the serving thread. The answer, the fault and the record are settled under one lock; the
// delay and the sending come after it, so tests can reach the emulator meanwhile. A frame that
// fails to parse is recorded with frameOk false and gets no reply.
void cControllerEmulator::handleFrame(const std::vector<std::uint8_t>& frame) {
    sEmulatorRequest rec;
    rec.receivedAt = Clock::now();
    rec.frame = frame;
    cDataBuf payload;
    rec.frameOk = cHdlc::parseFrame(payload, toBuf(frame)) == errOk;
    if (rec.frameOk) rec.payload = toVector(payload);

    std::vector<std::uint8_t> out;
    int delayMs = 0;
    bool closeLine = false;
    {
        std::unique_lock<cInheritingMutex> g(mutex_);
        // Ticks that are due run before the answer, so a read sees scripted values as of now.
        advanceLiveTicksLocked();
        rec.tick = liveTick_;
        if (rec.frameOk && rec.payload.size() >= kMaHeaderSize) rec.nodes = nodesAtLocked(addressOf(rec.payload));
        if (rec.frameOk) {
            // Deafness is checked first, so requests lost to it don't use up a queued drop. A
            // dropped request doesn't reach answerLocked, so a write in it changes nothing. With a
            // Silence fault the request is carried out and only the reply is held back.
            if (deafLocked()) {
                rec.silenced = true;
            } else if (dropsLocked(rec.payload)) {
                rec.dropped = true;
                rec.faulted = true;
                rec.fault = sEmulatorFault::Drop;
            } else {
                rec.reply = answerLocked(rec.payload);
            }
        }
        // A request without a reply, such as one in the other protocol version, leaves the queue
        // of reply faults untouched.
        if (!rec.reply.empty()) {
            std::vector<std::uint8_t> reply = rec.reply;
            std::vector<std::uint8_t> prefix;
            bool silent = false;
            // A drop waiting for its write lets this request pass untouched,
            // as does any fault waiting for a write while this is a read.
            const bool waitsForAWrite =
                !faults_.empty() && faults_.front().fromWrite &&
                (rec.payload.empty() || rec.payload[0] != maWriteRequest ||
                 (!faults_.front().writeTo.empty() &&
                  (!rec.nodes || rec.nodes->empty() || rec.nodes->front().path != faults_.front().writeTo)));
            // Only the front fault is considered. While it waits for its write, faults queued
            // behind it wait too.
            if (!faults_.empty() && faults_.front().kind != sEmulatorFault::Drop && !waitsForAWrite) {
                sEmulatorFault& f = faults_.front();
                // The write has come, and the remaining count applies to whatever is answered
                // next. A silence of 3 from a write lets earlier reads pass, then holds back that
                // write's reply and the next two.
                f.fromWrite = false;
                rec.faulted = true;
                rec.fault = f.kind;
                switch (f.kind) {
                case sEmulatorFault::Silence:
                    silent = true;
                    break;
                case sEmulatorFault::WrongEcho:
                    // Changes the lowest bit of the first address byte, so {5, 3, 0} comes back as
                    // {4, 3, 0} in a frame whose check value is right. A reply that isn't a read
                    // reply goes out unchanged, but still uses up the fault.
                    if (reply.size() >= kMaHeaderSize && reply[0] == maReadReply) reply[2] ^= 0x01;
                    break;
                case sEmulatorFault::PreviousReply:
                    // With no earlier reply to repeat, nothing is sent.
                    reply = previousReply_;
                    silent = reply.empty();
                    break;
                case sEmulatorFault::Noise:
                    prefix = f.noise;
                    break;
                case sEmulatorFault::Delay:
                    delayMs = f.delayMs;
                    break;
                case sEmulatorFault::CloseLine:
                    closeLine = true;
                    silent = true;
                    break;
                case sEmulatorFault::Replace:
                    silent = f.bytes.empty();
                    break;
                default:
                    break;
                }
                std::vector<std::uint8_t> frameOut =
                    f.kind == sEmulatorFault::CorruptCrc ? frameWithBadCrc(reply) : frameOf(reply);
                if (f.kind == sEmulatorFault::CutOff) {
                    // A keep of 0 means half the frame, and at least one byte is lost in any case:
                    // of a 10-byte frame, keep 0 sends 5 bytes and keep 50 sends 9.
                    const std::size_t keep = f.keep ? f.keep : frameOut.size() / 2;
                    frameOut.resize(std::min(keep, frameOut.size() - 1));
                }
                // These bytes go out exactly as given, without flags, escaping or check value
                // added.
                if (f.kind == sEmulatorFault::Replace) frameOut = f.bytes;
                if (!silent) {
                    out = prefix;
                    out.insert(out.end(), frameOut.begin(), frameOut.end());
                }
                // f refers into the queue and is gone after the pop, so what is needed from it has
                // to be taken before.
                if (--f.count <= 0) faults_.pop_front();
            } else {
                out = frameOf(reply);
            }
            // Keeps the true reply, not the altered one, so PreviousReply sends a genuine but
            // outdated answer.
            previousReply_ = rec.reply;
        }
        rec.answered = !out.empty();
        rec.sent = out;
        // Records are shared and constant once stored, which lets requestsSince copy them after
        // releasing the mutex.
        requests_.push_back(std::make_shared<const sEmulatorRequest>(std::move(rec)));
        // This comes before sending, so waitForRequests may return while the reply is still on its
        // way or being delayed.
        changed_.notify_all();
        if (closeLine) {
            closeLineLocked();
            return;
        }
    }
    if (delayMs > 0 && sleepUnlessStopped(delayMs)) return;
    if (!out.empty()) sendBytes(out);
}

// Returns true when stop was asked for. stopFd_ is polled but not read, so it stays signalled and
// the serving loop sees it as well. Rounding the rest up keeps a fraction of a millisecond from
// turning into a poll that doesn't wait.
bool cControllerEmulator::sleepUnlessStopped(int ms) {
    pollfd p{stopFd_, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

void cControllerEmulator::setRawStreamHook(RawStreamHook hook) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    rawHook_ = std::move(hook);
}

int cControllerEmulator::lineSpeed() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    termios t{};
    // The two ends of a pseudo-terminal share their settings, so the master shows the speed the
    // program under test has set. A closed line gives 0.
    if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return 0;
    return baudOfSpeed(::cfgetospeed(&t));
}

void cControllerEmulator::sendBytes(const std::vector<std::uint8_t>& bytes, bool mayPace) {
    int master;
    bool paced;
    {
        std::lock_guard<cInheritingMutex> g(mutex_);
        master = master_;
        paced = paced_ && mayPace;
    }
    if (master < 0) return;
    auto next = Clock::now();
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Paced sending writes single bytes, since a larger write would put them on the line
        // together.
        const std::size_t n = paced ? 1 : bytes.size() - i;
        const ssize_t w = ::write(master, bytes.data() + i, n);
        if (w > 0) {
            i += static_cast<std::size_t>(w);
            if (paced) {
                // The schedule advances by the exact byte time of about 1.04 ms, not by the time
                // slept. The first wait is rounded up to 2 ms; the second byte is then due at 2.08
                // ms and waits 1 ms, so rounding doesn't add up over a long frame.
                next += kByteTimeAt9600;
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
                if (wait > 0 && sleepUnlessStopped(static_cast<int>(wait))) return;
            }
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The line's buffer is full or the write was interrupted: wait up to 50 ms for room,
            // leave if stopped, and go on with the same byte.
            pollfd fds[2] = {{master, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
            ::poll(fds, 2, 50);
            if (fds[1].revents & POLLIN) return;
            continue;
        }
        return;
    }
}

// ---- the controller's answers ----

void cControllerEmulator::refuseOtherVersion(bool on) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    refuseOtherVersion_ = on;
}

// Gives the reply payload directly, without line, faults, record or catching up of ticks. Writes
// and hooks take effect as they do for a request from the line.
std::vector<std::uint8_t> cControllerEmulator::answer(const std::vector<std::uint8_t>& request) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return answerLocked(request);
}

std::vector<std::uint8_t> cControllerEmulator::answerLocked(const std::vector<std::uint8_t>& request) {
    const std::vector<std::uint8_t> refused{maRefused};
    const std::vector<std::uint8_t> locked{maPasswordRequired};
    const std::vector<std::uint8_t> ack{maWriteAck};
    // The version byte is needed for the next decision, so shorter requests are refused before it.
    if (request.size() < 2) return refused;
    const std::uint8_t versionByte = version_ == eMaVersion::V0 ? kMaVersionByteV0 : kMaVersionByteV1;
    // A request in the other protocol version is not understood at all.
    if (request[1] != versionByte) return refuseOtherVersion_ ? refused : std::vector<std::uint8_t>{};
    if (request.size() < kMaHeaderSize) return refused;
    const cMibAddress address = addressOf(request);

    if (request[0] == maReadRequest) {
        if (request.size() != kMaHeaderSize) return refused;
        // While locked, the password node is the one node that can be read, and only after a
        // random key was generated.
        if (locked_ && !(keyPending_ && address == kPasswd)) return locked;
        auto node = memory_->locate(address);
        if (node.empty()) return refused;
        if (!hooks_.empty()) {
            // The hook is shown the bytes as they were, while node still refers to the memory
            // itself. What beforeRead changes there is therefore in the reply.
            const std::vector<std::uint8_t> before(node.begin(), node.end());
            const cCoveredNodes nodes = nodesAtLocked(address);
            const sNodeAccess access{false, address, before, nodes.get()};
            runHooksLocked([&](sModelHook& h) {
                if (h.beforeRead) h.beforeRead(model_, access);
            });
        }
        std::vector<std::uint8_t> reply(request.begin(), request.begin() + kMaHeaderSize);
        reply[0] = maReadReply;
        reply.insert(reply.end(), node.begin(), node.end());
        return reply;
    }
    if (request[0] == maWriteRequest) {
        const std::vector<std::uint8_t> data(request.begin() + kMaHeaderSize, request.end());
        if (locked_) {
            if (address == kPasswd && data.size() == kMaPasswdSize) {
                // A wrong password is acknowledged like the right one; the sender learns the
                // difference from its next request. The comparison is with password_, not with the
                // bytes in the kPasswd node.
                if (data == password_) {
                    locked_ = false;
                    keyPending_ = false;
                }
                return ack;
            }
            if (address == kRandPasswdRequest && data.size() == 1) {
                // Any single byte is acknowledged here, but only the value 1 generates a key.
                if (data[0] == 1) generateKeyLocked();
                return ack;
            }
            return locked;
        }
        auto node = memory_->locate(address);
        // A write must cover the node exactly; shorter or longer data is refused and memory stays
        // as it was.
        if (node.empty() || node.size() != data.size()) return refused;
        const cCoveredNodes nodes = nodesAtLocked(address);
        const sNodeAccess access{true, address, data, nodes.get()};
        bool accepted = true;
        runHooksLocked([&](sModelHook& h) {
            // Hooks are asked in the order they were added, until one refuses. A hook that throws
            // leaves accepted as it was, so its failure doesn't refuse the write.
            if (accepted && h.acceptWrite) accepted = h.acceptWrite(model_, access);
        });
        if (!accepted) return refused;
        // Memory changes only after the hooks have agreed: acceptWrite runs before the new bytes
        // are stored, afterWrite once they are in place.
        std::copy(data.begin(), data.end(), node.begin());
        if (address == kRandPasswdRequest && data[0] == 1) generateKeyLocked();
        // New bytes in kPasswdCmp don't affect the lock until a 1 is written to kEepromMemSet;
        // they become password_ at this point.
        if (address == kEepromMemSet && data[0] == 1) {
            auto cmp = memory_->locate(kPasswdCmp);
            if (cmp.size() == kMaPasswdSize) password_.assign(cmp.begin(), cmp.end());
        }
        runHooksLocked([&](sModelHook& h) {
            if (h.afterWrite) h.afterWrite(model_, access);
        });
        return ack;
    }
    return refused;
}

// The array holds 34 characters and a closing zero, so sizeof is 35 and the highest index drawn is
// 33. The key is stored in the kPasswd node for reading, but password_ stays unchanged, so sending
// the key back doesn't unlock by itself.
std::string cControllerEmulator::generateKeyLocked() {
    static const char kChars[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string key;
    for (unsigned i = 0; i < kMaPasswdSize; ++i) key.push_back(kChars[pick(random_)]);
    lastKey_ = key;
    keyPending_ = true;
    auto node = memory_->locate(kPasswd);
    if (node.size() == kMaPasswdSize) std::copy(key.begin(), key.end(), node.begin());
    return key;
}

// ---- live ticks, scripts and hooks ----

namespace {

// After a quiet spell the clock's ticks are not all run one by one before an
// answer (that would make it late): scripts depend on the tick number only,
// and a plant settles within these.
constexpr long long kMostTicksCaughtUp = 10;

}  // namespace

// An address is looked up once and the shared result serves the records and hooks from then on, so
// the node layout has to stay fixed for the emulator's lifetime.
cCoveredNodes cControllerEmulator::nodesAtLocked(const cMibAddress& address) {
    auto it = coveredNodes_.find(address);
    if (it == coveredNodes_.end()) {
        it = coveredNodes_
                 .emplace(address, std::make_shared<const std::vector<sCoveredNode>>(memory_->nodesAt(address)))
                 .first;
    }
    return it->second;
}

void cControllerEmulator::advanceLiveTicksLocked() {
    // The clock runs while the emulator serves, so a test that stops it
    // after making the emulator and before starting it sees no tick.
    if (liveTickMs_ <= 0 || master_ < 0) return;
    const long long ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - liveStart_).count() / liveTickMs_;
    long long delta = ticks - clockTicksDone_;
    if (delta <= 0) return;
    clockTicksDone_ = ticks;
    // With 250 ticks due, liveTick_ jumps by 240 and the last 10 are run, so onTick is called 10
    // times while the tick number is right.
    if (delta > kMostTicksCaughtUp) {
        liveTick_ += delta - kMostTicksCaughtUp;
        delta = kMostTicksCaughtUp;
    }
    while (delta-- > 0) tickLocked();
}

void cControllerEmulator::tickLocked() {
    // The number rises first, so scripts compute for the new tick. Scripts come before the hooks,
    // so onTick finds their values already stored.
    ++liveTick_;
    for (const sActiveScript& s : scripts_) {
        try {
            applyScriptLocked(s);
        } catch (const std::exception& e) {
            // A failing script is noted with its path, and the others still run in this tick.
            hookErrors_.push_back(s.path + ": " + e.what());
        }
    }
    runHooksLocked([&](sModelHook& h) {
        if (h.onTick) h.onTick(model_);
    });
}

void cControllerEmulator::applyScriptLocked(const sActiveScript& s) {
    // The script counts from its own start tick, not from the emulator's.
    const long long value = s.script.valueAt(liveTick_ - s.startTick, s.startValue);
    const std::uint64_t raw = encodeValue(value, s.node, s.script.wraps());
    std::span<std::uint8_t> node = memory_->locate(s.node.address);
    if (node.size() != s.node.size) return;
    // Only the script's own element is written: element 3 of a node with two-byte elements starts
    // at byte 6.
    storeValue(node.data() + s.element * s.node.elementSize, raw, s.node.elementSize, littleEndian());
}

// Calls fn for the hooks in the order they were added, with the mutex held. Exceptions derived
// from std::exception stop at the hook that threw them, and the next hook still runs.
template <typename Fn>
void cControllerEmulator::runHooksLocked(Fn&& fn) {
    for (auto& [id, hook] : hooks_) {
        try {
            fn(hook);
        } catch (const std::exception& e) {
            // A broken reaction is a test's fault to report, not a reason to
            // stop answering.
            hookErrors_.push_back(e.what());
            std::fprintf(stderr, "controller emulator: a hook failed: %s\n", e.what());
        }
    }
}

void cControllerEmulator::setLiveTickMs(int ms) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    // Ticks due under the old period are run first; the clock then restarts with the new one. A
    // period of 0 or less stops the clock, while tickLive goes on working.
    advanceLiveTicksLocked();
    liveTickMs_ = ms;
    liveStart_ = Clock::now();
    clockTicksDone_ = 0;
}

// Runs every tick asked for, without the catch-up limit, and leaves the clock's own count alone,
// so ticks that fall due by time come on top.
void cControllerEmulator::tickLive(unsigned ticks) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    for (unsigned i = 0; i < ticks; ++i) tickLocked();
}

long long cControllerEmulator::liveTicks() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return liveTick_;
}

int cControllerEmulator::addHook(sModelHook hook) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    hooks_.emplace_back(nextHookId_, std::move(hook));
    // Numbers count upwards, so the id of a removed hook is not given to a later one.
    return nextHookId_++;
}

void cControllerEmulator::removeHook(int id) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](const auto& h) { return h.first == id; }),
                 hooks_.end());
}

std::vector<std::string> cControllerEmulator::hookErrors() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return hookErrors_;
}

// ---- nodes by path ----

void cControllerEmulator::withModel(const std::function<void(cControllerModel&)>& fn) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    // Ticks come first, so fn works on current values. It runs under the mutex, and a slow fn
    // holds up the serving thread's answers.
    advanceLiveTicksLocked();
    fn(model_);
}

bool cControllerEmulator::has(std::string_view path) const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return model_.has(path);
}

sNodeLayout cControllerEmulator::layout(std::string_view path) const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return model_.layout(path);
}

long long cControllerEmulator::get(std::string_view path) const {
    long long v = 0;
    // Reading may run overdue ticks, with their scripts and hooks, so the cast drops a const that
    // holds for the caller's view only.
    const_cast<cControllerEmulator*>(this)->withModel([&](cControllerModel& m) { v = m.get(path); });
    return v;
}

void cControllerEmulator::set(std::string_view path, long long value) {
    withModel([&](cControllerModel& m) { m.set(path, value); });
}

std::vector<long long> cControllerEmulator::getAll(std::string_view path) const {
    std::vector<long long> v;
    const_cast<cControllerEmulator*>(this)->withModel([&](cControllerModel& m) { v = m.getAll(path); });
    return v;
}

void cControllerEmulator::setAll(std::string_view path, const std::vector<long long>& values) {
    withModel([&](cControllerModel& m) { m.setAll(path, values); });
}

std::vector<std::uint8_t> cControllerEmulator::bytes(std::string_view path) const {
    std::vector<std::uint8_t> v;
    const_cast<cControllerEmulator*>(this)->withModel([&](cControllerModel& m) { v = m.bytes(path); });
    return v;
}

void cControllerEmulator::setBytes(std::string_view path, const std::vector<std::uint8_t>& bytes) {
    withModel([&](cControllerModel& m) { m.setBytes(path, bytes); });
}

void cControllerEmulator::setScript(std::string_view path, const cNodeScript& script) {
    withModel([&](cControllerModel& m) { m.setScript(path, script); });
}

void cControllerEmulator::clearScript(std::string_view path) {
    withModel([&](cControllerModel& m) { m.clearScript(path); });
}

// ---- deafness: reset and terminal mode ----

bool cControllerEmulator::dropsLocked(const std::vector<std::uint8_t>& payload) {
    if (faults_.empty() || faults_.front().kind != sEmulatorFault::Drop) return false;
    sEmulatorFault& f = faults_.front();
    // With fromWrite, reads pass and don't count. For passWrites 2 and a count of 3, two writes
    // pass, then the third write and the next two requests of any kind are dropped.
    if (f.fromWrite) {
        if (payload.empty() || payload[0] != maWriteRequest) return false;
        if (f.passWrites > 0) {
            --f.passWrites;
            return false;
        }
        f.fromWrite = false;
    }
    if (--f.count <= 0) faults_.pop_front();
    return true;
}

bool cControllerEmulator::deafLocked() const {
    return terminal_ != eTerminal::Off || Clock::now() < silentUntil_;
}

void cControllerEmulator::enterTerminalModeLocked() {
    // Let go of our hold on the line, so that the other side's close shows
    // as a hang-up.
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
    terminal_ = eTerminal::Open;
}

void cControllerEmulator::lineHungUpLocked() {
    if (master_ < 0) return;
    // Leaves terminal mode once the program has closed the port. Bytes already waiting and a
    // half-collected frame are thrown away, so the next program starts with a clean line.
    if (terminal_ != eTerminal::Off) {
        // What is still to read was sent before the close.
        std::uint8_t junk[256];
        while (::read(master_, junk, sizeof junk) > 0) {
        }
        inFrame_ = false;
        collecting_.clear();
        terminal_ = eTerminal::Off;
    }
    if (slave_ < 0 && !portName_.empty()) {
        // Holding the slave side again ends the hang-up. O_NOCTTY keeps the line from becoming the
        // controlling terminal of the test process. If the open fails, slave_ stays -1 and the
        // serving loop tries again.
        slave_ = ::open(portName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    changed_.notify_all();
}

bool cControllerEmulator::inTerminalMode() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return terminal_ != eTerminal::Off;
}

// ---- settings and faults ----

void cControllerEmulator::lock(const std::string& password) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    // A shorter password is filled up with zero bytes and a longer one cut, because a sent
    // password is compared at the full kMaPasswdSize.
    password_.assign(kMaPasswdSize, 0);
    std::copy_n(password.begin(), std::min<std::size_t>(password.size(), kMaPasswdSize), password_.begin());
    locked_ = true;
    keyPending_ = false;
}

void cControllerEmulator::unlock() {
    std::lock_guard<cInheritingMutex> g(mutex_);
    locked_ = false;
    keyPending_ = false;
}

bool cControllerEmulator::isLocked() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return locked_;
}

std::string cControllerEmulator::password() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return std::string(password_.begin(), password_.end());
}

std::string cControllerEmulator::lastRandomKey() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return lastKey_;
}

void cControllerEmulator::seedRandomKeys(unsigned seed) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    random_.seed(seed);
}

void cControllerEmulator::inject(const sEmulatorFault& fault) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    // Faults work in the order they were queued, each until its count is used up.
    faults_.push_back(fault);
}

void cControllerEmulator::clearFaults() {
    std::lock_guard<cInheritingMutex> g(mutex_);
    faults_.clear();
}

void cControllerEmulator::injectSilence(int requests, bool fromWrite, const std::string& writeTo) {
    sEmulatorFault f;
    f.kind = sEmulatorFault::Silence;
    f.count = requests;
    // Naming a node to wait for implies waiting for a write.
    f.fromWrite = fromWrite || !writeTo.empty();
    f.writeTo = writeTo;
    // The count is lowered after a fault has acted, so one queued with 0 would still act once; it
    // is therefore not queued.
    if (requests > 0) inject(f);
}

void cControllerEmulator::injectDrop(int requests, bool fromWrite, int passWrites) {
    sEmulatorFault f;
    f.kind = sEmulatorFault::Drop;
    f.count = requests;
    f.fromWrite = fromWrite;
    f.passWrites = passWrites;
    if (requests > 0) inject(f);
}

void cControllerEmulator::injectCorruptCrc() { inject(faultOf(sEmulatorFault::CorruptCrc)); }

void cControllerEmulator::injectCutOff(unsigned keepBytes) {
    sEmulatorFault f;
    f.kind = sEmulatorFault::CutOff;
    f.keep = keepBytes;
    inject(f);
}

void cControllerEmulator::injectWrongEcho() { inject(faultOf(sEmulatorFault::WrongEcho)); }

void cControllerEmulator::injectNoise(std::vector<std::uint8_t> bytes) {
    sEmulatorFault f;
    f.kind = sEmulatorFault::Noise;
    f.noise = std::move(bytes);
    inject(f);
}

void cControllerEmulator::injectDelay(int ms) {
    sEmulatorFault f;
    f.kind = sEmulatorFault::Delay;
    f.delayMs = ms;
    inject(f);
}

void cControllerEmulator::injectPreviousReply() { inject(faultOf(sEmulatorFault::PreviousReply)); }

void cControllerEmulator::injectCloseLine() { inject(faultOf(sEmulatorFault::CloseLine)); }

void cControllerEmulator::injectReplacedReply(std::vector<std::uint8_t> bytes) {
    sEmulatorFault f;
    f.kind = sEmulatorFault::Replace;
    f.bytes = std::move(bytes);
    inject(f);
}

void cControllerEmulator::closeLine() {
    std::unique_lock<cInheritingMutex> g(mutex_);
    if (lineClosed_) return;
    // With no serving thread there is nobody to carry out the request, and closing here disturbs
    // no poll.
    if (!thread_.joinable()) {
        closeLineLocked();
        return;
    }
    closeRequested_ = true;
    signal(wakeFd_);
    // Waits until the serving thread has closed the line. Called on that thread, for instance from
    // the raw stream hook, it would wait for itself.
    changed_.wait(g, [this] { return lineClosed_; });
}

bool cControllerEmulator::isLineClosed() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return lineClosed_;
}

std::size_t cControllerEmulator::pendingFaults() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return faults_.size();
}

void cControllerEmulator::setPacedAt9600(bool paced) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    paced_ = paced;
}

// ---- records and memory ----

std::vector<sEmulatorRequest> cControllerEmulator::requests() const { return requestsSince(0); }

std::vector<sEmulatorRequest> cControllerEmulator::requestsSince(std::size_t index) const {
    // The records are copied after the lock is let go: the serving thread
    // must not wait while a test copies a long log.
    std::vector<std::shared_ptr<const sEmulatorRequest>> records;
    {
        std::lock_guard<cInheritingMutex> g(mutex_);
        if (index >= requests_.size()) return {};
        // Copies pointers only, which keeps the time under the mutex short.
        records.assign(requests_.begin() + static_cast<long>(index), requests_.end());
    }
    std::vector<sEmulatorRequest> copies;
    copies.reserve(records.size());
    for (const auto& r : records) copies.push_back(*r);
    return copies;
}

std::size_t cControllerEmulator::requestCount() const {
    std::lock_guard<cInheritingMutex> g(mutex_);
    return requests_.size();
}

void cControllerEmulator::clearRequests() {
    std::lock_guard<cInheritingMutex> g(mutex_);
    // Indexes for requestsSince and counts for waitForRequests start again from zero after this.
    requests_.clear();
}

bool cControllerEmulator::waitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock<cInheritingMutex> g(mutex_);
    // The count is the total on record, including requests from before the call, so a test waiting
    // for new ones adds its earlier requestCount().
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

bool cControllerEmulator::waitUntilIdle(int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<cInheritingMutex> g(mutex_);
    for (;;) {
        int unread = 0;
        // On the master side this counts the bytes the program has written and the serving thread
        // has not read yet.
        if (master_ >= 0) ::ioctl(master_, FIONREAD, &unread);
        if (!busy_ && unread == 0) return true;
        if (Clock::now() >= deadline) return false;
        // Bytes arriving on the line don't notify changed_, so the state is looked at again at
        // least every 5 ms.
        changed_.wait_for(g, std::chrono::milliseconds(5));
    }
}

void cControllerEmulator::withMemory(const std::function<void(cEmulatedMemory&)>& fn) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    // Direct access to the memory: unlike withModel, no ticks are caught up first.
    fn(*memory_);
}

std::vector<std::uint8_t> cControllerEmulator::readNode(const cMibAddress& address) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    auto node = memory_->locate(address);
    return {node.begin(), node.end()};
}

// Stores the bytes past the password lock and the hooks, as a test's own preparation; the size
// must match the node.
bool cControllerEmulator::writeNode(const cMibAddress& address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    auto node = memory_->locate(address);
    if (node.size() != bytes.size()) return false;
    std::copy(bytes.begin(), bytes.end(), node.begin());
    return true;
}

bool cControllerEmulator::readUnsigned(const cMibAddress& address, std::uint32_t& value) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    auto node = memory_->locate(address);
    if (node.size() != 1 && node.size() != 2 && node.size() != 4) return false;
    value = 0;
    for (std::size_t i = 0; i < node.size(); ++i) {
        // Goes from the most to the least significant byte. Little-endian bytes 34 12 are taken
        // from the end: 0x12 first, then 0x12 << 8 | 0x34 = 0x1234.
        const std::size_t at = littleEndian() ? node.size() - 1 - i : i;
        value = (value << 8) | node[at];
    }
    return true;
}

bool cControllerEmulator::writeUnsigned(const cMibAddress& address, std::uint32_t value) {
    std::lock_guard<cInheritingMutex> g(mutex_);
    auto node = memory_->locate(address);
    if (node.size() != 1 && node.size() != 2 && node.size() != 4) return false;
    for (std::size_t i = 0; i < node.size(); ++i) {
        const std::size_t at = littleEndian() ? i : node.size() - 1 - i;
        // A value too large for the node loses its upper bytes: 0x12345 in a two-byte
        // little-endian node is stored as 45 23.
        node[at] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return true;
}
