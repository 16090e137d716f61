// Whether a thread may raise its own priority, told from its rights before
// it lowers itself: the kernel lets a thread lower its nice value only with
// CAP_SYS_NICE or down to 20 - RLIMIT_NICE, and a thread that rests below
// normal without the right to rise runs everything there.

#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "framework/Mt_thread.h"
#include "unprivileged_thread.h"

namespace {

sPriorityRights rightsOf(bool capSysNice, std::uint64_t niceLimit) {
    sPriorityRights r;
    r.capSysNice = capSysNice;
    r.niceLimit = niceLimit;
    return r;
}

constexpr std::uint64_t kUnlimited = sPriorityRights::kNoNiceLimit;

}  // namespace

TEST(PriorityRights, ChangesPermittedByCapabilityAndNiceLimit) {
    // Levels 0..6 stand for nice 19, 10, 5, 0, -5, -10, -20.
    struct Case {
        const char* what;
        signed char from, to;
        bool capSysNice;
        std::uint64_t niceLimit;
        bool permitted;
    };
    const Case cases[] = {
        {"down, no rights", 3, 1, false, 0, true},
        {"same level, no rights", 1, 1, false, 0, true},
        {"lowest back to normal, no rights", 1, 3, false, 0, false},
        {"normal to time-critical, no rights", 3, 6, false, 0, false},
        {"time-critical with the capability", 1, 6, true, 0, true},
        {"time-critical within an unlimited limit", 1, 6, false, kUnlimited, true},
        {"nice -20 needs a limit of 40", 1, 6, false, 40, true},
        {"a limit of 39 stops at -19", 1, 6, false, 39, false},
        {"nice 0 needs a limit of 20", 1, 3, false, 20, true},
        {"a limit of 19 stops at 1", 1, 3, false, 19, false},
        {"nice -10 within a limit of 30", 3, 5, false, 30, true},
        {"not a level", 1, 7, true, kUnlimited, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(priorityChangePermitted(c.from, c.to, rightsOf(c.capSysNice, c.niceLimit)), c.permitted) << c.what;
    }
}

TEST(PriorityRights, ARestingLevelBelowNormalOnlyWhereTheBurstsCanRiseFromIt) {
    struct Case {
        const char* what;
        signed char wanted, burst;
        sPriorityRights rights;
        signed char resting;
    };
    const Case cases[] = {
        {"capability", 1, 6, rightsOf(true, 0), 1},
        {"limit reaching the burst", 1, 6, rightsOf(false, 40), 1},
        {"no rights", 1, 6, rightsOf(false, 0), 3},
        {"limit reaching normal only", 1, 6, rightsOf(false, 20), 3},
        {"limit reaching only part of the way", 1, 6, rightsOf(false, 30), 3},
        {"normal asked, no rights", 3, 6, rightsOf(false, 0), 3},
        {"above normal asked, no rights", 4, 6, rightsOf(false, 0), 4},
        {"idle with bursts only to normal", 0, 3, rightsOf(false, 20), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(restingPriority(c.wanted, c.burst, c.rights), c.resting) << c.what;
}

TEST(PriorityRights, TheCallingThreadsRightsAnswerAsTheSystemDoes) {
    // A scratch thread lowered to the idle level asks to come back to
    // time-critical: the system grants exactly what its rights foretell, as
    // the process runs and without the capability (a workshop user's case).
    for (const bool dropCapability : {false, true}) {
        SCOPED_TRACE(dropCapability ? "without CAP_SYS_NICE" : "as the process runs");
        bool dropped = true, foretold = false, granted = false;
        std::thread([&] {
            if (dropCapability) dropped = dropCallingThreadsCapSysNice();
            const sPriorityRights rights = sPriorityRights::ofCallingThread();
            const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
            ::setpriority(PRIO_PROCESS, self, 19);   // lowering is always allowed
            foretold = priorityChangePermitted(0, 6, rights);
            granted = ::setpriority(PRIO_PROCESS, self, -20) == 0;
        }).join();
        ASSERT_TRUE(dropped);
        EXPECT_EQ(foretold, granted);
    }
}
