#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "inheriting_mutex.h"

#include "flasher/workers/Wk_protocol_constants.h"
#include "pty_peer.h"

// A Tarvo bootloader on a pseudo-terminal. Its 24-bit flash holds the plain
// bytes (the inverse of the link's byte transform), so it compares with the
// S-record image directly; reads are answered with the transformed bytes.
// The identity block (plain type and version at 0xFEFE/0xFEFF) survives an
// erase; writes to 0xFF80..0xFFFF go to a vector store. It answers the
// wake-up packet at its listen speeds, then serves the session at the speed
// the wake-up came at, or the one a speed request names; it answers only
// while the host's line runs at that speed. A page select applies to the
// next read or write.
class cTarvoBootloaderEmulator {
public:
    using Clock = std::chrono::steady_clock;

    struct sRequest {
        Clock::time_point at;
        int baud = 0;              // the host line's speed as the request's last byte came
        std::uint8_t opcode = 0;
        std::uint32_t address = 0; // decoded, with the page (read, write, page select: the page)
        std::uint32_t count = 0;   // data bytes
        std::vector<std::uint8_t> data;   // write: plain bytes; password: the 8 bytes
    };

    struct sFaults {
        bool neverWake = false;
        bool wakeAnswersE1 = false;
        std::uint8_t queryStatus = 0;     // another status to the password query (0: by the lock)
        std::uint8_t eraseStatus = 0;     // another status to the erase
        std::uint8_t writeStatus = 0;     // another status to every write ...
        int writeStatusNth = 0;           // ... or only to write N (1-based)
        int corruptReads = 0;             // this many data read-backs come corrupted ...
        int corruptFromRead = 1;          // ... from this data read on (1-based, identity read not counted)
        int silentAfterRequest = 0;       // nothing answered after request N
        int shortAnswerToRequest = 0;     // request N gets only one byte of its answer
    };

    // The line of a host that carries the bootloader (the controller
    // emulator): how bytes go out, and the host line's speed now.
    struct sHostLine {
        std::function<void(const std::vector<std::uint8_t>&)> send;
        std::function<int()> lineSpeed;
        std::function<void()> started;   // after a start request, outside the emulator's lock
    };

    // On a pseudo-terminal of its own.
    explicit cTarvoBootloaderEmulator(pyrelle::sBootloaderConstants constants = pyrelle::defaultBootloaderConstants());
    // On a host's line: the host hands each byte to take.
    explicit cTarvoBootloaderEmulator(sHostLine line,
                                      pyrelle::sBootloaderConstants constants = pyrelle::defaultBootloaderConstants());
    ~cTarvoBootloaderEmulator();

    // Only with a pseudo-terminal of its own.
    const std::string& path() const { return peer_->path(); }
    cPtyPeer& peer() { return *peer_; }

    // A byte from the host's line.
    void take(const cPtyPeer::sByte& b) { onByte(b); }

    void setIdentity(std::uint8_t type, std::uint8_t version);   // plain values
    void setLockPassword(const std::string& password);           // empty: not locked
    void setListenSpeeds(std::set<int> speeds);
    void setEraseTime(std::chrono::milliseconds t) {
        std::lock_guard<cInheritingMutex> g(m_);
        eraseTime_ = t;
    }
    void setVectorReadsDiffer(bool on);
    void setFaults(const sFaults& faults);
    void setPacing(bool on) {
        std::lock_guard<cInheritingMutex> g(m_);
        pacing_ = on;
    }
    void hangUp() { peer_->hangUp(); }

    std::uint8_t flashAt(std::uint32_t address) const;
    // Every byte written and not erased (the identity block included), plain.
    std::map<std::uint32_t, std::uint8_t> flash() const;
    std::map<std::uint32_t, std::uint8_t> vectorStore() const;
    std::vector<sRequest> requests() const;
    std::vector<int> wakeUpSpeeds() const;   // the speed of each wake-up packet seen
    // Woken up and not yet started: the bootloader has the line.
    bool inSession() const;
    bool started() const;
    bool waitForStart(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    int sessionSpeed() const;
    int erases() const;
    // Since the last wake-up answer: when it was, bytes received and sent,
    // and the wire time of them at the speeds they crossed at.
    struct sTraffic {
        Clock::time_point wokenAt;
        std::size_t bytesIn = 0, bytesOut = 0;
        std::chrono::microseconds wireTime{0};
    };
    sTraffic traffic() const;

private:
    void onByte(const cPtyPeer::sByte& b);
    void onByteLocked(const cPtyPeer::sByte& b);
    void handleRequest(const cPtyPeer::sByte& b);
    std::size_t expectedLength() const;
    void answer(std::vector<std::uint8_t> bytes);
    void ack(std::uint8_t status) { answer({status, 0x5C, 0xA7}); }
    std::uint8_t plainByte(std::uint8_t wire) const { return invByte_[wire]; }
    std::uint16_t plainAddress(std::uint8_t high, std::uint8_t low) const { return invAddress_[high << 8 | low]; }

    const pyrelle::sBootloaderConstants c_;
    std::array<std::uint8_t, 256> invByte_{};
    std::vector<std::uint16_t> invAddress_;

    mutable cInheritingMutex m_;
    mutable std::condition_variable_any changed_;
    bool inSession_ = false;
    int sessionSpeed_ = 0;
    std::set<int> listenSpeeds_{9600};
    std::vector<std::uint8_t> window_;    // the last bytes while waiting for a wake-up
    std::vector<std::uint8_t> pending_;
    std::map<std::uint32_t, std::uint8_t> flash_;
    std::map<std::uint32_t, std::uint8_t> vectors_;
    std::uint8_t type_ = 0x04, version_ = 6;
    std::string lock_;
    bool unlocked_ = false;
    int page_ = 0;
    bool vectorReadsDiffer_ = false;
    std::chrono::milliseconds eraseTime_{0};
    sFaults faults_;
    std::vector<sRequest> requests_;
    std::vector<int> wakeUps_;
    int writes_ = 0, dataReads_ = 0, starts_ = 0;
    // Read without the lock: an erase holds it for its whole erase time, and a
    // test may act while the erase goes on.
    std::atomic<int> erases_{0};
    bool started_ = false;
    std::atomic<bool> pacing_{false};
    Clock::time_point rxLine_;       // paced: when the last byte received had crossed the line
    Clock::time_point answerFrom_;   // paced: when the bootloader may begin its answer
    Clock::time_point txLine_;       // paced: when the last byte sent has crossed the line
    sTraffic traffic_;
    sHostLine line_;
    // Last: it goes first, so no byte reaches a half-destroyed emulator.
    std::unique_ptr<cPtyPeer> peer_;
};
