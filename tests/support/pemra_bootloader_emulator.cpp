/*
 * Plays the device side of the bootloader protocol, so that a host program can be driven against
 * scripted answers and faults. Two paths work on one state machine under m_: syncLoop sends sync
 * bytes and watches for idleness, while onByte takes the host's bytes through the handshake and
 * gathers them into requests for handleRequest. Answers go back through reply, which scrambles
 * them, and replyRaw, which times them. Until powerCycle is called the state is off, and the
 * emulator neither syncs nor answers.
 */
#include "pemra_bootloader_emulator.h"

#include <algorithm>

#include "far_end_priority.h"
#include "flasher/workers/Mt_worker_pemra.h"
#include "precise_sleep.h"

using namespace pyrelle;

cPemraBootloaderEmulator::cPemraBootloaderEmulator(int family) : cPemraBootloaderEmulator(family, sGeometry{}) {}

// The flash starts out erased, all 0xFF. The thread starts in the body, when every member, peer_
// included, has been constructed.
cPemraBootloaderEmulator::cPemraBootloaderEmulator(int family, sGeometry geometry, sBootloaderConstants constants)
    : family_(family), g_(std::move(geometry)), c_(constants) {
    flash_.fill(0xFF);
    peer_.setByteHandler([this](const cPtyPeer::sByte& b) { onByte(b); });
    syncThread_ = std::thread([this] { syncLoop(); });
}

// The sync thread uses m_, changed_ and peer_, so it must be joined before any member goes.
cPemraBootloaderEmulator::~cPemraBootloaderEmulator() {
    quit_ = true;
    changed_.notify_all();
    syncThread_.join();
    peer_.setByteHandler({});
}

// Replaces the whole script, including a neverSync that syncRoundsOnly switched on. The request
// counts run on from construction, so an Nth fault counts earlier requests too.
void cPemraBootloaderEmulator::setFaults(const sFaults& faults) {
    std::lock_guard<cInheritingMutex> g(m_);
    faults_ = faults;
}

// Clearing ran_ makes waitForRun wait for a new run. The request log and the counters carry on,
// and the first sync comes at syncLoop's next tick, not at once.
void cPemraBootloaderEmulator::powerCycle() {
    std::lock_guard<cInheritingMutex> g(m_);
    backToSync();
    ran_ = false;
}

// The caller holds m_. Dropping pending_ keeps half a request from becoming the start of the next
// one.
void cPemraBootloaderEmulator::backToSync() {
    state_ = eState::syncing;
    rounds_ = 0;
    pending_.clear();
}

std::array<std::uint8_t, 0x10000> cPemraBootloaderEmulator::flash() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return flash_;
}

// Stores the bytes as they are, without the AND of a write request. Bytes past the end are
// dropped: four bytes at 0xFFFE store two.
void cPemraBootloaderEmulator::setFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<cInheritingMutex> g(m_);
    for (std::size_t i = 0; i < bytes.size() && address + i < flash_.size(); ++i) flash_[address + i] = bytes[i];
}

std::vector<cPemraBootloaderEmulator::sRequest> cPemraBootloaderEmulator::requests() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return requests_;
}

int cPemraBootloaderEmulator::handshakes() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return handshakes_;
}

int cPemraBootloaderEmulator::syncsSent() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return syncsSent_;
}

bool cPemraBootloaderEmulator::ran() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return ran_;
}

bool cPemraBootloaderEmulator::waitForRun(std::chrono::milliseconds timeout) const {
    std::unique_lock<cInheritingMutex> g(m_);
    return changed_.wait_for(g, timeout, [&] { return ran_; });
}

void cPemraBootloaderEmulator::syncLoop() {
    // The bootloader's own clock: its sync bytes come in time on a busy machine.
    farEnd::raiseCallingThread();
    std::unique_lock<cInheritingMutex> g(m_);
    while (!quit_) {
        // Only quit_ ends this wait early; a notification for a run leaves the sync interval as it
        // was.
        changed_.wait_for(g, syncInterval_, [&] { return quit_.load(); });
        if (quit_) break;
        // Idleness is noticed only on a tick, so up to an interval late; the same pass then sends
        // the first sync. The silent and ran states don't time out: they last until powerCycle.
        if (state_ == eState::commands && Clock::now() - lastRequest_ > idleTimeout_) backToSync();
        if (state_ != eState::syncing || faults_.neverSync) continue;
        ++syncsSent_;
        answerFrom_ = Clock::now();
        // Pemra3 sends its sync plain; Pemra2 through the scrambler.
        replyRaw({family_ == 3 ? c_.pemraSync : pemraScramble(c_, c_.pemraSync)});
    }
}

