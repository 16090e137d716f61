// The port serves reads from a buffer that one system read fills with what
// has arrived, and within an announced reply sleeps once while the rest
// comes: the same bytes in the same order however they arrive, a late byte
// still waited for with its whole allowance, a stop or a port that goes away
// noticed at once, stale bytes never taken for the next reply, a request
// written with one system call, and a paced reply read whole.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm_test_util.h"
#include "elapsed_ms.h"
#include "framework/Mt_thread.h"
#include "paced_far_end.h"
#include "thread_system_calls.h"

using namespace std::chrono;

namespace {

// A pseudo-terminal whose master side plays the far end; the port opens the
// slave's name.
struct FarEndPty {
    FarEndPty() {
        termios raw{};
        ::cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0) path = name;
    }
    ~FarEndPty() { hangUp(); }
    void hangUp() {
        for (int* fd : {&master, &slave}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }
    void send(const Bytes& b) const { ASSERT_EQ(::write(master, b.data(), b.size()), ssize_t(b.size())); }
    int master = -1;
    int slave = -1;
    std::string path;
};

// A port set up as the main window sets it up, at a rate and allowance.
void setUpPort(cComPort& port, const std::string& name, int baud = 9600, int constant = 100, int multiplier = 100) {
    ASSERT_EQ(port.setName(name), errOk);
    ASSERT_EQ(port.setBaudRate(baud), errOk);
    ASSERT_EQ(port.setTimeouts(100, constant, multiplier), errOk);
    ASSERT_EQ(port.open(), errOk);
}

Bytes countingBytes(std::size_t n, unsigned step = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * step) & 0xFF);
    return b;
}


}  // namespace

TEST(BufferedPort, BytesComeBackInOrderHoweverTheyArriveAndAreAsked) {
    struct Case {
        const char* what;
        std::vector<std::size_t> bursts;   // the far end's writes, a pause between them
        std::vector<unsigned> reads;       // the sizes the port is asked for, in turn (0: one readByte)
        unsigned announced;                // expectInput before the reads (0: none)
    };
    const Case cases[] = {
        {"one byte at a time", {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, 0},
        {"all at once, asked byte by byte", {40}, std::vector<unsigned>(40, 0), 40},
        {"in bursts, asked in odd pieces", {3, 17, 1, 25}, {2, 0, 9, 15, 0, 18}, 46},
        {"more than the buffer holds", {1500}, {700, 0, 799}, 1500},
        {"the buffer's edge", {511, 2, 511}, {512, 0, 511}, 0},
        {"a reply shorter than announced", {5}, {0, 4}, 60},
        {"a reply longer than announced", {9, 30}, {20, 0, 18}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FarEndPty pty;
        ASSERT_FALSE(pty.path.empty());
        cComPort port;
        setUpPort(port, pty.path);
        std::size_t total = 0;
        for (std::size_t n : c.bursts) total += n;
        const Bytes sent = countingBytes(total, 7);
        std::jthread far([&] {
            std::size_t at = 0;
            for (std::size_t n : c.bursts) {
                pty.send(Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + n)));
                at += n;
                std::this_thread::sleep_for(milliseconds(15));
            }
        });
        if (c.announced > 0) port.expectInput(c.announced);
        Bytes got;
        for (unsigned n : c.reads) {
            if (n == 0) {
                unsigned char b = 0;
                ASSERT_EQ(port.readByte(&b), 1);
                got.push_back(b);
            } else {
                cDataBuf in(n);
                ASSERT_EQ(port.read(in), errOk);
                const Bytes piece = toBytes(in);
                got.insert(got.end(), piece.begin(), piece.end());
            }
        }
        far.join();
        EXPECT_EQ(got, sent);
        unsigned char more = 0;
        EXPECT_EQ(port.readByte(&more), errTimeout) << "nothing beyond what was sent";
    }
}

