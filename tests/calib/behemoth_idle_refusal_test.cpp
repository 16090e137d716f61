// The current-generation idle calibration when the search asks for a
// multiplier of 2.0 or more: the run ends without a result, puts back what
// it changed and keeps its reason on show, whatever steps it took before.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "behemoth_rig.h"

namespace {

const char* const refusedText = "The correction value is out of range";

// The settings of the rig's controller before a run (behemoth_rig.h).
void expectRigSettingsBack(sBehemothRig& rig, unsigned k) {
    EXPECT_EQ(rig.k(), k);
    EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), 55);
    for (int i = 0; i < 41; ++i) EXPECT_EQ(rig.tree.config.injector.injCharacteristic.value()[i], 900 + i) << i;
    EXPECT_EQ(*rig.tree.config.injector.type.value(), 4);
    EXPECT_EQ(*rig.tree.config.engine.nozzleDiameter.value(), 120);
}

bool refusalWrote(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Runs until a search step is refused.
bool runUntilRefused(sBehemothRig& rig) {
    return rig.tickUntil([&] { return rig.view.info == refusedText; });
}

}  // namespace

TEST(BehemothIdleRefusal, ARefusedStepPutsBackWhatTheRunChangedAfterAnyNumberOfAcceptedSteps) {
    const struct {
        const char* name;
        unsigned k0;
        double kTrue;
        // The multipliers the controller was given, from the start to the
        // refusal's restore.
        std::vector<unsigned> ks;
    } cases[] = {
        {"first step", 1800, 2.5, {1800}},
        {"after one coarse step", 1500, 2.5, {1500, 1799, 1500}},
        {"after three coarse steps", 1000, 3.0, {1000, 1200, 1440, 1728, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sBehemothRig rig;
        *rig.tree.calib.autoCalib.k.value() = static_cast<unsigned short>(c.k0);
        rig.kTrue = c.kTrue;
        rig.started();
        ASSERT_EQ(rig.railRefreshes, 1);
        ASSERT_EQ(*rig.tree.calib.autoCalib.tau.value(), 0);   // the rail refresh's

        const std::size_t before = rig.writes.size();
        ASSERT_TRUE(runUntilRefused(rig));
        EXPECT_TRUE(rig.calib->endsWithoutResult());
        EXPECT_EQ(rig.kHistory, c.ks);
        // Put back at once, with requests, as the user's stop does.
        EXPECT_EQ(rig.calib->currentState(), icsBackToPetrol);
        expectRigSettingsBack(rig, c.k0);
        const std::vector<std::string> after = rig.writesSince(before);
        for (const char* path : {"calib.autoCalib.k", "calib.autoCalib.tau", "config.injector.injCharacteristic",
                                 "config.injector.type", "config.engine.nozzleDiameter"}) {
            EXPECT_TRUE(refusalWrote(after, path)) << path;
        }
        EXPECT_EQ(rig.view.info, refusedText);
        EXPECT_EQ(rig.view.kText, rig.view.numberText(c.k0 * 0.001, "0.00"));

        // Back on petrol the run ends, the reason still on show.
        ASSERT_TRUE(rig.runToEnd());
        EXPECT_EQ(rig.fuel(), 3u);
        expectRigSettingsBack(rig, c.k0);
        EXPECT_EQ(rig.view.info, refusedText);
        EXPECT_EQ(rig.view.status, "Press Start to begin.");
        EXPECT_EQ(rig.view.startCaption, "F7 Start");
        EXPECT_FALSE(rig.view.fuelTimer);
        EXPECT_EQ(rig.maskWrites.back(), (std::pair<unsigned, unsigned>{255, 0}));
        EXPECT_EQ(rig.countWrites("config.engine.pgNom"), 0);
        EXPECT_EQ(rig.countWrites("calib.changeOver.pressOffTab"), 0);
        EXPECT_EQ(rig.railRefreshes, 1);
    }
}

// A refusal after fine steps: the car's need moves out of reach mid-search.
TEST(BehemothIdleRefusal, ARefusalAfterFineStepsPutsBackTheStartingMultiplier) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2 && c.currentState() == icsGasPhase; }));
    ASSERT_EQ(c.searchPairs().size(), 1u);
    ASSERT_EQ(rig.k(), 1100u);
    rig.kTrue = 4.0;
    ASSERT_TRUE(runUntilRefused(rig));
    expectRigSettingsBack(rig, 1000);
    EXPECT_EQ(rig.view.info, refusedText);
    ASSERT_TRUE(rig.runToEnd());
    expectRigSettingsBack(rig, 1000);
    EXPECT_EQ(rig.view.info, refusedText);
}

// The user's stop on the way back to petrol: nothing is put back twice, the
// reason stays, and the controller is sent to petrol.
TEST(BehemothIdleRefusal, StoppedOnTheWayBackToPetrolTheRunKeepsItsReason) {
    sBehemothRig rig;
    rig.kTrue = 3.0;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(runUntilRefused(rig));
    ASSERT_EQ(rig.fuel(), 2u);
    rig.tick();   // the daemon's pass over the restore
    const std::size_t before = rig.writes.size();
    c.stop();
    rig.tick();
    EXPECT_TRUE(c.isDone());
    const std::vector<std::string> after = rig.writesSince(before);
    EXPECT_FALSE(refusalWrote(after, "calib.autoCalib.k"));
    EXPECT_FALSE(refusalWrote(after, "config.injector.injCharacteristic"));
    EXPECT_TRUE(refusalWrote(after, "controller.control"));
    expectRigSettingsBack(rig, 1000);
    EXPECT_EQ(rig.view.info, refusedText);
    EXPECT_EQ(rig.view.startCaption, "F7 Start");
}

// A search that takes its steps ends with no reason held.
TEST(BehemothIdleRefusal, AConvergingRunHoldsNoReason) {
    sBehemothRig rig;
    rig.kTrue = 1.5;
    rig.started();
    ASSERT_TRUE(rig.runUntilState(icsAwaitIdle));
    rig.calib->stop();
    EXPECT_EQ(rig.view.info, "Press Start to begin.");
}