cPemraBootloaderEmulator::sTraffic cPemraBootloaderEmulator::traffic() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return traffic_;
}

// The caller holds m_, also through the paced sleeps, so a sync and a reply can't mix their bytes.
void cPemraBootloaderEmulator::replyRaw(const std::vector<std::uint8_t>& raw) {
    traffic_.bytesOut += raw.size();
    if (!pacing_) {
        peer_.send(raw);
        return;
    }
    // Each byte leaves when the one before it has had its 10 bits on the
    // line. A reply starts when its request has crossed the line (a late
    // wake-up of this thread does not delay it), a sync when it is due.
    const auto perByte = std::chrono::microseconds(10'000'000ull / baud());
    // Starts after both the permitted moment and the last byte sent. At 9600 baud a byte takes
    // 1041 us, so a three-byte reply permitted at T on a free line leaves at T+1041, T+2082 and
    // T+3123 us.
    auto next = std::max(answerFrom_, txLine_);
    for (std::uint8_t b : raw) {
        next += perByte;
        sleepUntilOnTime(next);
        peer_.send({b});
    }
    txLine_ = next;
}

void cPemraBootloaderEmulator::reply(const std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> raw;
    raw.reserve(plain.size());
    for (std::uint8_t b : plain) raw.push_back(pemraScramble(c_, b));
    replyRaw(raw);
}

void cPemraBootloaderEmulator::onByte(const cPtyPeer::sByte& b) {
    std::lock_guard<cInheritingMutex> g(m_);
    if (b.baudRate != baud()) return;   // a UART at another speed reads garbage: dropped
    // A byte is there only when its 10 bits have crossed the line. The
    // reader does not wait for that byte by byte: bytes written while it
    // slept would look sent late. It waits before the bootloader acts.
    if (pacing_) rxLine_ = std::max(rxLine_, b.at) + std::chrono::microseconds(10'000'000ull / baud());
    ++traffic_.bytesIn;
    const std::uint8_t plain = pemraDescramble(c_, b.value);
    switch (state_) {
    case eState::syncing:
        if (plain != c_.pemraSync) return;
        lineCaughtUp();
        // Family 3 needs one sync from the host and answers it. Family 2 needs two: the first
        // leaves the state syncing, so syncLoop's next sync invites the second.
        if (family_ == 3) {
            reply({c_.pemraSync});
        } else {
            ++rounds_;
            if (faults_.syncRoundsOnly > 0 && rounds_ >= faults_.syncRoundsOnly) faults_.neverSync = true;
            if (rounds_ < 2) return;
        }
        ++handshakes_;
        // Starts the counts afresh, so traffic() leaves out the handshake's own bytes.
        traffic_ = {Clock::now(), 0, 0};
        state_ = eState::commands;
        pending_.clear();
        lastRequest_ = Clock::now();
        return;
    case eState::commands:
        pending_.push_back(plain);
        // Asked again after each byte, because a write's full length is known only once its fourth
        // byte is in.
        if (pending_.size() < expectedLength()) return;
        lineCaughtUp();
        handleRequest(b);
        pending_.clear();
        return;
    default:
        return;
    }
}

void cPemraBootloaderEmulator::lineCaughtUp() {
    if (!pacing_) return;
    sleepUntilOnTime(rxLine_);
    // Takes the line's time, not the wake-up time, so oversleeping doesn't push the answer back.
    answerFrom_ = rxLine_;
}

// Needs at least one byte in pending_. A write has four header bytes and then its data: with a
// length byte of 0x20 the result goes from 4 to 36. An unknown opcode counts as complete at once,
// so that handleRequest can reject it.
std::size_t cPemraBootloaderEmulator::expectedLength() const {
    switch (pending_[0]) {
    case pemraIdentify:
    case pemraRun: return 1;
    case pemraErase: return 3;
    case pemraRead: return 4;
    case pemraWrite: return pending_.size() < 4 ? 4 : 4 + pending_[3];
    default: return 1;
    }
}

// Counts good requests too: with wrongAckNth 2 the first passes and the second gets the sync value
// plus one.
std::uint8_t cPemraBootloaderEmulator::ackFor(std::uint8_t opcode, int& counter) {
    ++counter;
    if (faults_.wrongAckOpcode == opcode && faults_.wrongAckNth == counter) return c_.pemraSync + 1;
    return c_.pemraSync;
}

