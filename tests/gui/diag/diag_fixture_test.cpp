// The diagnostics fixture's own promises: waitIdle fails on a write a window
// left in the tree without waking the device daemon and on a write phase
// that does not end in time, and an attempt or a
// command is given once, a new pass of the daemon failing it rather than
// having it tried again.

#include <gmock/gmock.h>

#include "diag_fixture.h"

using namespace diag_test;
using ::testing::HasSubstr;

namespace {

constexpr const char* fixtureProbePath = "config.engine.displacement";

class DiagFixture : public DiagConnectedTest {
protected:
    // Puts a value in the tree as a window does, waking the daemon or not.
    static void putDisplacement(int value, bool wake) {
        gDevice->lock();
        *gDevice->config.engine.displacement.value() = static_cast<unsigned short>(value);
        if (wake) {
            gDevice->unlockAndNotify();
        } else {
            gDevice->unlock();
        }
    }
    bool displacementArrived(int value) const { return emu->get(fixtureProbePath) == value; }
};

}  // namespace

TEST_F(DiagFixture, WaitIdleFailsOnAWriteLeftInTheTreeWithoutAWake) {
    struct sWakeCase {
        const char* name;
        bool wake;
        int value;
    };
    for (const sWakeCase& c : {sWakeCase{"woken", true, 1598}, sWakeCase{"left without a wake", false, 1997}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connectTo(1220000));
        // Everything woken for so far is written, and no event is handled
        // until waitIdle has judged: nothing else wakes the daemon meanwhile.
        ASSERT_EQ(gDevDaemon->waitForNotifiedWrites(5000), errOk);
        putDisplacement(c.value, c.wake);
        const ::testing::AssertionResult idle = waitIdle();
        EXPECT_EQ(static_cast<bool>(idle), c.wake) << idle.message();
        if (!c.wake) {
            EXPECT_THAT(idle.message(), HasSubstr("left a write in the tree without waking the device daemon"));
            EXPECT_THAT(idle.message(), HasSubstr(fixtureProbePath));
        }
        // Either way it has been written by now: the check woke the daemon
        // only after it had looked for the window's own wake.
        EXPECT_TRUE(displacementArrived(c.value)) << trafficDump(*emu);
    }
}

// A write phase that does not come within the wait is no idle line: the
// tree's lock held keeps the daemon from taking the windows' wake.
TEST_F(DiagFixture, WaitIdleFailsWhenTheWokenWritePhaseDoesNotEndInTime) {
    ASSERT_TRUE(connectTo(1220000));
    ASSERT_EQ(gDevDaemon->waitForNotifiedWrites(5000), errOk);
    putDisplacement(1777, true);
    gDevice->lock();
    const ::testing::AssertionResult idle = waitIdle(300);
    gDevice->unlock();
    EXPECT_FALSE(idle);
    EXPECT_THAT(idle.message(), HasSubstr("did not end within 300 ms"));
    EXPECT_TRUE(waitIdle());
    EXPECT_TRUE(displacementArrived(1777)) << trafficDump(*emu);
}

TEST_F(DiagFixture, AnAttemptOrCommandRunsOnceAndANewPassFailsIt) {
    struct sOnceCase {
        const char* name;
        bool command;   // giveCommand, else withoutNewPass
        bool newPass;   // the write is lost on the line: the daemon identifies the controller again
    };
    const sOnceCase cases[] = {
        {"attempt", false, false},
        {"attempt during a new pass", false, true},
        {"command", true, false},
        {"command during a new pass", true, true},
    };
    int value = 1500;
    for (const sOnceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connectTo(1220000));
        ++value;
        const int passes = reads.identifications;
        int calls = 0;
        const auto arrived = [&] { return displacementArrived(value); };
        const auto give = [&] {
            ++calls;
            if (c.newPass) emu->injectDrop(1, true);
            putDisplacement(value, true);
        };
        const ::testing::AssertionResult result =
            c.command ? giveCommand(give, arrived) : withoutNewPass([&] {
                give();
                // As the tests' attempts do: it waits for what it did.
                pumpEventsUntil([&] { return arrived() || reads.identifications != passes; }, 15000);
            });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(static_cast<bool>(result), !c.newPass) << result.message();
        EXPECT_EQ(reads.identifications != passes, c.newPass) << trafficDump(*emu);
        if (c.newPass) {
            EXPECT_THAT(result.message(), HasSubstr("identified the controller again"));
        }
    }
}
