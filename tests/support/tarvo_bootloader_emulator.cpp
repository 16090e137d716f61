/*
 * Plays the device end of the bootloader link. Each byte from the line either slides through a
 * window that looks for the wake-up packet or joins the pending request; a complete request is
 * recorded, carried out on the flash and vector maps, and answered if its kind has an answer. That
 * path runs with m_ held, paced waits and erase time included, so accessors that lock wait
 * meanwhile; the start callback alone runs after the lock is released. With pacing on, three time
 * points keep requests and answers at the pace of a real line.
 */
#include "tarvo_bootloader_emulator.h"

#include <algorithm>
#include <thread>

#include "flasher/workers/Mt_worker_tarvo.h"
#include "precise_sleep.h"

using namespace pyrelle;

namespace {

// Any code not listed means 9600, so the result is never 0: answer() divides by the session speed.
int speedOfCode(std::uint8_t code) {
    switch (code) {
    case 0x13: return 19200;
    case 0x26: return 38400;
    case 0x39: return 57600;
    case 0x73: return 115200;
    default: return 9600;
    }
}

constexpr std::uint32_t kTypeAddress = 0xFEFE, kVersionAddress = 0xFEFF;

// The whole address is compared, page included: 0x1FF80 is ordinary flash.
bool inVectorPage(std::uint32_t a) { return a >= 0xFF80 && a <= 0xFFFF; }

}  // namespace

cTarvoBootloaderEmulator::cTarvoBootloaderEmulator(sBootloaderConstants constants)
    : cTarvoBootloaderEmulator(sHostLine{}, constants) {
    peer_ = std::make_unique<cPtyPeer>();
    line_.send = [p = peer_.get()](const std::vector<std::uint8_t>& bytes) { p->send(bytes); };
    line_.lineSpeed = [p = peer_.get()] { return p->lineSpeed(); };
    // Set last: from here on bytes may arrive, and answering them needs the line functions filled
    // in above.
    peer_->setByteHandler([this](const cPtyPeer::sByte& b) { onByte(b); });
}

cTarvoBootloaderEmulator::cTarvoBootloaderEmulator(sHostLine line, sBootloaderConstants constants)
    : c_(constants), invAddress_(0x10000), line_(std::move(line)) {
    // The tables are inverted by running every plain value through the forward transform and
    // storing it at the result, which relies on no two values giving the same one. The counters
    // are int because a uint8_t could never reach 256, nor a uint16_t 0x10000.
    for (int b = 0; b < 256; ++b) invByte_[tarvoByte(c_, static_cast<std::uint8_t>(b))] = static_cast<std::uint8_t>(b);
    for (int a = 0; a < 0x10000; ++a) {
        const auto t = tarvoAddress(c_, static_cast<std::uint16_t>(a));
        invAddress_[t[0] << 8 | t[1]] = static_cast<std::uint16_t>(a);
    }
    // The identity lives in the flash map itself, so a read of it takes the same path as any other
    // read.
    flash_[kTypeAddress] = type_;
    flash_[kVersionAddress] = version_;
}

cTarvoBootloaderEmulator::~cTarvoBootloaderEmulator() {
    // The handler captures this, so it is taken off before the members go. An emulator on a host's
    // line has no peer; there the host must stop calling take() first.
    if (peer_) peer_->setByteHandler({});
}

void cTarvoBootloaderEmulator::setIdentity(std::uint8_t type, std::uint8_t version) {
    std::lock_guard<cInheritingMutex> g(m_);
    flash_[kTypeAddress] = type_ = type;
    flash_[kVersionAddress] = version_ = version;
}

void cTarvoBootloaderEmulator::setLockPassword(const std::string& password) {
    std::lock_guard<cInheritingMutex> g(m_);
    // A password request carries 8 bytes, so a longer password is cut to its first 8; an empty one
    // removes the lock.
    lock_ = password.substr(0, 8);
}

void cTarvoBootloaderEmulator::setListenSpeeds(std::set<int> speeds) {
    std::lock_guard<cInheritingMutex> g(m_);
    listenSpeeds_ = std::move(speeds);
}

void cTarvoBootloaderEmulator::setVectorReadsDiffer(bool on) {
    std::lock_guard<cInheritingMutex> g(m_);
    vectorReadsDiffer_ = on;
}

void cTarvoBootloaderEmulator::setFaults(const sFaults& faults) {
    std::lock_guard<cInheritingMutex> g(m_);
    faults_ = faults;
}

