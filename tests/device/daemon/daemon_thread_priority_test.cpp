// The daemon's thread where the system refuses to raise it (a workshop user:
// no CAP_SYS_NICE, RLIMIT_NICE 0). It would rest below normal and rise for
// each transaction; refused the rise, it could never come back, so it rests
// at the normal priority instead and moves every byte from there.

#include <algorithm>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "daemon_fixture.h"
#include "emulator_tick_pump.h"
#include "unprivileged_thread.h"

using namespace daemon_test;

namespace {

int niceOf(std::uint32_t threadId) {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
}

// Whether the system lets a thread without CAP_SYS_NICE come back from the
// daemon's resting level (nice 10) to time-critical (nice -20), asked of the
// system itself: a scratch thread drops the capability, lowers itself and
// tries the raise. RLIMIT_NICE belongs to the process, the capability to each
// thread, so it meets the rules the daemon's thread meets. Not told by
// priorityChangePermitted: the daemon's choice rests on that rule, and a
// wrong rule must fail this test, not skip it.
bool systemLetsAnUnprivilegedThreadRise() {
    bool granted = false;
    std::thread([&] {
        if (!dropCallingThreadsCapSysNice()) return;
        const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
        ::setpriority(PRIO_PROCESS, self, 10);   // lowering is always allowed
        granted = ::setpriority(PRIO_PROCESS, self, -20) == 0;
    }).join();
    return granted;
}

}  // namespace

TEST_F(DaemonFixture, RefusedTheRaiseItsThreadNeverRunsBelowNormal) {
    startController(eMaVersion::V1, 1220000);
    ASSERT_FALSE(HasFatalFailure());
    // The daemon's thread takes its rights (and nice value) from the thread
    // that creates it: one of our own, without the capability.
    bool dropped = false;
    int niceAtStart = 0;
    std::thread([&] {
        dropped = dropCallingThreadsCapSysNice();
        niceAtStart = ::getpriority(PRIO_PROCESS, 0);
        startDaemon(true, 9600, nullptr, false);
    }).join();
    ASSERT_TRUE(dropped);
    ASSERT_NE(daemon, nullptr);
    if (systemLetsAnUnprivilegedThreadRise()) {
        GTEST_SKIP() << "RLIMIT_NICE lets this process raise its threads all the way";
    }
    // Normal is nice 0; a thread started above it (a program started with
    // nice) cannot get there and stays where it began.
    const int normalNice = std::max(niceAtStart, 0);

    int highestNice = niceAtStart;
    int samples = 0;
    const auto sample = [&] {
        highestNice = std::max(highestNice, niceOf(daemon->threadId()));
        ++samples;
    };
    resumeDaemon();
    // Through the identification and the initial read, then live reads.
    const auto t0 = Clock::now();
    while (!waitForMessage(dcInitialReadDone, 0, 1, 0) && msSince(t0) < 60000) {
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 0));
    cEmulatorTickPump pump(*emu, live);
    for (int tick = 0; tick < 20; ++tick) {
        ASSERT_TRUE(pump.tick(30000));
        sample();
    }
    EXPECT_EQ(highestNice, normalNice) << "over " << samples << " looks";
    EXPECT_EQ(niceOf(daemon->threadId()), normalNice);
}
