#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "inheriting_mutex.h"

// The far end of a serial line on a pseudo-terminal, timed like a real UART
// at the given rate (10 bits a byte): the port under test opens portName();
// a byte it writes reaches the far end only when its time on the line is
// over, after the bytes before it, and the bytes the far end sends reach the
// port the same way. A pseudo-terminal alone hands bytes over at once.
class cPacedLine {
public:
    using Clock = std::chrono::steady_clock;
    // Called on the line's receiving thread for each byte, with the moment
    // its stop bit ended.
    using ByteHandler = std::function<void(std::uint8_t byte, Clock::time_point arrived)>;

    // What a benchmark learns of the line's own timing, so that it can tell
    // the far end's lateness from the port's. Called on the line's threads.
    struct sWatch {
        // The receiver looks for bytes at least this often, so a read long
        // after its last look shows that the receiver itself ran late.
        Clock::duration lookEvery{};
        // Each read from the port: how many bytes, a moment before which
        // none of them had been written (the receiver had found nothing
        // waiting since), and a moment by which all of them had been.
        std::function<void(std::size_t bytes, Clock::time_point emptyAt, Clock::time_point seen)> received;
        // Each byte to the port: when its stop bit was due to end, and a
        // moment by which it had been handed to the port (later than due when
        // the sender ran late).
        std::function<void(Clock::time_point due, Clock::time_point written)> sent;
    };

    explicit cPacedLine(int baud = 9600);
    ~cPacedLine();
    cPacedLine(const cPacedLine&) = delete;
    cPacedLine& operator=(const cPacedLine&) = delete;

    // Before start.
    void setWatch(sWatch watch) { watch_ = std::move(watch); }

    // 0, or -1 when no pseudo-terminal can be had.
    int start(ByteHandler onByte);
    void stop();

    const std::string& portName() const { return portName_; }
    Clock::duration byteTime() const { return byteTime_; }

    // Queues bytes for the port, after those still on their way.
    void send(const std::vector<std::uint8_t>& bytes);

private:
    void receive();
    void transmit();
    // Sleeps until the moment: false when the line stops first.
    bool sleepUntil(Clock::time_point when);

    Clock::duration byteTime_;
    std::string portName_;
    int master_ = -1;
    int slave_ = -1;
    int stopFd_ = -1;
    ByteHandler onByte_;
    sWatch watch_;
    std::thread receiver_;
    std::thread transmitter_;

    cInheritingMutex mutex_;
    std::condition_variable_any more_;
    // Bytes to send, each with the moment it was queued.
    std::deque<std::pair<std::uint8_t, Clock::time_point>> outgoing_;
    bool stopping_ = false;
};
