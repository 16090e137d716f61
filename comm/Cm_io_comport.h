#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "comm/Cm_io_layer.h"

// A serial port as byte transport: 8 data bits, no parity, one stop bit, no
// flow control. Every byte is its own transfer with its own bounded wait
// (multiplier + constant milliseconds), and a whole read or write runs at
// time-critical priority. Waits also end, as a time-out, when the calling
// cThread is asked to stop. Works on real ports and on pseudo-terminals.
//
// The system queues written bytes at once, while the line moves one byte
// per byte time (10 bits): a wait's allowance therefore counts from the
// moment the bytes written before it have left the line, so that the reply
// to a long request gets its whole allowance too. The bytes of a reply whose
// length was announced (expectInput) are read as they are due: the thread
// wakes a few times per reply rather than once per byte.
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
    // Sleeps until the moment, waking only for a stop request: 0, or
    // errTimeout when asked to stop.
    int sleepUntil(Clock::time_point when);
    int sendByte(const unsigned char* b);
    int receiveByte(unsigned char* b);
    // Bytes received and not read yet.
    int inputWaiting() const;
    void noteByteSent();
    void noteByteReceived();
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
    bool abortOnError_ = false;
    // The line is busy until lineFreeAt_, as estimated; until a wait that
    // ran out has asked the system's output queue, the estimate is not
    // confirmed (a real port may lag behind it; a pseudo-terminal never does).
    std::chrono::steady_clock::time_point lineFreeAt_{};
    bool lineFreeConfirmed_ = true;
    // An announced reply: expected_ bytes until its first one is in, then
    // runLeft_ more.
    unsigned expected_ = 0;
    unsigned runLeft_ = 0;
    // Bytes the system said were waiting, read without a wait.
    int waiting_ = 0;
};