std::uint8_t cTarvoBootloaderEmulator::flashAt(std::uint32_t address) const {
    std::lock_guard<cInheritingMutex> g(m_);
    const auto it = flash_.find(address);
    // An address never written reads as erased, 0xFF. So does the vector page, whose writes are
    // kept in vectors_.
    return it == flash_.end() ? 0xFF : it->second;
}

std::map<std::uint32_t, std::uint8_t> cTarvoBootloaderEmulator::vectorStore() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return vectors_;
}

std::vector<cTarvoBootloaderEmulator::sRequest> cTarvoBootloaderEmulator::requests() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return requests_;
}

std::vector<int> cTarvoBootloaderEmulator::wakeUpSpeeds() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return wakeUps_;
}

std::map<std::uint32_t, std::uint8_t> cTarvoBootloaderEmulator::flash() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return flash_;
}

bool cTarvoBootloaderEmulator::inSession() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return inSession_;
}

bool cTarvoBootloaderEmulator::started() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return started_;
}

bool cTarvoBootloaderEmulator::waitForStart(std::chrono::milliseconds timeout) const {
    std::unique_lock<cInheritingMutex> g(m_);
    // The wait releases the mutex so that the byte path can set started_. The flag is never
    // cleared, so after a first start this returns true at once.
    return changed_.wait_for(g, timeout, [&] { return started_; });
}

int cTarvoBootloaderEmulator::sessionSpeed() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return sessionSpeed_;
}

int cTarvoBootloaderEmulator::erases() const { return erases_; }

cTarvoBootloaderEmulator::sTraffic cTarvoBootloaderEmulator::traffic() const {
    std::lock_guard<cInheritingMutex> g(m_);
    return traffic_;
}

void cTarvoBootloaderEmulator::answer(std::vector<std::uint8_t> bytes) {
    // handleRequest() records a request before answering it, so the size is the current request's
    // number: with silentAfterRequest 2, requests 1 and 2 are answered and the third is not.
    if (faults_.silentAfterRequest > 0 && static_cast<int>(requests_.size()) > faults_.silentAfterRequest) return;
    if (faults_.shortAnswerToRequest > 0 && static_cast<int>(requests_.size()) == faults_.shortAnswerToRequest) {
        bytes.resize(1);
    }
    // A UART at another speed than the host's hears nothing sensible.
    if (line_.lineSpeed() != sessionSpeed_) return;
    // Counted only past the checks above, so a dropped answer adds no traffic. A byte takes 10
    // bits on the wire: 3 bytes at 9600 add 3125 microseconds.
    traffic_.bytesOut += bytes.size();
    traffic_.wireTime += std::chrono::microseconds(bytes.size() * 10'000'000ull / static_cast<unsigned>(sessionSpeed_));
    if (!pacing_) {
        line_.send(bytes);
        return;
    }
    // The answer starts when its request has crossed the line (a late
    // wake-up of this thread does not delay it) and after the answer before.
    const auto perByte = std::chrono::microseconds(10'000'000ull / static_cast<unsigned>(sessionSpeed_));
    auto next = std::max(answerFrom_, txLine_);
    for (std::uint8_t b : bytes) {
        // Each byte is due one byte time after the previous one was due, not after it was really
        // sent, so one late wake-up does not push back the rest.
        next += perByte;
        sleepUntilOnTime(next);
        line_.send({b});
    }
    txLine_ = next;
}

// Length of the pending request, opcode included; pending_ must not be empty. A write's length is
// known only once its fourth byte, the count less one, is there: until then 4 is returned, and
// with 0x0F in it 4 + 15 + 1 = 20.
std::size_t cTarvoBootloaderEmulator::expectedLength() const {
    switch (pending_[0]) {
    case tarvoPassword: return 9;
    case tarvoRead:
    case tarvoPageSelect: return 4;
    case tarvoSpeed: return 2;
    case tarvoWrite: return pending_.size() < 4 ? 4 : 4 + pending_[3] + 1u;
    default: return 1;
    }
}

void cTarvoBootloaderEmulator::onByte(const cPtyPeer::sByte& b) {
    bool startedNow;
    {
        std::lock_guard<cInheritingMutex> g(m_);
        // The counter is compared, not started_, which stays true after the first start; a later
        // start must reach the host too.
        const int before = starts_;
        onByteLocked(b);
        startedNow = starts_ != before;
    }
    if (startedNow && line_.started) line_.started();
}

