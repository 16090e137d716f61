#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inheriting_mutex.h"

#include "flasher/workers/Wk_protocol_constants.h"
#include "pty_peer.h"

// A Pemra bootloader (family 2 or 3) on a pseudo-terminal: 64 KB of flash in
// erase units, where a write on a byte not erased ANDs its bits (so a write
// without erase shows). powerCycle() starts it: it sends its sync byte at an
// interval until the host shakes hands, then serves identify, erase, write,
// read and run. A scripted failure sends it back to syncing.
class cPemraBootloaderEmulator {
public:
    using Clock = std::chrono::steady_clock;

    struct sGeometry {
        std::uint16_t rangeStart = 0xC000, rangeEnd = 0xFC80;
        std::uint16_t jumpTable = 0xFB00, lowestVector = 0xFFF0;
        std::uint16_t eraseUnit = 0x40, writeUnit = 0x20;
        std::uint8_t identifyByte = 0x81;   // version 1, read-back
        std::array<std::uint8_t, 8> head{0x4A, 0x54, 0x42, 0x4C, 0x01, 0x02, 0x03, 0x04};
        std::string text = "PEMRA BOOT 1.0";
        bool babble = false;   // the text never ends with a 0
    };

    struct sRequest {
        Clock::time_point at;
        int baud = 0;
        std::uint8_t opcode = 0;
        std::uint32_t address = 0;
        std::uint32_t length = 0;
        std::vector<std::uint8_t> data;   // a write's bytes, plain
    };

    // Scripted faults; counts start at 1.
    struct sFaults {
        bool neverSync = false;
        std::uint8_t wrongAckOpcode = 0;   // erase or write opcode ...
        int wrongAckNth = 0;               // ... whose Nth request gets a wrong acknowledgement
        int corruptReadNth = 0;            // one byte of the Nth read-back is wrong
        int silentAfterRequest = 0;        // no answer to anything after request N
        bool failAllReads = false;         // every read-back is corrupted (a bad cell)
        int syncRoundsOnly = 0;            // Pemra2: falls silent after this many handshake rounds
    };

    explicit cPemraBootloaderEmulator(int family);
    cPemraBootloaderEmulator(int family, sGeometry geometry,
                             pyrelle::sBootloaderConstants constants = pyrelle::defaultBootloaderConstants());
    ~cPemraBootloaderEmulator();

    const std::string& path() const { return peer_.path(); }
    cPtyPeer& peer() { return peer_; }

    void setFaults(const sFaults& faults);
    void setSyncInterval(std::chrono::milliseconds interval) { syncInterval_ = interval; }
    // Without a request for this long the bootloader goes back to syncing.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    // Paces its output at 10 bits a byte of the line speed.
    void setPacing(bool on) { pacing_ = on; }

    // Starts the bootloader (syncing). The flash keeps its content.
    void powerCycle();
    void hangUp() { peer_.hangUp(); }

    std::array<std::uint8_t, 0x10000> flash() const;
    void setFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<sRequest> requests() const;
    int handshakes() const;
    int syncsSent() const;
    bool ran() const;
    bool waitForRun(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Since the last handshake: when it was, bytes received and sent.
    struct sTraffic {
        Clock::time_point handshakeAt;
        std::size_t bytesIn = 0, bytesOut = 0;
    };
    sTraffic traffic() const;
    // The line speed the family listens at.
    int baud() const { return family_ == 2 ? 2400 : 9600; }

private:
    enum class eState { off, syncing, commands, ran, silent };

    void onByte(const cPtyPeer::sByte& b);
    void handleRequest(const cPtyPeer::sByte& b);
    void syncLoop();
    void reply(const std::vector<std::uint8_t>& plain);
    void replyRaw(const std::vector<std::uint8_t>& raw);
    void backToSync();
    std::uint8_t ackFor(std::uint8_t opcode, int& counter);
    std::size_t expectedLength() const;
    // Paced: waits until the last byte received has crossed the line.
    void lineCaughtUp();

    const int family_;
    const sGeometry g_;
    const pyrelle::sBootloaderConstants c_;

    mutable cInheritingMutex m_;
    mutable std::condition_variable_any changed_;
    eState state_ = eState::off;
    int rounds_ = 0;
    int handshakes_ = 0;
    int syncsSent_ = 0;
    std::vector<std::uint8_t> pending_;   // the request being received, plain
    Clock::time_point lastRequest_;
    std::array<std::uint8_t, 0x10000> flash_;
    std::vector<sRequest> requests_;
    sFaults faults_;
    int erases_ = 0, writes_ = 0, reads_ = 0;
    bool ran_ = false;
    std::chrono::milliseconds syncInterval_{100};
    std::chrono::milliseconds idleTimeout_{1500};
    std::atomic<bool> pacing_{false};
    Clock::time_point rxLine_;       // paced: when the last byte received had its 10 bits
    Clock::time_point answerFrom_;   // paced: when the bootloader may begin its next bytes
    Clock::time_point txLine_;       // paced: when the last byte sent has crossed the line
    sTraffic traffic_;

    std::atomic<bool> quit_{false};
    std::thread syncThread_;
    // Last: it goes first, so no byte reaches a half-destroyed emulator.
    cPtyPeer peer_;
};
