/*
 * Drives the serial port class against a pseudo-terminal whose far end, cPtyPeer, shows the line
 * settings and the bytes that arrive. A test names the port and sets its speed and time-outs while
 * it is closed, then opens it and reads or writes. Results are byte counts or codes, and a
 * time-out is a short count, not an error. Further tests cover exclusive use, stopping a waiting
 * read, a line that hangs up and the list of ports.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "flasher/Io_comport.h"
#include "framework/Mt_thread.h"
#include "pty_peer.h"
#include "elapsed_ms.h"

using namespace std::chrono;
using pyrelle::cComPort;
namespace fs = std::filesystem;

namespace {


// The time-outs must be set before open, as an open port refuses them. A failed ASSERT leaves only
// this function, so the calling test still runs on.
void setUp(cComPort& port, const std::string& name, int baud = 9600, int interval = 5, int constant = 10,
           int multiplier = 5) {
    ASSERT_EQ(port.setName(name), 0);
    ASSERT_EQ(port.setBaudRate(baud), 0);
    ASSERT_EQ(port.setTimeouts(interval, constant, multiplier), 0);
}

// Runs a job on a cThread, so that port waits see its stop event.
class JobThread : public cThread {
public:
    // The job is stored before create is called, since the thread may run it from then on. In the
    // constructor's body the object is already a JobThread, so threadMain reaches the override
    // below.
    explicit JobThread(std::function<void()> job) : job_(std::move(job)) { create(false); }
    // The thread has to end here: the base class destructor runs only after job_ is destroyed, too
    // late for a job still at work. A test may have called finish before, so a second call must do
    // no harm.
    ~JobThread() override { finish(); }
    int threadMain() override {
        job_();
        return 0;
    }

private:
    std::function<void()> job_;
};

// Sets an environment variable for one scope and puts the former state back. had_ keeps a variable
// that was set but empty apart from one that was not set, which must be removed again. The name is
// held as a pointer and must outlive the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, which may overwrite or free the text that
        // getenv pointed to.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(FlasherPort, OpensARawLineAtTheSpeedSet) {
    cPtyPeer peer;
    ASSERT_TRUE(peer.valid());
    for (const int baud : {2400, 9600, 115200}) {
        cComPort port;
        setUp(port, peer.path(), baud);
        ASSERT_EQ(port.open(), cComPort::rOk);
        EXPECT_TRUE(port.isOpen());
        EXPECT_EQ(peer.lineSpeed(), baud);
        // Binary data needs all of this off: ICRNL would turn 0x0D into 0x0A, IXON would swallow
        // 0x11 and 0x13, and ICANON would hold bytes back until a line ends.
        const termios tio = peer.lineSettings();
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        port.close();
        EXPECT_FALSE(port.isOpen());
    }
}

TEST(FlasherPort, OpenRefusesWhatIsNoFreePort) {
    cPtyPeer peer;
    ASSERT_TRUE(peer.valid());
    // Another program holds the port.
    const int holder = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, not to the process, so this second
    // descriptor shuts the port out just as another program would.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string tmpFile = (fs::temp_directory_path() / ("pyrelle-port-" + std::to_string(::getpid()))).string();
    std::ofstream(tmpFile) << "x";

    const struct {
        const char* name;
        std::string device;   // empty: never named
    } cases[] = {
        {"never named", ""},
        {"missing device", "/dev/pyrelle-no-such-port"},
        {"relative name", "ttyS0"},
        {"regular file", tmpFile},
        {"held by another", peer.path()},
    };
    for (const auto& c : cases) {
        cComPort port;
        // The result of setName is left unread, so a name may be turned down here or at open.
        // Either way open must answer rBadArgument.
        if (!c.device.empty()) port.setName(c.device);
        EXPECT_EQ(port.open(), cComPort::rBadArgument) << c.name;
        EXPECT_FALSE(port.isOpen()) << c.name;
    }
    EXPECT_EQ(cComPort().name(), "Generic COM Port");
    ::close(holder);
    fs::remove(tmpFile);
}

TEST(FlasherPort, AnOpenPortIsOursAlone) {
    cPtyPeer peer;
    cComPort first, second;
    setUp(first, peer.path());
    setUp(second, peer.path());
    ASSERT_EQ(first.open(), cComPort::rOk);
    EXPECT_EQ(second.open(), cComPort::rBadArgument);
    // A speed change keeps it ours.
    EXPECT_EQ(first.setBaudRate(19200), cComPort::rOk);
    EXPECT_EQ(peer.lineSpeed(), 19200);
    EXPECT_TRUE(first.isOpen());
    EXPECT_EQ(second.open(), cComPort::rBadArgument);
    // Closing gives up the claim on the device, and the second port, refused twice before, opens
    // without being set up again.
    first.close();
    EXPECT_EQ(second.open(), cComPort::rOk);
}

TEST(FlasherPort, ArgumentsAndStates) {
    cPtyPeer peer;
    cComPort port;
    unsigned char buf[4] = {};
    // Closed: -5 whatever the arguments.
    EXPECT_EQ(port.read(buf, 1), cComPort::rClosed);
    // The closed state is reported ahead of bad arguments. The same null and zero arguments give
    // rBadArgument once the port is open.
    EXPECT_EQ(port.read(nullptr, 0), cComPort::rClosed);
    EXPECT_EQ(port.write(buf, 1), cComPort::rClosed);
    EXPECT_EQ(port.write(nullptr, -1), cComPort::rClosed);
    // Three different values, so that a mix-up between the time-outs, or a refused call that
    // changed one of them, would show.
    setUp(port, peer.path(), 9600, 1, 2, 3);
    ASSERT_EQ(port.open(), cComPort::rOk);
    EXPECT_EQ(port.read(buf, 0), cComPort::rBadArgument);
    EXPECT_EQ(port.read(nullptr, 1), cComPort::rBadArgument);
    EXPECT_EQ(port.write(buf, 0), cComPort::rBadArgument);
    EXPECT_EQ(port.write(nullptr, 2), cComPort::rBadArgument);
    // Time-outs are refused while open and kept.
    EXPECT_EQ(port.setTimeouts(50, 100, 50), cComPort::rOpen);
    EXPECT_EQ(port.readInterval(), 1);
    EXPECT_EQ(port.totalConstant(), 2);
    EXPECT_EQ(port.totalMultiplier(), 3);
    EXPECT_EQ(port.setAbortOnError(false), cComPort::rOk);
    EXPECT_FALSE(port.abortOnError());
    port.close();
    EXPECT_EQ(port.setTimeouts(50, 100, 50), cComPort::rOk);
    EXPECT_EQ(port.totalConstant(), 100);
    // On a closed port a new speed is accepted without opening it.
    EXPECT_EQ(port.setBaudRate(2400), cComPort::rOk);
    EXPECT_FALSE(port.isOpen());
}

TEST(FlasherPort, ReadsCountTheBytesThatCame) {
    cPtyPeer peer;
    cComPort port;
    setUp(port, peer.path());
    ASSERT_EQ(port.open(), cComPort::rOk);
    peer.send({0x11, 0x22});
    // The buffer is filled with a marker: the read asks for three bytes, gets two before the
    // time-out, and must leave the third as it was.
    unsigned char buf[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(port.read(buf, 3), 2);
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[1], 0x22);
    EXPECT_EQ(buf[2], 0xEE);

    // Holds 0xFF and 0, which a line that is not raw or code that handles text could alter or cut
    // off.
    const std::vector<std::uint8_t> out = {1, 2, 3, 0xFF, 0};
    EXPECT_EQ(port.write(out.data(), static_cast<int>(out.size())), 5);
    ASSERT_TRUE(peer.waitForBytes(5));
    EXPECT_EQ(peer.receivedBytes(), out);
    for (const auto& b : peer.received()) EXPECT_EQ(b.baudRate, 9600);
}

TEST(FlasherPort, ASilentLineCostsOneTimeOutPerByte) {
    cPtyPeer peer;
    const struct {
        // The least wait is constant + multiplier × bytes asked: 100 + 50 × 1 = 150 ms and 300 +
        // 200 × 1 = 500 ms. The 3000 ms on top leaves room for a busy machine.
        int interval, constant, multiplier;
        long long atLeastMs;
    } cases[] = {{50, 100, 50, 150}, {200, 300, 200, 500}};
    for (const auto& c : cases) {
        cComPort port;
        setUp(port, peer.path(), 9600, c.interval, c.constant, c.multiplier);
        ASSERT_EQ(port.open(), cComPort::rOk);
        unsigned char b = 0;
        const auto t0 = steady_clock::now();
        EXPECT_EQ(port.read(&b, 1), 0);
        const long long took = msSince(t0);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, c.atLeastMs + 3000);
    }
}

TEST(FlasherPort, AStopRequestEndsAWaitAsATimeOut) {
    cPtyPeer peer;
    cComPort port;
    // With the interval and multiplier at 0, only the constant of 60 seconds limits the read. An
    // end within 10 seconds can then come only from the stop request.
    setUp(port, peer.path(), 9600, 0, 60000, 0);
    ASSERT_EQ(port.open(), cComPort::rOk);
    std::atomic<int> got{-99};
    std::atomic<long long> took{0};
    JobThread job([&] {
        unsigned char buf[8];
        const auto t0 = steady_clock::now();
        got = port.read(buf, 8);
        took = msSince(t0);
    });
    // Gives the job time to enter its wait, so that the stop meets a read in progress.
    std::this_thread::sleep_for(milliseconds(50));
    job.finish();
    // A stopped read returns 0 like a time-out, so a caller that must tell the two apart has to
    // ask for the stop itself. The -99 would remain if the read had not returned.
    EXPECT_EQ(got.load(), 0);
    EXPECT_LT(took.load(), 10000);
}

TEST(FlasherPort, ALineThatGoesAwayIsAFailure) {
    auto peer = std::make_unique<cPtyPeer>();
    cComPort port;
    // A wait far longer than the hang-up takes to arrive, on any machine.
    setUp(port, peer->path(), 9600, 5, 5000, 5);
    ASSERT_EQ(port.open(), cComPort::rOk);
    peer->hangUp();
    unsigned char buf[2];
    const auto t0 = steady_clock::now();
    // A lost line gives rSystem and not the 0 of a silent one. It has to come at once: waiting out
    // the time-out would take 5000 + 2 × 5 = 5010 ms, over the limit below.
    EXPECT_EQ(port.read(buf, 2), cComPort::rSystem);
    EXPECT_LT(msSince(t0), 5000);
}

TEST(FlasherPort, PortListAppendsSysfsPortsThenNamedOnes) {
    // A made-up folder in the shape of sysfs. An entry counts as a port if it has a "device"
    // inside, and a "type" of 0 takes it out again, so ttyS3 and tty1 must not be listed.
    const fs::path sys = fs::temp_directory_path() / ("pyrelle-sys-" + std::to_string(::getpid()));
    fs::create_directories(sys / "ttyUSB0" / "device");
    fs::create_directories(sys / "ttyS10" / "device");
    fs::create_directories(sys / "ttyS2" / "device");
    fs::create_directories(sys / "ttyS3" / "device");
    std::ofstream(sys / "ttyS3" / "type") << "0\n";   // no UART answered
    fs::create_directories(sys / "tty1");              // a virtual terminal
    // Names are split at colons, and the empty piece between the two colons is dropped.
    ScopedEnv extra("KARSOLIN_EXTRA_PORTS", "/dev/pts/7::/tmp/p");

    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(cComPort::enumeratePortsFrom(sys.string(), list), cComPort::rOk);
    // Ports are ordered by number, so ttyS2 comes before ttyS10, which plain text order would turn
    // round. The names from the environment follow in the order given.
    const std::vector<std::string> once = {"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/pts/7", "/tmp/p"};
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(list, expected);
    // Appends again: every port twice.
    EXPECT_EQ(cComPort::enumeratePortsFrom(sys.string(), list), cComPort::rOk);
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(list, expected);

    std::vector<std::string> missing;
    EXPECT_EQ(cComPort::enumeratePortsFrom((sys / "missing").string(), missing), cComPort::rSystem);
    // A folder that cannot be read is reported, yet the named ports are still added, so the list
    // is of use even when the call fails.
    EXPECT_EQ(missing, (std::vector<std::string>{"/dev/pts/7", "/tmp/p"}));
    fs::remove_all(sys);
}

// A request written just before the buffers are discarded, the speed
// changes or the port closes still reaches the other side.
TEST(FlasherComPort, BytesWrittenSurviveRecoverSpeedChangeAndClose) {
    cPtyPeer peer;
    cComPort port;
    setUp(port, peer.path());
    ASSERT_EQ(port.open(), cComPort::rOk);
    // One byte goes ahead of each of the three steps, so a missing value in the comparison tells
    // which step lost it.
    const unsigned char a = 0x11, b = 0x22, c = 0x33;
    ASSERT_EQ(port.write(&a, 1), 1);
    port.recover();
    ASSERT_EQ(port.write(&b, 1), 1);
    ASSERT_EQ(port.setBaudRate(19200), cComPort::rOk);
    ASSERT_EQ(port.write(&c, 1), 1);
    port.close();
    ASSERT_TRUE(peer.waitForBytes(3));
    EXPECT_EQ(peer.receivedBytes(), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
}