void cTarvoBootloaderEmulator::onByteLocked(const cPtyPeer::sByte& b) {
    // A speed of 0 or below is left out because it would spoil the division.
    if (inSession_ && b.baudRate > 0) {
        const auto perByte = std::chrono::microseconds(10'000'000ull / static_cast<unsigned>(b.baudRate));
        // A byte is there only when its 10 bits have crossed the line. The
        // reader does not wait for that byte by byte: bytes written while it
        // slept would look sent late. It waits before the bootloader acts.
        if (pacing_) rxLine_ = std::max(rxLine_, b.at) + perByte;
        ++traffic_.bytesIn;
        traffic_.wireTime += perByte;
    }
    if (pending_.empty()) {
        const std::uint8_t op = b.value;
        // Opcodes count only within a session and between requests. Other bytes go to the window,
        // even during a session.
        const bool request = inSession_ && (op == tarvoPasswordQuery || op == tarvoPassword || op == tarvoRead ||
                                            op == tarvoSpeed || op == tarvoErase || op == tarvoPageSelect ||
                                            op == tarvoWrite || op == tarvoFinish || op == tarvoStart);
        if (!request) {
            window_.push_back(b.value);
            if (window_.size() > c_.tarvoWakeUp.size()) window_.erase(window_.begin());
            // The window holds at most one packet's length, so noise ahead of the packet slides
            // out. While it is still shorter, the lengths differ and the comparison fails.
            if (!std::equal(window_.begin(), window_.end(), c_.tarvoWakeUp.begin(), c_.tarvoWakeUp.end())) return;
            window_.clear();
            // Noted before the checks below, so tries at speeds the bootloader does not listen at
            // are seen as well.
            wakeUps_.push_back(b.baudRate);
            if (faults_.neverWake || !listenSpeeds_.count(b.baudRate)) return;
            inSession_ = true;
            sessionSpeed_ = b.baudRate;
            // Reset before the answer goes out, so the answer's own 3 bytes are counted while
            // those of the wake-up packet are not.
            traffic_ = {Clock::now(), 0, 0, std::chrono::microseconds(0)};
            page_ = 0;
            answerFrom_ = Clock::now();
            answer({faults_.wakeAnswersE1 ? tarvoAckError : tarvoAckDone, 0x33, 0x44});
            return;
        }
    }
    pending_.push_back(b.value);
    if (pending_.size() < expectedLength()) return;
    // The request is acted on when its last byte has crossed the line: 4 bytes written at once on
    // an idle line at 9600 take 4 * 1041 = 4164 microseconds.
    if (pacing_) {
        sleepUntilOnTime(rxLine_);
        answerFrom_ = rxLine_;
    }
    handleRequest(b);
    pending_.clear();
}

