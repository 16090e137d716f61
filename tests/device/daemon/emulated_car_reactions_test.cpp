// The controller's common reactions, end to end over the line against the
// device daemon where the daemon's part matters (fuel switch, reset,
// terminal mode), in-process where only the controller's is (store
// commands, refusals).

#include "controller_emulator_reactions.h"
#include "daemon_fixture.h"
#include "emulator_tick_pump.h"

using namespace daemon_test;

namespace {

// The emulated controller holds the waiting state for this many pump ticks; the expected fuel
// sequences below are counted from it.
constexpr int kFuelWait = 3;

void onPetrol(cDevTarvos& t) {
    // Fill the whole tree first: the values set after it are the ones the tests count from, such
    // as the start-up count 41 that a reset turns into 42.
    fillDistinct(t);
    *t.display.currFuel.value() = 3;
    *t.controller.control.value() = 0x80;   // bit 7 is the controller's own, kept by every command
    *t.controller.ecuStartupCnt.value() = 41;
    *t.controller.ecuUptime.value() = 5000;
}

class Reactions : public DaemonFixture {
protected:
    // Brings the daemon through its initial read before touching anything else, so the tests start
    // from a live tree that already shows petrol. The pump is made last because it needs the
    // running emulator.
    void connected(eMaVersion version, unsigned firmware) {
        connect(version, firmware, onPetrol);
        // A failed ASSERT inside connect() only leaves connect(), so it has to be asked for here
        // before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
        daemon->setWriteThreshold(1);
        controllerReactions(*emu).setFuelWaitTicks(kFuelWait);
        pump = std::make_unique<cEmulatorTickPump>(*emu, live);
    }

    // The visualisation window's fuel switch from firmware 10600: bit 0 of
    // the command byte, bit 7 kept, with a write request.
    void pressFuelSwitch() {
        // Counted before the edit, so that a write reported at once is not missed and an earlier
        // press's report is not taken for this one. With one report already there, the wait is for
        // the second.
        const int written = count(dcElementWritten, ptr(&live.controller.control));
        edit([](cDevTarvos& t) {
            unsigned char& c = *t.controller.control.value();
            // 0x80 becomes 0x81. The write request sends the byte even where the tree already
            // holds that value and no difference would be found.
            c = static_cast<unsigned char>((c & 0x80) | 0x01);
            t.controller.control.setWriteRequest(1);
        });
        ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.controller.control), written + 1));
    }

    // Copies the value under the tree's lock, since the daemon's thread works on the same tree.
    int liveFuel() {
        live.lock();
        const int f = *live.display.currFuel.value();
        live.unlock();
        return f;
    }

    // The fuel state the live tree shows after each of n ticks.
    std::vector<int> fuelOverTicks(int n) {
        std::vector<int> seen;
        for (int i = 0; i < n; ++i) {
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value;
            // a failed tick still adds its sample, so the result has n entries in any case.
            EXPECT_TRUE(pump->tick()) << trafficDump(*emu);
            seen.push_back(liveFuel());
        }
        return seen;
    }

    // Belongs to the derived fixture, so it is destroyed before the emulator and the tree it was
    // built from.
    std::unique_ptr<cEmulatorTickPump> pump;
};

// Adds only the parameter interface: the fixture already derives from the test base class, which
// must not be inherited twice.
class FuelSwitch : public Reactions, public ::testing::WithParamInterface<eMaVersion> {};

}  // namespace

TEST_P(FuelSwitch, PetrolWaitsThenGasAndBackWithTheCommandBitCleared) {
    connected(GetParam(), 1220000);
    ASSERT_EQ(liveFuel(), 3);

    pressFuelSwitch();
    EXPECT_EQ(emu->get("display.currFuel"), 1);
    EXPECT_EQ(emu->get("controller.control"), 0x80) << "bit 0 cleared, bit 7 kept";
    // The wait of 3 ends on the third tick: two samples still show 1, the third shows 2, and the
    // fourth shows that 2 stays.
    EXPECT_EQ(fuelOverTicks(kFuelWait + 1), (std::vector<int>{1, 1, 2, 2}));

    // While waiting, a press changes nothing.
    emu->set("display.currFuel", 1);
    pressFuelSwitch();
    EXPECT_EQ(emu->get("display.currFuel"), 1);
    EXPECT_EQ(emu->get("controller.control"), 0x80);

    // From gas the press goes straight to petrol: the first sample is already 3, with no waiting
    // state between.
    emu->set("display.currFuel", 2);
    pressFuelSwitch();
    EXPECT_EQ(fuelOverTicks(kFuelWait + 1), (std::vector<int>{3, 3, 3, 3}));

    // Three presses make three writes, each of 0x81. The controller clears bit 0 itself, and the
    // daemon sends no further write because of it.
    const auto w = writesTo(*emu, "controller.control");
    ASSERT_EQ(w.size(), 3u) << trafficDump(*emu);
    for (const auto& t : w) EXPECT_EQ(t.bytesOf("controller.control"), Bytes{0x81});
    EXPECT_TRUE(emu->hookErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, FuelSwitch, ::testing::Values(eMaVersion::V0, eMaVersion::V1),
                         [](const auto& info) { return std::string(versionName(info.param)); });

TEST_F(Reactions, BelowFirmware10600AWrittenFuelStateStands) {
    connected(eMaVersion::V0, 10500);
    edit([](cDevTarvos& t) { *t.display.currFuel.value() = 1; });   // the next state, found by comparison
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.display.currFuel)));
    // Five ticks, two beyond the wait: if the state moved on by itself, the third sample would
    // already be 2.
    EXPECT_EQ(fuelOverTicks(kFuelWait + 2), (std::vector<int>(kFuelWait + 2, 1)));
    // The command byte means nothing to this firmware.
    pressFuelSwitch();
    EXPECT_EQ(fuelOverTicks(2), (std::vector<int>{1, 1}));
    // The written byte stands with bit 0 still set, where the newer firmware above goes back to
    // 0x80.
    EXPECT_EQ(emu->get("controller.control"), 0x81);
}

