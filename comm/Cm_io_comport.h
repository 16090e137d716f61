#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "comm/Cm_io_layer.h"
#include "comm/Cm_line_free_estimate.h"

// A serial port as byte transport: 8 data bits, no parity, one stop bit, no
// flow control. Every byte has its own bounded wait (multiplier + constant
// milliseconds), and a whole read or write runs at time-critical priority.
// Waits also end, as a time-out, when the calling cThread is asked to stop.
// Works on real ports and on pseudo-terminals.
//
// The system queues written bytes at once, while the line moves one byte
// per byte time (10 bits): a wait's allowance therefore counts from the
// moment the bytes written before it have left the line, so that the reply
// to a long request gets its whole allowance too. A reply shows that they
// have left, so on a line faster than its rate (a pseudo-terminal, a fast
// adapter) the estimate never runs ahead of the clock.
//
// A write hands the system all its bytes in one go. Reads are served from a
// buffer that one system read fills with whatever has arrived; once the
// first bytes of a reply whose length was announced (expectInput) are in,
// the port sleeps until the rest can have come, so the thread wakes two or
// three times per reply rather than once per byte.
class cComPort : public cIoLayer {
public:
    // Raises the calling cThread's priority for its lifetime (best effort;
    // nothing happens on a thread that is not a cThread, nor on one that
    // already runs at the new priority: an outer guard, such as one around a
    // whole transaction, keeps it then).
    class cPriorityChanger {
    public:
        explicit cPriorityChanger(int newPriority, int restorePriority = -1);
        ~cPriorityChanger();
        cPriorityChanger(const cPriorityChanger&) = delete;
        cPriorityChanger& operator=(const cPriorityChanger&) = delete;

    private:
        int restore_ = -1;
    };

    // Level of cThread::setPriority used for the byte transfers.
    static constexpr int kTimeCriticalPriority = 6;

    cComPort();
    ~cComPort() override;

    int open() override;
    int close() override;
    bool isOpen() override;
    int read(cDataBuf& buf) override;
    int write(const cDataBuf& buf) override;
    int discardInput() override;
    void expectInput(unsigned bytes) override;

    // Refused with errBusy while open: they take effect at the next open.
    int setName(const std::string& name);
    int setBaudRate(int rate);
    int setTimeouts(int interval, int constant, int multiplier);
    // A wait's whole allowance in ms, asked at each wait in place of the
    // constant and multiplier of setTimeouts (null: those). It may change
    // while the port is open, and is asked from the thread that reads.
    using tAllowanceSource = int (*)();
    void setAllowanceSource(tAllowanceSource source) { allowanceSource_ = source; }

    const std::string& name() const { return name_; }

    // 1 (bytes moved), errTimeout or errSystem (errNotOpen on a closed port).
    int readByte(unsigned char* b);
    int writeByte(const unsigned char* b);
    // Purges both directions and asserts RTS and DTR again; 0 or errSystem.
    int recover();

    // Appends the machine's serial ports (device paths) and the paths named in
    // KARSOLIN_EXTRA_PORTS (colon-separated); errSystem when the system's list
    // cannot be read.
    static int enumeratePorts(std::vector<std::string>& ports);
    // The same with the system's list read from another sysfs tty folder.
    static int enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& ports);

private:
    using Clock = std::chrono::steady_clock;

    // Waits for the port with the allowance of a transfer that began at since.
    int waitFor(short events, Clock::time_point since);
    // Sleeps until the moment, waking early only for a stop request or a port
    // that failed or went away: 0, or errTimeout when asked to stop.
    int sleepUntil(Clock::time_point when);
    // Hands the system bytes to send, waiting only while its queue is full:
    // 0, errTimeout or errSystem.
    int send(const unsigned char* bytes, unsigned count);
    // Moves buffered input out; fetches more while the buffer is empty: 0,
    // errTimeout (count bytes are in) or errSystem.
    int receive(unsigned char* bytes, unsigned count);
    // Fills the empty buffer with what has arrived, waiting for at least one
    // byte with the allowance of a transfer that began at since: 1,
    // errTimeout or errSystem.
    int fetch(Clock::time_point since);
    // While an announced reply is coming: when the bytes still due can have
    // arrived, as far as one sleep may reach; otherwise the epoch.
    Clock::time_point replyDue() const;
    void noteBytesSent(unsigned count);
    void noteBytesFetched(unsigned count);
    void forgetInput();
    void forgetSentBytes();
    std::chrono::nanoseconds byteTime() const;
    std::chrono::milliseconds allowance() const;

    std::string name_;
    int fd_ = -1;
    int baudRate_ = 0;
    // Kept for the port's settings; a one-byte transfer has no interval.
    int readIntervalTimeout_ = 0;
    int totalTimeoutConstant_ = 0;
    int totalTimeoutMultiplier_ = 0;
    tAllowanceSource allowanceSource_ = nullptr;
    bool abortOnError_ = false;
    // When the bytes written so far have left the line.
    cLineFreeEstimate line_;
    // Input fetched from the system and not read yet: input_[inputAt_] up to
    // input_[inputEnd_].
    static constexpr unsigned kInputBytes = 512;
    unsigned char input_[kInputBytes] = {};
    unsigned inputAt_ = 0;
    unsigned inputEnd_ = 0;
    // An announced reply: the bytes of it not fetched yet, and when the last
    // fetch that took some of it ended (the epoch before its first bytes).
    unsigned announcedLeft_ = 0;
    Clock::time_point lastFetchAt_{};
    // How late the sleeps ended, smoothed: the machine's wake-up delay.
    std::chrono::nanoseconds wakeLateness_{0};
};