void cPemraBootloaderEmulator::handleRequest(const cPtyPeer::sByte& b) {
    sRequest r;
    r.at = b.at;
    r.baud = b.baudRate;
    r.opcode = pending_[0];
    if (pending_.size() >= 3) r.address = static_cast<std::uint32_t>(pending_[1]) << 8 | pending_[2];
    if (pending_.size() >= 4) r.length = pending_[3];
    if (r.opcode == pemraWrite) r.data.assign(pending_.begin() + 4, pending_.end());
    requests_.push_back(r);
    lastRequest_ = Clock::now();
    // With silentAfterRequest 3, the fourth request is still logged but neither carried out nor
    // answered.
    if (faults_.silentAfterRequest > 0 && static_cast<int>(requests_.size()) > faults_.silentAfterRequest) {
        state_ = eState::silent;
        return;
    }
    switch (r.opcode) {
    case pemraIdentify: {
        std::vector<std::uint8_t> out{g_.identifyByte};
        // Words go out high byte first: 0xC000 as C0, 00. With the default geometry the whole
        // answer is 36 bytes.
        for (std::uint16_t w : {g_.rangeStart, g_.rangeEnd, g_.jumpTable, g_.lowestVector, g_.eraseUnit, g_.writeUnit}) {
            out.push_back(static_cast<std::uint8_t>(w >> 8));
            out.push_back(static_cast<std::uint8_t>(w));
        }
        out.insert(out.end(), g_.head.begin(), g_.head.end());
        if (g_.babble) {
            out.insert(out.end(), 300, 'x');
        } else {
            out.insert(out.end(), g_.text.begin(), g_.text.end());
            out.push_back(0);
        }
        reply(out);
        return;
    }
    case pemraErase: {
        const std::uint32_t unit = g_.eraseUnit ? g_.eraseUnit : 1;
        // Rounds down to the unit's start: with a unit of 0x40, 0xC05A clears 0xC040 to 0xC07F. A
        // scripted wrong acknowledgement comes after the cells have been erased.
        const std::uint32_t base = r.address / unit * unit;
        for (std::uint32_t a = base; a < base + unit && a < flash_.size(); ++a) flash_[a] = 0xFF;
        const std::uint8_t ack = ackFor(pemraErase, erases_);
        reply({ack});
        if (ack != c_.pemraSync) backToSync();
        return;
    }
    case pemraWrite: {
        const std::uint32_t unit = g_.writeUnit ? g_.writeUnit : 1;
        std::uint8_t ack = ackFor(pemraWrite, writes_);
        // A write must stay inside one write unit: with 0x20, 16 bytes at 0xC010 fit, while 17
        // reach 0xC020 and are refused with the flash unchanged. Length 0 is tested first, as the
        // end address would wrap below zero at address 0.
        const bool crosses = r.length == 0 || r.address / unit != (r.address + r.length - 1) / unit ||
                             r.address + r.length > flash_.size();
        if (crosses) ack = c_.pemraSync + 1;
        if (ack == c_.pemraSync) {
            // Flash cells only lose bits: a byte not erased keeps its zeros.
            for (std::uint32_t i = 0; i < r.length; ++i) flash_[r.address + i] &= r.data[i];
        }
        reply({ack});
        if (ack != c_.pemraSync) backToSync();
        return;
    }
    case pemraRead: {
        ++reads_;
        std::vector<std::uint8_t> out;
        // The address wraps from 0xFFFF to 0, which keeps the index inside the array.
        for (std::uint32_t i = 0; i < r.length; ++i) out.push_back(flash_[(r.address + i) & 0xFFFF]);
        const bool corrupt = (faults_.corruptReadNth == reads_ || faults_.failAllReads) && !out.empty();
        // Flips one bit in the answer only; the flash keeps the right value, so a later read can
        // succeed.
        if (corrupt) out[out.size() / 2] ^= 0x10;
        reply(out);
        if (corrupt) backToSync();
        return;
    }
    // Sends no answer. The state change stops the syncs, and the notification wakes waitForRun.
    case pemraRun:
        ran_ = true;
        state_ = eState::ran;
        changed_.notify_all();
        return;
    default:
        backToSync();   // an unknown opcode: the bootloader starts over
        return;
    }
}
