#pragma once

#include <chrono>

// When the bytes handed to the system will have left the line. The system
// takes written bytes at once while the line moves one per byte time, so the
// estimate adds each write's wire time after the bytes still queued. Two
// things correct it. The far end answers only a request it has received
// whole, so input shows that nothing written before is still on the line: a
// pseudo-terminal or a fast adapter answers long before the rate says, and
// without this the estimate would run ahead of the clock by a request's
// wire time per transaction. A port that lags behind the rate (a real UART)
// shows in the system's output queue, asked when a wait runs out.
class cLineFreeEstimate {
public:
    using Clock = std::chrono::steady_clock;

    void setByteTime(std::chrono::nanoseconds byteTime) { byteTime_ = byteTime; }
    // The line is taken as free, the estimate as confirmed.
    void forget();

    // count bytes handed to the system at now.
    void noteSent(unsigned count, Clock::time_point now);
    // Bytes arrived from the far end by now.
    void noteInput(Clock::time_point now);
    // The system's output queue held queued bytes at now, asked once a wait
    // counted from the estimate had run out: true when bytes are still
    // leaving, the estimate then put after them and left unconfirmed.
    bool noteQueued(int queued, Clock::time_point now);

    Clock::time_point freeAt() const { return freeAt_; }
    // false while the estimate rests on the rate alone: a real port may lag
    // behind it, a pseudo-terminal never does.
    bool confirmed() const { return confirmed_; }

private:
    std::chrono::nanoseconds byteTime_{0};
    Clock::time_point freeAt_{};
    bool confirmed_ = true;
};