// A reset: the write is acknowledged, the line goes quiet, and the daemon's
// next pass finds the restarted controller.
TEST_F(Reactions, AResetSilencesTheLineAndTheDaemonConnectsAgain) {
    connected(eMaVersion::V1, 1220000);
    // Taken before the command is sent, so that only requests from the reset onwards count as
    // proof of the quiet line.
    const auto before = std::chrono::steady_clock::now();
    edit([](cDevTarvos& t) {
        *t.controller.command.value() = 1;
        t.controller.command.setWriteRequest(1);
    });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.controller.command)));
    EXPECT_EQ(controllerReactions(*emu).resets(), 1);
    edit([](cDevTarvos& t) { t.display.setReadRequest(1); });   // traffic into the quiet
    // The second report: the first came from connected().
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 2)) << trafficDump(*emu);
    EXPECT_GE(count(dcIdentifying), 2);

    const auto tx = transactionsOf(*emu);
    const bool quiet = std::any_of(tx.begin(), tx.end(), [&](const sTransaction& t) { return t.at > before && !t.answered(); });
    EXPECT_TRUE(quiet) << trafficDump(*emu);
    EXPECT_EQ(emu->get("controller.ecuStartupCnt"), 42);
    EXPECT_EQ(emu->get("controller.ecuUptime"), 0);
    EXPECT_EQ(emu->get("controller.command"), 0);
    live.lock();
    // The first pass read 41, so 42 in the live tree can only have come from reading the
    // controller again.
    EXPECT_EQ(*live.controller.ecuStartupCnt.value(), 42) << "read again by the new pass";
    live.unlock();
}

// Terminal mode: nothing is answered until the port is closed and opened
// again, as after restarting the program.
TEST_F(Reactions, TerminalModeIsDeafUntilTheLineIsReopened) {
    replyWaitMs = programReplyWaitMs;   // every request goes unanswered: short waits
    connected(eMaVersion::V1, 1220000);
    edit([](cDevTarvos& t) {
        *t.controller.command.value() = 3;
        t.controller.command.setWriteRequest(1);
    });
    ASSERT_TRUE(waitForMessage(dcElementWritten, ptr(&live.controller.command)));
    EXPECT_TRUE(emu->inTerminalMode());
    // Taken once the command's write is reported, so the requests looked at below are those sent
    // in terminal mode.
    const std::size_t since = emu->requestCount();
    edit([](cDevTarvos& t) { t.display.setReadRequest(1); });
    ASSERT_TRUE(waitForMessage(dcConnectFailed, 0)) << trafficDump(*emu);
    const auto deaf = emu->requestsSince(since);
    ASSERT_GE(deaf.size(), 4u) << "the read and three identifications";
    for (const auto& r : deaf) EXPECT_TRUE(r.silenced && !r.answered);
    EXPECT_TRUE(emu->inTerminalMode()) << "the port is still open";

    stopDaemon();   // closes the port
    // The emulator may notice the closed port only after stopDaemon() has returned, so its state
    // is polled, for at most five seconds.
    const auto t0 = Clock::now();
    while (emu->inTerminalMode() && msSince(t0) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(emu->inTerminalMode());

    replyWaitMs = 1000;   // the answers are back: a slow machine must not lose one
    startDaemon(true);
    // The reports of the stopped daemon are still counted, so the new one's initial read is the
    // second.
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 2)) << trafficDump(*emu);
}

