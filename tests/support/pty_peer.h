#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <termios.h>

#include "inheriting_mutex.h"
#include "pty_number_hold.h"

// The far end of a serial line for tests: a pseudo-terminal whose slave
// path the code under test opens as its port. The peer records every byte
// that arrives together with the line speed the slave side had set at that
// moment (a pty neither slows nor garbles bytes, so the speed is read from
// the settings), and sends bytes back. Its modem lines cannot be seen.
class cPtyPeer {
public:
    using Clock = std::chrono::steady_clock;

    struct sByte {
        std::uint8_t value = 0;
        int baudRate = 0;      // the slave side's speed when the byte was read
        Clock::time_point at;
    };

    cPtyPeer();
    ~cPtyPeer();
    cPtyPeer(const cPtyPeer&) = delete;
    cPtyPeer& operator=(const cPtyPeer&) = delete;

    bool valid() const { return master_ >= 0; }
    // The device path to open.
    const std::string& path() const { return path_; }

    // The line settings the slave side has now, and its speed in baud.
    termios lineSettings() const;
    int lineSpeed() const;

    // Sends bytes to the slave side at once.
    void send(const std::vector<std::uint8_t>& bytes);

    std::vector<sByte> received() const;
    std::vector<std::uint8_t> receivedBytes() const;
    void clearReceived();
    // Waits until at least n bytes have arrived in all; false after the time-out.
    bool waitForBytes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Called on the peer's own thread for every byte that arrives (after it
    // is recorded): the place for an emulator to answer through send.
    void setByteHandler(std::function<void(const sByte&)> handler);

    // The line goes away: the master side closes, so the slave side hangs up
    // at once. Nothing is received after it.
    void hangUp();

private:
    void readLoop();
    void stopReader();
    int speedNow() const;

    int master_ = -1;
    int slave_ = -1;   // kept open so the master side never reads an error
    // After a hang-up the line's number stays taken while the peer exists.
    cPtyNumberHold closedNumber_;
    int wake_ = -1;    // eventfd that ends the reader
    std::string path_;
    std::thread reader_;

    mutable cInheritingMutex m_;
    mutable std::condition_variable_any changed_;
    std::vector<sByte> received_;
    std::function<void(const sByte&)> handler_;
    mutable cInheritingMutex sendMutex_;   // guards the descriptors
};

// Baud of a termios speed constant (0 for one not known).
int baudOfSpeed(speed_t speed);