TEST(BufferedPort, ALateByteStillGetsItsWholeAllowance) {
    // The reply's first bytes come, then a pause: longer than any sleep for
    // the announced rest, well within the allowance of two seconds.
    FarEndPty pty;
    cComPort port;
    setUpPort(port, pty.path, 9600, 1000, 1000);
    const Bytes reply = countingBytes(40, 3);
    port.expectInput(40);
    std::jthread far([&] {
        pty.send(Bytes(reply.begin(), reply.begin() + 4));
        std::this_thread::sleep_for(milliseconds(700));
        pty.send(Bytes(reply.begin() + 4, reply.end()));
    });
    cDataBuf in(40);
    EXPECT_EQ(port.read(in), errOk);
    far.join();
    EXPECT_EQ(toBytes(in), reply);
}

TEST(BufferedPort, AByteThatNeverComesTimesOutAfterItsWholeAllowance) {
    // An announced reply cut off after its first bytes: the sleep for the rest
    // does not shorten the allowance of the byte that never comes.
    FarEndPty pty;
    cComPort port;
    setUpPort(port, pty.path);   // 200 ms a byte
    port.expectInput(80);
    pty.send(countingBytes(6));
    cDataBuf in(80);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(port.read(in), errTimeout);
    const long long took = msSince(t0);
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(Bytes(in.data(), in.data() + 6), countingBytes(6));
}

TEST(BufferedPort, AStopEndsTheSleepForAnAnnouncedReplyAtOnce) {
    // At 300 bit/s a byte takes 33 ms: the sleep for the announced rest
    // would last a second.
    FarEndPty pty;
    cComPort port;
    setUpPort(port, pty.path, 300, 5000, 5000);
    std::atomic<int> result{1};
    std::atomic<bool> started{false};
    JobThread job([&] {
        port.expectInput(100);
        cDataBuf in(100);
        started = true;
        result = port.read(in);
        return 0;
    });
    ASSERT_EQ(job.create(false), errOk);
    while (!started) std::this_thread::sleep_for(milliseconds(1));
    pty.send({1, 2});
    std::this_thread::sleep_for(milliseconds(150));   // the reader took them and sleeps
    const auto t0 = steady_clock::now();
    EXPECT_EQ(job.stop(200, -1), errOk);
    EXPECT_LT(msSince(t0), 200);
    EXPECT_EQ(result, errTimeout);
}

TEST(BufferedPort, APortThatGoesAwayDuringTheSleepIsASystemFailureAtOnce) {
    FarEndPty pty;
    cComPort port;
    setUpPort(port, pty.path, 300, 5000, 5000);
    std::atomic<int> result{1};
    std::atomic<long long> tookMs{-1};
    std::atomic<bool> started{false};
    JobThread job([&] {
        port.expectInput(100);
        cDataBuf in(100);
        started = true;
        result = port.read(in);
        return 0;
    });
    ASSERT_EQ(job.create(false), errOk);
    while (!started) std::this_thread::sleep_for(milliseconds(1));
    pty.send({1, 2});
    std::this_thread::sleep_for(milliseconds(150));
    const auto t0 = steady_clock::now();
    pty.hangUp();
    while (!job.isFinished() && msSince(t0) < 5000) std::this_thread::sleep_for(milliseconds(1));
    tookMs = msSince(t0);
    EXPECT_EQ(result, errSystem);
    EXPECT_LT(tookMs, 700) << "noticed before the sleep's end";
}

