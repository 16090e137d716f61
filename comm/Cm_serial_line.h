#pragma once

#include <chrono>
#include <string>
#include <vector>

class cEvent;

// The serial-line system calls that Karsolin's port and the flashing
// program's port share: a raw 8N1 line on termios, an exclusive open, modem
// lines and queue flushes that a pseudo-terminal does not refuse, a wait that
// also wakes on a thread's stop event, and the machine's list of ports.
namespace serialLine {

using Clock = std::chrono::steady_clock;

// Opens a terminal device for reading and writing, non-blocking, and takes
// it for ourselves: a lock against our other programs and the exclusive mode
// against anyone opening it after us. The descriptor, or -1 when the device
// cannot be opened, is no terminal or is in use.
int openExclusive(const std::string& path);
// Gives the exclusive mode back (it belongs to the device, not to the
// descriptor) and closes the descriptor.
void closeExclusive(int fd);

// true when the line speed is one termios knows.
bool isKnownSpeed(int baudRate);
// Raw 8 data bits, no parity, one stop bit, no flow control, no line
// discipline, reads that return what is there; both speeds set. false when
// the speed is unknown or the settings cannot be read or written.
bool setRawLine(int fd, int baudRate);
// Only the speed of a line already set up; false as above.
bool setLineSpeed(int fd, int baudRate);

// Raises a modem line (TIOCM_RTS, TIOCM_DTR). A pseudo-terminal has none,
// which is not a failure.
bool raiseModemLine(int fd, int line);
// Discards a queue (TCIFLUSH, TCOFLUSH, TCIOFLUSH), tolerating a device that
// has none.
bool flushQueue(int fd, int queue);

enum class eWait {
    ready,     // the events asked for are there
    timeout,   // the deadline passed
    stopped,   // the stop event was signalled
    failed,    // the port failed, hung up or went away
};
// Waits until the descriptor has one of events (POLLIN, POLLOUT), the
// deadline passes or stop (may be null) is signalled.
eWait waitReady(int fd, short events, Clock::time_point deadline, cEvent* stop);

// Milliseconds left until the deadline, rounded up; 0 once it has passed.
int remainingMs(Clock::time_point deadline);

// Appends the serial ports below a sysfs tty folder (those with a device and
// a UART that answered), in natural order ("ttyS2" before "ttyS10"), as
// device paths, then the paths named in KARSOLIN_EXTRA_PORTS
// (colon-separated). false when the sysfs folder cannot be read (the named
// paths are appended all the same).
bool listPorts(const std::string& sysClassTty, std::vector<std::string>& ports);

// The machine's sysfs tty folder.
inline constexpr const char* systemTtyFolder = "/sys/class/tty";

}  // namespace serialLine
