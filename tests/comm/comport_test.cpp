/*
 * Drives a cComPort over a pseudo-terminal instead of real hardware: the port opens the slave side
 * by its path while the test plays the device on the master side. Settings are refused on an open
 * port, so the transfer cases go in a fixed order: make the Pty, configure the port, open it, then
 * compare bytes, result codes and elapsed times. The priority and stop cases put the blocking read
 * on a JobThread and watch it from the test thread through atomics. The port list case needs no
 * terminal and reads a directory tree it builds itself.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm/Cm_io_comport.h"
#include "comm_test_util.h"
#include "framework/Mt_thread.h"
#include "elapsed_ms.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {


// A pseudo-terminal whose master side the test plays.
struct Pty {
    Pty() {
        // The line starts out raw, so bytes are neither echoed nor translated even before a port
        // has applied its own settings.
        termios raw{};
        ::cfmakeraw(&raw);
        char name[256] = {};
        // If no terminal can be had, path stays empty; a test can check that before it goes on.
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0) path = name;
    }
    ~Pty() { closeAll(); }
    void closeAll() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        // Resetting both to -1 lets the destructor run after an explicit closeAll without closing
        // a descriptor number that may since belong to something else.
        master = slave = -1;
    }
    void send(const Bytes& b) const { ASSERT_EQ(::write(master, b.data(), b.size()), ssize_t(b.size())); }
    // Polls without blocking until n bytes came or the time is up, and returns what it has, so a
    // short result means a time-out. This also lets a test show that nothing was sent.
    Bytes receive(std::size_t n, int timeoutMs = 2000) const {
        Bytes out;
        const auto t0 = steady_clock::now();
        while (out.size() < n && msSince(t0) < timeoutMs) {
            std::uint8_t buf[64];
            ::fcntl(master, F_SETFL, O_NONBLOCK);
            // The count is capped at what is still wanted, so surplus bytes stay on the line for a
            // later call.
            const ssize_t got = ::read(master, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0) out.insert(out.end(), buf, buf + got);
            else std::this_thread::sleep_for(milliseconds(2));
        }
        return out;
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// A port set up as the main window sets it up.
void configure(cComPort& port, const std::string& name, int constant = 100, int multiplier = 100) {
    // A failing ASSERT leaves only this helper, not the calling test, which would go on with a
    // partly configured port.
    ASSERT_EQ(port.setName(name), errOk);
    ASSERT_EQ(port.setBaudRate(9600), errOk);
    ASSERT_EQ(port.setTimeouts(100, constant, multiplier), errOk);
}

}  // namespace

TEST(ComPort, SettingsAreRefusedWhileOpen) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.setName("/dev/null"), errBusy);
    EXPECT_EQ(port.setBaudRate(19200), errBusy);
    EXPECT_EQ(port.setTimeouts(1, 2, 3), errBusy);
    // The refused setName must also leave the old name in place.
    EXPECT_EQ(port.name(), pty.path);
    EXPECT_EQ(port.close(), errOk);
    // Closing twice is reported, not ignored.
    EXPECT_EQ(port.close(), errNotOpen);
    EXPECT_EQ(port.setBaudRate(19200), errOk);
    EXPECT_EQ(port.setTimeouts(1, 2, 3), errOk);
    // and the port opens again after a close
    EXPECT_EQ(port.open(), errOk);
}

TEST(ComPort, OnlyATerminalDeviceOpens) {
    const fs::path file = fs::temp_directory_path() / ("karsolin-port-" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    // An empty name, a missing device, a plain file, a character device that is no terminal, and a
    // directory. configure expects setName to accept each of them, so the check belongs to open.
    for (const std::string& name : {std::string(), std::string("/dev/karsolin-no-such-port"), file.string(),
                                   std::string("/dev/null"), fs::temp_directory_path().string()}) {
        cComPort port;
        configure(port, name);
        EXPECT_EQ(port.open(), errBadArgument) << name;
        EXPECT_FALSE(port.isOpen()) << name;
    }
    fs::remove(file);
}

TEST(ComPort, APortInUseIsRefused) {
    Pty pty;
    cComPort first, second;
    configure(first, pty.path);
    configure(second, pty.path);
    ASSERT_EQ(first.open(), errOk);
    // Two port objects may carry the same name; the conflict shows at the second open. Once the
    // first is closed, the second opens with the settings it already has.
    EXPECT_EQ(second.open(), errBadArgument);
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_EQ(second.open(), errOk);
}

TEST(ComPort, OpensRaw8N1AtTheRate) {
    Pty pty;
    // whatever the line had before
    termios cooked{};
    ::tcgetattr(pty.slave, &cooked);
    // Sets line editing, echo, carriage return translation, software flow control, parity and two
    // stop bits, the opposite of what the port needs, so the checks below prove that open clears
    // them.
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_cflag |= PARENB | CSTOPB;
    ::tcsetattr(pty.slave, TCSANOW, &cooked);

    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    termios t{};
    // Line settings belong to the terminal, not to a descriptor, so the test's own slave
    // descriptor shows what the port applied.
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    // The character size is a field of several bits, so it is compared under its mask and not
    // tested as a flag.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));

    Pty other;
    cComPort odd;
    configure(odd, other.path);
    // 12345 is no standard line speed. The failure is expected from open, as errSystem and not as
    // the errBadArgument of a bad name.
    odd.setBaudRate(12345);
    EXPECT_EQ(odd.open(), errSystem);
}

TEST(ComPort, TransfersMoveEveryByteUnchanged) {
    Pty pty;
    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    // Every byte value is sent, among them 0x00, 0x03, 0x0D, 0x11 and 0x13, which a line in cooked
    // mode could swallow, translate or take as control characters.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(port.write(toBuf(all)), errOk);
    EXPECT_EQ(pty.receive(256), all);
    pty.send(all);
    cDataBuf in(256);
    ASSERT_EQ(port.read(in), errOk);
    EXPECT_EQ(toBytes(in), all);
}

TEST(ComPort, ShortReadTimesOutWithTheBytesThatCame) {
    Pty pty;
    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    pty.send({1, 2, 3});
    // The 9s mark untouched places: three bytes arrive for a buffer of five, so the result must be
    // 1, 2, 3, 9, 9 with the size unchanged.
    cDataBuf in = toBuf({9, 9, 9, 9, 9});
    const auto t0 = steady_clock::now();
    EXPECT_EQ(port.read(in), errTimeout);
    const auto took = msSince(t0);
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 1500);
    EXPECT_EQ(toBytes(in), (Bytes{1, 2, 3, 9, 9}));
}

namespace {

// The source function takes no argument, so its answer lives here, where the test can change it
// between two waits.
std::atomic<int> comportSourcedAllowanceMs{0};

int comportSourcedAllowance() { return comportSourcedAllowanceMs; }

}  // namespace

// An allowance source is asked at each wait, also while the port is open, in
// place of the timeouts set: a wait never ends before the allowance it names
// then, nor waits out an allowance it named before (the long one first, so
// that a wait that kept it would show at once; the bounds far apart, so that
// a busy machine cannot pass for either fault).
TEST(ComPort, AnAllowanceSourceIsAskedAtEachWait) {
    Pty pty;
    cComPort port;
    configure(port, pty.path);
    // These timeouts are well below both allowances, so a read that fell back on them would end
    // too early.
    port.setTimeouts(0, 10, 0);
    port.setAllowanceSource(comportSourcedAllowance);
    ASSERT_EQ(port.open(), errOk);
    const struct {
        int ms;
        int endsBefore;
    } waits[] = {{1500, 4500}, {60, 1500}};
    for (const auto& w : waits) {
        SCOPED_TRACE(w.ms);
        comportSourcedAllowanceMs = w.ms;
        cDataBuf in = toBuf({9});
        const auto t0 = steady_clock::now();
        EXPECT_EQ(port.read(in), errTimeout);
        const auto took = msSince(t0);
        EXPECT_GE(took, w.ms);
        EXPECT_LT(took, w.endsBefore);
    }
}

TEST(ComPort, ClosedPortAndEmptyBuffer) {
    cComPort port;
    cDataBuf one(1), none;
    EXPECT_EQ(port.read(one), errNotOpen);
    EXPECT_EQ(port.write(one), errNotOpen);
    EXPECT_EQ(port.recover(), errNotOpen);
    EXPECT_EQ(port.discardInput(), errNotOpen);
    Pty pty;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    EXPECT_EQ(port.read(none), errBadArgument);
    EXPECT_EQ(port.write(none), errBadArgument);
    // The refused empty write must put nothing on the line, so this waits 100 ms and expects no
    // byte.
    EXPECT_EQ(pty.receive(1, 100), Bytes{});
}

TEST(ComPort, DiscardInputDropsWhatWaits) {
    Pty pty;
    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    pty.send({0x7E, 0x11, 0x56, 0x95, 0x7E});
    // Gives the bytes time to reach the port's input; any that came after the discard would be
    // read in place of 0x42.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(port.discardInput(), errOk);
    pty.send({0x42});
    cDataBuf in(1);
    ASSERT_EQ(port.read(in), errOk);
    EXPECT_EQ(in.at(0), 0x42);
}

TEST(ComPort, RecoverWorksOnAPseudoTerminal) {
    Pty pty;
    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    pty.send({1, 2});
    std::this_thread::sleep_for(milliseconds(50));
    // Recovery drops waiting input too, so the two bytes sent before it must not satisfy the next
    // read.
    EXPECT_EQ(port.recover(), errOk);
    cDataBuf in(1);
    EXPECT_EQ(port.read(in), errTimeout) << "purged";
}

TEST(ComPort, ALineThatGoesAwayIsASystemFailure) {
    Pty pty;
    cComPort port;
    // The long timeouts keep a time-out well apart from the failure, which is due about 100 ms
    // into the read.
    configure(port, pty.path, 1000, 1000);
    ASSERT_EQ(port.open(), errOk);
    std::thread closer([&] {
        std::this_thread::sleep_for(milliseconds(100));
        pty.closeAll();
    });
    cDataBuf in(4);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(port.read(in), errSystem);
    EXPECT_LT(msSince(t0), 1500) << "not a time-out";
    closer.join();
    EXPECT_EQ(port.write(toBuf({1})), errSystem);
    // A lost line does not close the port by itself; the owner still has to call close, and that
    // succeeds.
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.close(), errOk);
}

TEST(ComPort, TransfersRunAtTimeCriticalPriorityAndRestoreIt) {
    Pty pty;
    cComPort port;
    configure(port, pty.path);
    ASSERT_EQ(port.open(), errOk);
    std::atomic<int> during{-1}, after{-1};
    std::atomic<bool> reading{false};
    JobThread job([&] {
        // The thread takes a priority of its own first, so finding 1 after the read shows that the
        // former value came back.
        cThread::current()->setPriority(1);
        cDataBuf in(1);
        reading = true;
        port.read(in);
        after = cThread::current()->priority();
        cDataBuf none;
        port.read(none);  // an empty buffer does not touch the priority
        return 0;
    });
    ASSERT_EQ(job.create(false), errOk);
    const auto t0 = steady_clock::now();
    while (!reading && msSince(t0) < 2000) std::this_thread::sleep_for(milliseconds(1));
    // No byte is ever sent, so the read keeps the raised priority until it times out. The poll has
    // to catch it within that time and gives up at two seconds.
    while (msSince(t0) < 2000 && job.priority() != cComPort::kTimeCriticalPriority)
        std::this_thread::sleep_for(milliseconds(1));
    during = job.priority();
    job.finish();
    EXPECT_EQ(during, cComPort::kTimeCriticalPriority);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(job.priority(), 1);
}

TEST(ComPort, AStopRequestEndsAWaitAsATimeOut) {
    Pty pty;
    cComPort port;
    configure(port, pty.path, 5000, 5000);  // a wait of ten seconds
    ASSERT_EQ(port.open(), errOk);
    std::atomic<int> result{1};
    std::atomic<bool> started{false};
    JobThread job([&] {
        cDataBuf in(8);
        started = true;
        result = port.read(in);
        return 0;
    });
    ASSERT_EQ(job.create(false), errOk);
    while (!started) std::this_thread::sleep_for(milliseconds(1));
    // The flag is set just before the read, so a short pause lets the thread get into the wait.
    std::this_thread::sleep_for(milliseconds(50));
    const auto t0 = steady_clock::now();
    // The stop must succeed within its 200 ms although the read could wait far longer, which shows
    // that the request itself ends the wait.
    EXPECT_EQ(job.stop(200, -1), errOk);
    EXPECT_LT(msSince(t0), 200);
    EXPECT_EQ(result, errTimeout);
}

TEST(ComPort, PortListAppendsSerialDevicesThenTheExtraPaths) {
    const fs::path sys = fs::temp_directory_path() / ("karsolin-sys-" + std::to_string(::getpid()));
    fs::remove_all(sys);
    // Builds one entry of the tree; the device directory and the type file are optional, as their
    // presence and content decide whether the entry is listed.
    auto port = [&](const std::string& name, bool device, const char* type) {
        fs::create_directories(sys / name);
        if (device) fs::create_directory(sys / name / "device");
        if (type) std::ofstream(sys / name / "type") << type << "\n";
    };
    port("ttyS10", true, "4");
    port("ttyS2", true, "4");
    port("ttyS3", true, "0");     // no UART behind it
    port("ttyUSB0", true, nullptr);
    port("tty1", false, nullptr);  // a virtual terminal
    port("ptmx", false, nullptr);

    ::setenv("KARSOLIN_EXTRA_PORTS", "/tmp/a::/tmp/b", 1);
    std::vector<std::string> ports = {"kept"};
    EXPECT_EQ(cComPort::enumeratePortsFrom(sys.string(), ports), errOk);
    // The list is appended to, with ttyS2 before ttyS10, so by number and not by text. The extra
    // paths follow in their given order, and the empty item between the two colons is dropped.
    EXPECT_EQ(ports, (std::vector<std::string>{"kept", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/tmp/a", "/tmp/b"}));

    ports.clear();
    // A directory that cannot be read is an error, yet the extra paths are still appended.
    EXPECT_EQ(cComPort::enumeratePortsFrom((sys / "missing").string(), ports), errSystem);
    EXPECT_EQ(ports, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));

    ::unsetenv("KARSOLIN_EXTRA_PORTS");
    ports.clear();
    EXPECT_EQ(cComPort::enumeratePortsFrom(sys.string(), ports), errOk);
    // Left are ttyS2, ttyS10 and ttyUSB0; without the variable no extra path is added.
    EXPECT_EQ(ports.size(), 3u);
    fs::remove_all(sys);
}
