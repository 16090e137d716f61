#pragma once

#include <string>
#include <vector>

namespace pyrelle {

// The flashing program's serial port: name, line speed and time-outs are
// set before it is opened; a read takes one byte per transfer, each with its
// own time-out (multiplier + constant milliseconds); a write hands the whole
// buffer over with one time-out (count x multiplier + constant). Every wait
// also ends, as a time-out, when the calling cThread is asked to stop, so no
// transfer outlives a call. 8 data bits, no parity, one stop bit, no flow
// control; an open port holds the device exclusively. One thread at a time.
class cComPort {
public:
    // Result values of the port (its own set).
    enum : int {
        rOk = 0,
        rBadArgument = -2,   // no buffer, a count below 1; open: the device cannot be opened
        rSystem = -3,        // a system call on the port failed
        rOpen = -4,          // time-outs set while the port is open
        rClosed = -5,        // read or write on a closed port
    };

    // The name of a port never named: no device has it.
    static constexpr const char* kUnnamed = "Generic COM Port";

    cComPort();
    virtual ~cComPort();
    cComPort(const cComPort&) = delete;
    cComPort& operator=(const cComPort&) = delete;

    // The device path as the port list gives it (such as /dev/ttyUSB0). An
    // open port keeps its device until the next open.
    int setName(const std::string& name);
    // Closed: stored for the next open, 0. Open: the line changes speed at
    // once (the device stays ours), 0 or rSystem.
    int setBaudRate(int baudRate);
    // rOpen while open (nothing stored); otherwise stored for the next open.
    int setTimeouts(int interval, int constant, int multiplier);
    // The line has no abort-on-error state to set: the flag is kept; an open
    // port raises its modem lines again.
    int setAbortOnError(bool on);

    // rOk, rBadArgument (no such device, not a terminal, in use, or a name
    // that is not an absolute path) or rSystem (the line cannot be set up;
    // the device then stays open until close).
    int open();
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Discards what has come in and raises RTS and DTR; bytes written stay
    // on their way.
    void recover();
    void raiseLines();

    // Bytes received (0 when nothing came or the thread was asked to stop),
    // or rBadArgument, rSystem (after recover), rClosed. The bytes that come
    // are stored one after another from the buffer's start.
    int read(unsigned char* buffer, int count);
    // Bytes written (fewer when the time-out ended the transfer, 0 when none
    // went), or rBadArgument, rSystem (after recover), rClosed.
    int write(const unsigned char* buffer, int count);

    // Appends the machine's serial ports (sysfs, then KARSOLIN_EXTRA_PORTS)
    // as device paths, without emptying the list; rSystem when the system's
    // list cannot be read.
    static int enumeratePorts(std::vector<std::string>& list);
    // The same with the system's list read from another sysfs tty folder.
    static int enumeratePortsFrom(const std::string& sysClassTty, std::vector<std::string>& list);

    const std::string& name() const { return name_; }
    int baudRate() const { return baudRate_; }
    int readInterval() const { return readInterval_; }
    int totalConstant() const { return totalConstant_; }
    int totalMultiplier() const { return totalMultiplier_; }
    bool abortOnError() const { return abortOnError_; }

private:
    std::string name_ = kUnnamed;
    int fd_ = -1;
    int baudRate_ = 0;
    int readInterval_ = 0;       // kept: a one-byte read has no interval
    int totalConstant_ = 0;
    int totalMultiplier_ = 0;
    bool abortOnError_ = true;   // kept: the line has no such state
};

}  // namespace pyrelle