TEST(BufferedPort, FramesReadThroughTheBuffer) {
    // What the far end sends for one request, and what the framing layer
    // makes of it; then a second request whose reply must be its own.
    struct Case {
        const char* what;
        Bytes line;
        int expected;
        Bytes payload;
    };
    const Bytes good = frameOf({0x13, 1, 2, 3});
    Bytes badCheck = good;
    badCheck[badCheck.size() - 2] ^= 0x01;
    Bytes noiseThenGood = {0x55, 0x01, kHdlcFlag};
    noiseThenGood.insert(noiseThenGood.end(), good.begin(), good.end());
    Bytes goodThenStale = good;
    const Bytes stale = frameOf({0x13, 9, 9, 9});
    goodThenStale.insert(goodThenStale.end(), {0x42, 0x43});
    goodThenStale.insert(goodThenStale.end(), stale.begin(), stale.end());
    const Case cases[] = {
        {"a good frame", good, errOk, {0x13, 1, 2, 3}},
        {"a bad check value", badCheck, errBadFrame, {}},
        {"noise, then a frame", noiseThenGood, errOk, {0x13, 1, 2, 3}},
        {"cut off", Bytes(good.begin(), good.end() - 3), errTimeout, {}},
        {"a good frame, then noise and a stale frame", goodThenStale, errOk, {0x13, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FarEndPty pty;
        auto* port = new cComPort;
        setUpPort(*port, pty.path);
        cHdlc hdlc;   // deletes the port
        hdlc.setLower(port);
        ASSERT_EQ(hdlc.sendFrame(toBuf({0x12, 2, 1, 2, 3})), errOk);
        hdlc.expectReply(4);
        pty.send(c.line);
        cDataBuf payload;
        EXPECT_EQ(hdlc.receiveFrame(payload), c.expected);
        if (c.expected == errOk) {
            EXPECT_EQ(toBytes(payload), c.payload);
        }

        // Whatever is left of that reply goes before the next request.
        std::this_thread::sleep_for(milliseconds(20));
        ASSERT_EQ(hdlc.sendFrame(toBuf({0x12, 2, 4, 5, 6})), errOk);
        hdlc.expectReply(4);
        pty.send(frameOf({0x13, 4, 5, 6}));
        EXPECT_EQ(hdlc.receiveFrame(payload), errOk);
        EXPECT_EQ(toBytes(payload), (Bytes{0x13, 4, 5, 6}));
    }
}

TEST(BufferedPort, ARequestGoesToTheSystemInOneWrite) {
    if (!systemCallsAreCounted()) GTEST_SKIP() << "the thread's system calls are not counted as its own here";
    FarEndPty pty;
    cComPort port;
    setUpPort(port, pty.path);
    const Bytes frame = countingBytes(300, 5);
    cThreadCallCounter calls;
    calls.start();
    ASSERT_EQ(port.write(toBuf(frame)), errOk);
    calls.stop();
    EXPECT_EQ(calls.writes, 1);
    Bytes got(frame.size());
    std::size_t at = 0;
    const auto t0 = steady_clock::now();
    while (at < got.size() && msSince(t0) < 2000) {
        const ssize_t n = ::read(pty.master, got.data() + at, got.size() - at);
        if (n > 0) at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, frame);
}

TEST(BufferedPort, APacedAnnouncedReplyComesThroughWhole) {
    // Over a line paced at 9600 bit/s both ways, the device daemon's way: a
    // request, then its announced reply through the framing layer, read while
    // the port sleeps for the rest of it. How few system reads and wake-ups
    // that takes depends on the machine's timing: bench-port-reply counts them.
    for (const unsigned valueBytes : {8u, 300u}) {
        SCOPED_TRACE(valueBytes);
        Bytes reply = {0x13, 2, 11, 9, 13};
        const Bytes value = countingBytes(valueBytes, 1);
        reply.insert(reply.end(), value.begin(), value.end());
        for (auto& b : reply) {
            if (b == kHdlcFlag || b == kHdlcEscape) b = 0x20;   // as announced: no escapes
        }
        const Bytes replyFrame = frameOf(reply);
        PacedFarEnd far([&](const Bytes&) { return replyFrame; });
        ASSERT_TRUE(far.started);
        auto* port = new cComPort;
        setUpPort(*port, far.line.portName());
        cHdlc hdlc;   // deletes the port
        hdlc.setLower(port);
        int result = 1;
        cDataBuf payload;
        JobThread job([&] {
            result = hdlc.sendFrame(toBuf({0x12, 2, 11, 9, 13}));
            if (result != errOk) return 0;
            hdlc.expectReply(static_cast<unsigned>(reply.size()));
            result = hdlc.receiveFrame(payload);
            return 0;
        });
        ASSERT_EQ(job.create(false), errOk);
        for (int waited = 0; !job.isFinished() && waited < 10000; waited += 5) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        ASSERT_TRUE(job.isFinished());
        EXPECT_EQ(result, errOk);
        EXPECT_EQ(toBytes(payload), reply);
    }
}
