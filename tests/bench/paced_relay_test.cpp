// The benchmarks' paced relay over real pseudo-terminals: a far end that
// stands still while the program waits is booked as the far end's turn, not
// the program's; and the helper that stops the far end for the benchmark.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "bench/support/far_end_stop.h"
#include "bench/support/paced_relay.h"
#include "bench/support/process_stop.h"

namespace {

using RelayClock = std::chrono::steady_clock;

double relayMs(RelayClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reads exactly n bytes within the bound; only calls a forked child may make.
bool relayReadBytes(int fd, std::size_t n, int boundMs) {
    std::uint8_t buf[64];
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, boundMs) <= 0) return false;
        const ssize_t got = ::read(fd, buf, std::min(n, sizeof buf));
        if (got <= 0) return false;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool relayWriteBytes(int fd, std::size_t n) {
    std::uint8_t bytes[64];
    if (n > sizeof bytes) return false;
    std::memset(bytes, 0x55, n);
    return ::write(fd, bytes, n) == static_cast<ssize_t>(n);
}

RelayClock::time_point relayTimeOf(std::int64_t ns) { return RelayClock::time_point(std::chrono::nanoseconds(ns)); }

void makeRaw(int fd) {
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
}

// What the program (a child process) saw, in steady-clock nanoseconds.
struct sProgramTimes {
    std::int64_t stopped;     // it saw the far end's process stand still
    std::int64_t continued;   // and let it go on
};

constexpr std::size_t kRequestBytes = 10;
constexpr std::size_t kReplyBytes = 20;
constexpr int kFarEndDelayMs = 100;
constexpr int kFarEndStopMs = 250;
constexpr int kRelayBoundMs = 10000;

// The program's side: a request, the reply; then it stops the far end's
// process, sends its next request into the silence and lets the far end go
// on after a while; then the reply. Exits 0 when all went through.
[[noreturn]] void runProgram(int port, pid_t farEnd, const bench::processStop::sStatPath& farEndStat,
                             sProgramTimes* times) {
    if (!relayWriteBytes(port, kRequestBytes) || !relayReadBytes(port, kReplyBytes, kRelayBoundMs)) ::_exit(1);
    times->stopped = bench::processStop::stopAndWait(farEnd, farEndStat, kRelayBoundMs * 1'000'000LL);
    if (!relayWriteBytes(port, kRequestBytes)) {
        ::kill(farEnd, SIGCONT);
        ::_exit(2);
    }
    const timespec pause{0, kFarEndStopMs * 1'000'000L};
    ::nanosleep(&pause, nullptr);
    times->continued = bench::processStop::monotonicNs();
    ::kill(farEnd, SIGCONT);
    ::_exit(relayReadBytes(port, kReplyBytes, kRelayBoundMs) ? 0 : 3);
}

TEST(PacedRelay, AFarEndThatStandsStillIsBookedAsTheFarEndsTurn) {
    int emulator = -1, emulatorSide = -1;
    char emulatorName[256] = {};
    ASSERT_EQ(::openpty(&emulator, &emulatorSide, emulatorName, nullptr, nullptr), 0);
    makeRaw(emulatorSide);
    bench::cPacedRelay relay;
    ASSERT_TRUE(relay.start(emulatorName));
    const int port = ::open(relay.line.portName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(port, 0);
    makeRaw(port);
    void* shared = ::mmap(nullptr, sizeof(sProgramTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* times = static_cast<sProgramTimes*>(shared);

    const pid_t self = ::getpid();
    const bench::processStop::sStatPath selfStat = bench::processStop::statPathOf(self);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) runProgram(port, self, selfStat, times);
    ::close(port);

    // The emulated controller: answers the first request after a delay of
    // its own, the second at once.
    const bool first = relayReadBytes(emulator, kRequestBytes, kRelayBoundMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kFarEndDelayMs));
    const bool answered = first && relayWriteBytes(emulator, kReplyBytes) &&
                          relayReadBytes(emulator, kRequestBytes, kRelayBoundMs) &&
                          relayWriteBytes(emulator, kReplyBytes);
    int status = -1;
    ::waitpid(program, &status, 0);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const auto turns = relay.turns();
    std::string text;
    for (const auto& t : turns) {
        text += std::string(t.farEnd ? "far end " : "program ") + std::to_string(relayMs(t.length)) + " ms; ";
    }
    ASSERT_EQ(turns.size(), 3u) << text;
    const RelayClock::time_point stopped = relayTimeOf(times->stopped), continued = relayTimeOf(times->continued);
    // The far end's own delay, then the program's turn, ended when the far end
    // stopped; then the far end's standing still: the program's second
    // request waited the whole stop (less its own bytes' time) for a far end
    // that could not see it. (Which of the far end's turns holds the stop
    // depends on whether the far end had noted its reply's end before it
    // stopped: their sum holds it.)
    EXPECT_TRUE(turns[0].farEnd) << text;
    EXPECT_GE(relayMs(turns[0].length), kFarEndDelayMs) << text;
    EXPECT_FALSE(turns[1].farEnd) << text;
    EXPECT_LE(relayMs(turns[1].at - stopped), 5.0)
        << "ms from the far end's stop to the end of the program's turn, which took in the stop: " << text;
    EXPECT_TRUE(turns[2].farEnd) << text;
    const double requestMs = relayMs(relay.line.byteTime()) * static_cast<double>(kRequestBytes);
    EXPECT_GE(relayMs(turns[0].length + turns[2].length),
              kFarEndDelayMs + relayMs(continued - stopped) - requestMs - 5)
        << text;

    ::munmap(shared, sizeof(sProgramTimes));
    relay.stop();
    ::close(emulator);
    ::close(emulatorSide);
}

TEST(FarEndStop, StopsThisProcessForTheTimeAskedAndSaysWhen) {
    bench::cFarEndStop stop;
    const auto length = std::chrono::milliseconds(150);
    // This thread stands still with the rest: the gap between its two looks
    // at the clock around the stop holds it, even when the stop comes before
    // start returns. One more look once the stop is known to be over, so that
    // the look after it has been taken.
    RelayClock::duration longestGap{};
    RelayClock::time_point last = RelayClock::now();
    ASSERT_TRUE(stop.start(last + std::chrono::milliseconds(20), length));
    const RelayClock::time_point bound = last + std::chrono::seconds(30);
    for (bool over = false;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const RelayClock::time_point now = RelayClock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
        if (over || now > bound) break;
        over = stop.stopped().has_value();
    }
    stop.finish();
    const auto stopped = stop.stopped();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_GE(relayMs(stopped->second - stopped->first), relayMs(length)) << "ms stopped";
    EXPECT_GE(relayMs(longestGap), relayMs(stopped->second - stopped->first) - 5);
}

TEST(FarEndStop, AStopStillToComeIsCancelled) {
    bench::cFarEndStop stop;
    ASSERT_TRUE(stop.start(RelayClock::now() + std::chrono::seconds(60), std::chrono::seconds(1)));
    stop.finish();   // the helper ends without stopping anything, or this test hangs
    EXPECT_FALSE(stop.stopped().has_value());
}

}  // namespace
