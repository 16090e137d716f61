// The emulated controller against the device daemon: scripts read back over
// the line tick by tick, the model hook seeing what the daemon writes, and
// the traffic found again by path.

#include <mutex>

#include "daemon_fixture.h"
#include "elapsed_ms.h"
#include "emulator_tick_pump.h"

using namespace daemon_test;

namespace {

class EmulatedCar : public DaemonFixture {
protected:
    // Derived tests call this first: it returns only after the initial read is reported done, so
    // edits and scripts made afterwards do not mix with that read.
    void connected(eMaVersion version, unsigned firmware = 1220000) {
        connect(version, firmware, fillDistinct);
        // A fatal assertion inside connect() leaves only connect() itself, so the failure has to
        // be looked up here before waiting for a daemon that may not be running.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
        daemon->setWriteThreshold(1);   // as the main window does once it has shown the identity
        emu->setLiveTickMs(0);
    }
};

class EmulatedCarByVersion : public EmulatedCar, public ::testing::WithParamInterface<eMaVersion> {};

}  // namespace

TEST_P(EmulatedCarByVersion, EveryKindOfScriptReadBackTickByTick) {
    connected(GetParam());
    const struct {
        const char* path;
        cNodeScript script;
        std::function<long long(cDevTarvos&)> live;
        // Values after ticks 1 to 5; the script's value at tick 0 is not listed. The ramp 800 to
        // 2800 over 4 ticks climbs 500 a tick, so the list starts at 1300 and holds 2800 from tick
        // 4. The pattern of three starts again at tick 3, which gives 5.
        std::vector<long long> ticks1to5;
    } cases[] = {
        {"display.gasInjTime", scriptConstant(3456), [](cDevTarvos& t) { return *t.display.gasInjTime.value(); },
         {3456, 3456, 3456, 3456, 3456}},
        {"display.currFuel", scriptSequence({3, 3, 1, 2}), [](cDevTarvos& t) { return *t.display.currFuel.value(); },
         {3, 1, 2, 2, 2}},
        {"display.rpm", scriptRamp(800, 2800, 4), [](cDevTarvos& t) { return *t.display.rpm.value(); },
         {1300, 1800, 2300, 2800, 2800}},
        {"display.petInjTime", scriptStepAt(3, 4000, 0), [](cDevTarvos& t) { return *t.display.petInjTime.value(); },
         {4000, 4000, 0, 0, 0}},
        {"display.lambda", scriptPattern({5, 41, 41}), [](cDevTarvos& t) { return *t.display.lambda.value(); },
         {41, 41, 5, 41, 41}},
        {"display.reducerTemp", scriptRamp(-10, 30, 5), [](cDevTarvos& t) { return *t.display.reducerTemp.value(); },
         {-2, 6, 14, 22, 30}},
        {"display.railTemp", scriptCounting(-1), [](cDevTarvos& t) { return *t.display.railTemp.value(); },
         {-1, -2, -3, -4, -5}},
    };
    for (const auto& c : cases) emu->setScript(c.path, c.script);

    cEmulatorTickPump pump(*emu, live);
    std::vector<std::vector<long long>> seen(std::size(cases));
    for (int tick = 1; tick <= 5; ++tick) {
        // Asserted before the lock is taken, because a failure returns from the test at once and
        // would leave the live tree locked.
        ASSERT_TRUE(pump.tick()) << trafficDump(*emu);
        // One lock spans all the cases, so the values of a tick come from the same state of the
        // tree.
        live.lock();
        for (std::size_t i = 0; i < std::size(cases); ++i) seen[i].push_back(cases[i].live(live));
        live.unlock();
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(seen[i], cases[i].ticks1to5) << cases[i].path;
    // A lower bound only, since the daemon may read more than once within a tick.
    EXPECT_GE(readsOf(*emu, "display.rpm").size(), 5u);
    EXPECT_TRUE(emu->hookErrors().empty());
}

// The generated name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, EmulatedCarByVersion, ::testing::Values(eMaVersion::V0, eMaVersion::V1),
                         [](const auto& info) { return std::string(versionName(info.param)); });

TEST_F(EmulatedCar, TheHookSeesTheDaemonsWriteWithItsPath) {
    connected(eMaVersion::V1);
    // Guards the list that the hook fills and the test body reads.
    std::mutex m;
    std::vector<std::pair<std::string, Bytes>> writes;
    emu->addHook({.afterWrite = [&](cControllerModel&, const sNodeAccess& a) {
        std::lock_guard<std::mutex> g(m);
        writes.emplace_back(a.path(), Bytes(a.bytes.begin(), a.bytes.end()));
    }});
    const auto before = std::chrono::steady_clock::now();
    edit([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 4; });
    // The hook's list is checked only after the write is reported; earlier it could still be
    // empty.
    ASSERT_TRUE(waitForMessage(dcElementWritten, 0));
    {
        std::lock_guard<std::mutex> g(m);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].first, "config.engine.cylCount");
        EXPECT_EQ(writes[0].second, Bytes{4});
    }
    const auto w = writesTo(*emu, "config.engine.cylCount");
    ASSERT_EQ(w.size(), 1u) << trafficDump(*emu);
    EXPECT_GE(msBetween(before, w[0].at), 0.0) << "the write, ms after the edit";
    EXPECT_EQ(w[0].bytesOf("config.engine.cylCount"), Bytes{4});
    EXPECT_EQ(emu->get("config.engine.cylCount"), 4);
    // Counts writes to any path, so the edit of one element must not have caused a second write.
    EXPECT_EQ(writesAfter(*emu, before).size(), 1u);
}

// A value changed in the emulator shows in the live tree after a read, with
// no tick in between.
TEST_F(EmulatedCar, TheTickPumpReadsWithoutATick) {
    connected(eMaVersion::V0, 1101336);
    // The uptime lies outside display, so it is named separately for the pump to read it too.
    cEmulatorTickPump pump(*emu, live, {"display", "controller.ecuUptime"});
    int after = 0;
    pump.setAfterTick([&] { ++after; });
    emu->set("display.status1", 0xA5);
    emu->set("controller.ecuUptime", 77777);
    const long long ticks = emu->liveTicks();
    ASSERT_TRUE(pump.read());
    EXPECT_EQ(emu->liveTicks(), ticks);
    live.lock();
    EXPECT_EQ(*live.display.status1.value(), 0xA5);
    EXPECT_EQ(*live.controller.ecuUptime.value(), 77777u);
    live.unlock();
    EXPECT_EQ(after, 1);

    emu->setScript("display.rpm", scriptCounting(100));
    int seen = 0;
    // Counting by 100 reaches 500 on the fifth tick, well within the limit of 20.
    EXPECT_TRUE(pump.runUntil(
        [&] {
            live.lock();
            seen = *live.display.rpm.value();
            live.unlock();
            return seen >= 500;
        },
        20));
    EXPECT_EQ(seen, 500);
    // One call from the plain read and five from the ticks.
    EXPECT_EQ(after, 6);
}
