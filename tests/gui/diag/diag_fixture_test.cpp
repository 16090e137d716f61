// The diagnostics fixture's own promises: waitIdle fails on a write a window
// left in the tree without waking the device daemon.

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