TEST(ControllerStore, StoreCommandsAreRecordedAndFactorySettingsRestoreTheDefaults) {
    // No daemon and no line here: requests go straight to answer(). The values filled in now are
    // what a restore brings back, 4 cylinders and 1250.
    auto emu = makeTarvosControllerEmulator(eMaVersion::V0, 1220000, [](cDevTarvos& t) {
        *t.config.engine.cylCount.value() = 4;
        *t.calib.autoCalib.k.value() = 1250;
        *t.controller.ecuStartupCnt.value() = 7;
    });
    // Builds a write of a single data byte, so it suits one-byte nodes only; 0x11 is the reply to
    // an accepted write.
    auto write = [&](const char* path, long long v) {
        const cMibAddress a = emu->layout(path).address;
        return emu->answer({0x10, 0, a[0], a[1], a[2], static_cast<std::uint8_t>(v)});
    };
    // Move each value away from its start, so that a restored value and one left alone can be told
    // apart.
    emu->set("config.engine.cylCount", 6);
    emu->set("calib.autoCalib.k", 900);
    emu->set("controller.ecuStartupCnt", 8);
    emu->set("display.rpm", 850);

    EXPECT_EQ(write("controller.eepromMemSet", 1), Bytes{0x11});
    EXPECT_EQ(emu->get("config.engine.cylCount"), 6) << "a store changes nothing";
    EXPECT_EQ(write("controller.eepromMemSet", 2), Bytes{0x11});
    EXPECT_EQ(write("controller.eepromMemSet", 5), Bytes{0x11});   // no such command: not recorded

    auto& reactions = controllerReactions(*emu);
    EXPECT_EQ(reactions.storeCommands(), (std::vector<int>{1, 2}));
    EXPECT_EQ(emu->get("config.engine.cylCount"), 4);
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1250);
    EXPECT_EQ(emu->get("controller.ecuStartupCnt"), 8) << "the controller's own counters stay";
    EXPECT_EQ(emu->get("display.rpm"), 850);
    // The unknown command is acknowledged and its value stays in the node, whereas a command
    // carried out leaves 0 there, as the last line shows.
    EXPECT_EQ(emu->get("controller.eepromMemSet"), 5);

    emu->set("config.engine.cylCount", 3);
    // Replaces the defaults with the present state: the next restore gives 3, neither the 8 set
    // after it nor the original 4.
    reactions.keepAsFactorySettings();
    emu->set("config.engine.cylCount", 8);
    EXPECT_EQ(write("controller.eepromMemSet", 2), Bytes{0x11});
    EXPECT_EQ(emu->get("config.engine.cylCount"), 3);
    EXPECT_EQ(emu->get("controller.eepromMemSet"), 0);
}

TEST(ControllerRefusal, WritesTouchingAChosenNodeAreRefusedAndChangeNothing) {
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
    auto& reactions = controllerReactions(*emu);
    reactions.refuseWritesTo("calib.autoCalib.k");
    // A path that names no node throws, so a misspelt one cannot pass as a refusal that never
    // happens.
    EXPECT_THROW(reactions.refuseWritesTo("display.nothing"), cEmulatorError);

    const struct {
        const char* path;
        Bytes reply;
    } cases[] = {
        {"calib.autoCalib.k", {0x67}},
        {"calib.autoCalib", {0x67}},        // a branch that holds it
        {"calib.autoCalib.kB", {0x11}},     // a neighbour
        {"config.engine.cylCount", {0x11}},
    };
    for (const auto& c : cases) {
        const sNodeLayout n = emu->layout(c.path);
        Bytes request = {0x10, 2, n.address[0], n.address[1], n.address[2]};
        // Appends as many data bytes as the node holds, so one loop serves leaves and branches: a
        // two-byte leaf makes a request of 5 + 2 = 7 bytes.
        request.resize(request.size() + n.size, 0x01);
        const Bytes before = emu->bytes(c.path);
        EXPECT_EQ(emu->answer(request), c.reply) << c.path;
        if (c.reply == Bytes{0x67}) {
            // For the branch this compares every leaf: a refused write must not be carried out in
            // part.
            EXPECT_EQ(emu->bytes(c.path), before) << c.path;
        } else {
            EXPECT_EQ(emu->bytes(c.path), Bytes(n.size, 0x01)) << c.path;
        }
    }
    reactions.allowWritesTo("calib.autoCalib.k");
    const cMibAddress k = emu->layout("calib.autoCalib.k").address;
    // The value travels high byte first: 0x04E2 is 4 * 256 + 226 = 1250. The node refused above
    // takes it once the refusal is lifted.
    EXPECT_EQ(emu->answer({0x10, 2, k[0], k[1], k[2], 0x04, 0xE2}), Bytes{0x11});
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1250);
}