void cTarvoBootloaderEmulator::handleRequest(const cPtyPeer::sByte& b) {
    sRequest r;
    r.at = b.at;
    r.baud = b.baudRate;
    r.opcode = pending_[0];
    const bool addressed = r.opcode == tarvoRead || r.opcode == tarvoWrite;
    if (addressed) {
        // The page gives the bits above 16: page 1 with plain address 0x2000 is 0x12000. It is
        // used up here, so the next read or write is back in page 0 unless it selects again.
        r.address = static_cast<std::uint32_t>(page_) << 16 | plainAddress(pending_[1], pending_[2]);
        // The count travels untransformed and one less than it is: 0x00 means 1 byte, 0xFF means
        // 256.
        r.count = pending_[3] + 1u;
        page_ = 0;
    }
    if (r.opcode == tarvoWrite) {
        for (std::size_t i = 4; i < pending_.size(); ++i) r.data.push_back(plainByte(pending_[i]));
    }
    // Kept as received, without the byte transform, since it is compared with the lock's
    // characters directly.
    if (r.opcode == tarvoPassword) r.data.assign(pending_.begin() + 1, pending_.end());
    if (r.opcode == tarvoPageSelect) r.address = plainByte(pending_[3]);
    // Recorded before it is carried out, so refused and unanswered requests are in the list too,
    // and the faults that go by request number count them.
    requests_.push_back(r);
    const bool locked = !lock_.empty() && !unlocked_;

    switch (r.opcode) {
    case tarvoPasswordQuery:
        ack(faults_.queryStatus ? faults_.queryStatus
                                : static_cast<std::uint8_t>(locked ? tarvoAckPassword : tarvoAckDone));
        return;
    case tarvoPassword: {
        std::vector<std::uint8_t> expected;
        // A short password is filled up from the same position of the filler: for "ABC" the last
        // five bytes are filler entries 3 to 7.
        for (std::size_t i = 0; i < 8; ++i) {
            expected.push_back(i < lock_.size() ? static_cast<std::uint8_t>(lock_[i]) : c_.tarvoPasswordFiller[i]);
        }
        // A wrong password also takes back an earlier unlock, and with no lock set the request is
        // refused whatever it holds.
        unlocked_ = !lock_.empty() && r.data == expected;
        ack(unlocked_ ? tarvoAckDone : tarvoAckPassword);
        return;
    }
    case tarvoRead: {
        std::vector<std::uint8_t> out;
        // Only a read that starts exactly at the type address counts as the identity read; others
        // advance the number the corruption faults go by.
        const bool identity = r.address == kTypeAddress;
        if (!identity) ++dataReads_;
        for (std::uint32_t i = 0; i < r.count; ++i) {
            const std::uint32_t a = r.address + i;
            const auto it = flash_.find(a);
            std::uint8_t plain = it == flash_.end() ? 0xFF : it->second;
            // Inverted before the link's transform, so the host sees the difference in the decoded
            // byte.
            if (inVectorPage(a) && vectorReadsDiffer_) plain = static_cast<std::uint8_t>(~plain);
            out.push_back(tarvoByte(c_, plain));
        }
        const int from = faults_.corruptFromRead;
        // With corruptFromRead 3 and corruptReads 2, data reads 3 and 4 have one bit flipped in
        // their first byte; the status bytes added next stay intact.
        if (!identity && dataReads_ >= from && dataReads_ < from + faults_.corruptReads) out[0] ^= 0x01;
        out.insert(out.end(), {tarvoAckDone, 0x11, 0x22});
        answer(out);
        return;
    }
    case tarvoSpeed:
        sessionSpeed_ = speedOfCode(pending_[1]);
        // No answer is sent. Later answers are dropped until the host's line runs at the new
        // speed.
        return;
    case tarvoErase:
        // Counted before the lock check and the wait, so a refused erase counts and one in
        // progress can already be seen.
        ++erases_;
        if (locked) {
            ack(tarvoAckPassword);
            return;
        }
        if (pacing_) {
            // The erase time runs from the moment the request had crossed the line, so a late
            // wake-up of this thread does not lengthen it.
            answerFrom_ += eraseTime_;
            sleepUntilOnTime(answerFrom_);
        } else {
            std::this_thread::sleep_for(eraseTime_);
        }
        for (auto it = flash_.begin(); it != flash_.end();) {
            it = (it->first == kTypeAddress || it->first == kVersionAddress) ? std::next(it) : flash_.erase(it);
        }
        vectors_.clear();
        // A fault status changes only the reply; the flash has been erased by now.
        ack(faults_.eraseStatus ? faults_.eraseStatus : static_cast<std::uint8_t>(tarvoAckDone));
        return;
    case tarvoPageSelect:
        page_ = static_cast<int>(r.address);
        ack(tarvoAckDone);
        return;
    case tarvoWrite: {
        // Refused writes count as well, so writeStatusNth goes by the requests sent, not by the
        // writes stored.
        ++writes_;
        std::uint8_t status = locked ? tarvoAckPassword : tarvoAckDone;
        if (faults_.writeStatus && (faults_.writeStatusNth == 0 || faults_.writeStatusNth == writes_)) {
            status = faults_.writeStatus;
        }
        // A write answered with another status stores nothing.
        if (status == tarvoAckDone) {
            for (std::uint32_t i = 0; i < r.data.size(); ++i) {
                // The store is chosen byte by byte: 4 bytes from 0xFF7E put two into flash_ and
                // two, from 0xFF80 on, into vectors_.
                const std::uint32_t a = r.address + i;
                (inVectorPage(a) ? vectors_ : flash_)[a] = r.data[i];
            }
        }
        ack(status);
        return;
    }
    case tarvoFinish:
        ack(tarvoAckDone);
        return;
    case tarvoStart:
        started_ = true;
        // onByte() sees this change and calls the host back once the lock is released. A start
        // gets no answer; it ends the session and locks again, so the next session needs a wake-up
        // and, if a lock is set, the password.
        ++starts_;
        inSession_ = false;
        unlocked_ = false;
        changed_.notify_all();
        return;
    default:
        return;
    }
}
