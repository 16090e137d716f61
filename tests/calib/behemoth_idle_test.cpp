// The current-generation idle calibration, headless: start and ends, masks,
// k, sampling readiness, and whole runs against the plant of behemoth_rig.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "behemoth_rig.h"

namespace {

std::vector<unsigned> cellsOf(cDevTarvos& tree) {
    const unsigned char* c = tree.calib.changeOver.pressOffTab.value();
    return {c, c + 15};
}

bool contains(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

}  // namespace

// ---------------------------------------------------------------- object

TEST(BehemothIdle, StartsOnPetrolWithTheRailRefreshedAndTheWindowFixed) {
    sBehemothRig rig;
    *rig.tree.display.rpm.value() = 1000;
    cBehemothIdleCalib& c = rig.make();
    EXPECT_TRUE(c.isDone());
    EXPECT_EQ(c.multiplierFactor(), 1.0f);
    c.start();
    EXPECT_FALSE(c.isDone());
    EXPECT_EQ(c.currentState(), icsToPetrol);
    EXPECT_EQ(c.wanted(), idleFuelPetrol);
    EXPECT_EQ(c.averagingWindowMs(), 4416u);
    EXPECT_EQ(rig.railRefreshes, 1);
    EXPECT_EQ(rig.view.startCaption, "F7 Stop");
    EXPECT_EQ(rig.view.startBrush, idle_colour::yellow);
    EXPECT_EQ(rig.view.info, "Do not move the throttle pedal");
    EXPECT_EQ(rig.view.status, "Waiting for a point...");
    EXPECT_TRUE(rig.view.fuelTimer);
    EXPECT_EQ(rig.view.page, eIdlePage::BehemothTS);
    EXPECT_EQ(rig.view.kText, "1.00");
    EXPECT_EQ(rig.view.petK, "1.00");
    EXPECT_TRUE(rig.view.petKVisible);
    for (const auto& bar : rig.view.bars) {
        EXPECT_EQ(bar.height, 0);
        EXPECT_EQ(bar.top, 74 + 273);
    }
    EXPECT_EQ(c.multiplierFactor(), 1.0f);
}

TEST(BehemothIdle, SetKTruncatesWithinItsOpenBounds) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    const struct {
        float k;
        unsigned raw;
        const char* shown;
    } cases[] = {{1.2349f, 1234, "1.23"}, {1.999f, 1998, "2.00"}, {2.0f, 1998, "2.00"}, {0.1f, 1998, "2.00"},
                 {0.5f, 500, "0.50"},     {1.05f, 1049, "1.05"}};
    for (const auto& x : cases) {
        c.setK(x.k);
        EXPECT_EQ(rig.k(), x.raw) << x.k;
        EXPECT_EQ(rig.view.kText, x.shown) << x.k;
    }
    // No request of its own: the daemon finds the change.
    rig.tick();
    EXPECT_EQ(rig.countWrites("calib.autoCalib.k"), 0);
}

TEST(BehemothIdle, OnlyTheDisplayBranchTicks) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    const int clears = rig.view.debugClears;
    c.onTreeChange(nullptr);
    c.onTreeChange(&rig.tree.calib.autoCalib);
    EXPECT_EQ(rig.view.debugClears, clears);
    EXPECT_EQ(c.currentState(), icsToPetrol);
    c.onTreeChange(&rig.tree.display);
    EXPECT_EQ(rig.view.debugClears, clears + 1);
    EXPECT_EQ(c.currentState(), icsPetrolPhase);
}

TEST(BehemothIdle, SamplesReadyAfterTwentyRunningSamples) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    cDevTarvos snap;
    snap.assign(rig.tree);
    for (int i = 0; i < 19; ++i) c.takeSnapshot(snap);
    EXPECT_FALSE(c.samplesReady());
    c.takeSnapshot(snap);
    EXPECT_TRUE(c.samplesReady());
    *snap.display.rpm.value() = 0;
    c.takeSnapshot(snap);
    EXPECT_FALSE(c.samplesReady());
    *snap.display.rpm.value() = 800;
    for (int i = 0; i < 19; ++i) c.takeSnapshot(snap);
    EXPECT_FALSE(c.samplesReady());   // the zero is the 20th newest
    c.takeSnapshot(snap);
    EXPECT_TRUE(c.samplesReady());    // and now the 21st
}

// The mask table: which masks a run writes for each fuel.
TEST(BehemothIdle, MasksByControllerAndCylinders) {
    const struct {
        unsigned firmware, hardware, cylinders;
        bool masks;
    } cases[] = {
        {1100000, 2, 4, false}, {1100000, 3, 4, true}, {1100000, 2, 5, true},
        {1100000, 3, 1, false}, {1100000, 3, 10, false}, {1100000, 3, 2, true}, {1100000, 3, 8, true},
    };
    for (const auto& x : cases) {
        sBehemothRig rig;
        setFirmware(rig.tree, x.firmware);
        *rig.tree.controller.hardwareVer.value() = static_cast<unsigned char>(x.hardware);
        *rig.tree.config.engine.cylCount.value() = static_cast<unsigned char>(x.cylinders);
        rig.started();
        ASSERT_TRUE(rig.runUntilState(icsGasPhase)) << x.cylinders;
        rig.tick();
        EXPECT_EQ(rig.calib->masksUsed(), x.masks) << x.hardware << "/" << x.cylinders;
        if (x.masks) {
            ASSERT_FALSE(rig.maskWrites.empty());
            EXPECT_EQ(rig.maskWrites.front(), (std::pair<unsigned, unsigned>{255, 0}));
            EXPECT_EQ(rig.maskWrites.back(), (std::pair<unsigned, unsigned>{0, 255}));
        } else {
            // Neither fuel: with petrol masks on gas the gas phases would measure petrol.
            EXPECT_TRUE(rig.maskWrites.empty()) << x.hardware << "/" << x.cylinders;
        }
    }
}

TEST(BehemothIdle, MasksAreWrittenOnEveryStepOnTheWantedFuel) {
    sBehemothRig rig;
    rig.started();
    ASSERT_TRUE(rig.runUntilState(icsGasPhase));
    const std::size_t before = rig.maskWrites.size();
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.maskWrites.size(), before + 5);
}

// ---------------------------------------------------------------- whole runs

// T1: converges in five gas phases, asks for idle conditions, and with OK
// measures idle and writes bMax, the pressure-off table and pgNom (T6).
TEST(BehemothIdleRun, ConvergesThenMeasuresIdleAndWritesBack) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.runUntilState(icsGasPhase));
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2; }));
    EXPECT_EQ(rig.k(), 1100u);   // after the first gas phase
    EXPECT_EQ(rig.view.labels[1].text, "10%");
    EXPECT_TRUE(rig.view.labels[1].visible);
    EXPECT_EQ(rig.view.bars[1].brush, idle_colour::lime);
    EXPECT_EQ(rig.view.bars[0].brush, idle_colour::red);
    EXPECT_EQ(rig.view.labels[0].text, "3.00");
    // Centred on the background's middle: 74 + 136.5 - 16.
    EXPECT_EQ(rig.view.labels[0].top, 194);

    ASSERT_TRUE(rig.runUntilState(icsAwaitIdle));
    EXPECT_EQ(c.searchPairs().size(), 5u);   // five gas phases
    EXPECT_EQ(rig.k(), 1100u);
    EXPECT_EQ(rig.writes.back().path, "calib.autoCalib.k");   // the final k carries a request
    EXPECT_EQ(rig.view.info, "Calibration accomplished");
    EXPECT_EQ(rig.view.phasePage, eIdlePhasePage::BehemothPostcalibTS);
    EXPECT_TRUE(rig.view.okVisible);
    EXPECT_EQ(rig.view.idleInfo, "Turn the car on the idle condition\nand turn off any internal loads like lights or A.C.");

    // No OK: it waits.
    for (int i = 0; i < 300; ++i) rig.tick();
    EXPECT_EQ(c.currentState(), icsAwaitIdle);
    c.confirm();
    EXPECT_FALSE(rig.view.okVisible);
    rig.tick();
    EXPECT_EQ(c.currentState(), icsToGasIdle);
    EXPECT_EQ(rig.view.idleInfo, "Please wait...");
    EXPECT_TRUE(rig.view.idleProgressVisible);
    const std::size_t before = rig.writes.size();
    ASSERT_TRUE(rig.runUntilState(icsBackToPetrol));
    EXPECT_EQ(*rig.tree.calib.autoCalib.bMax.value(), 13475);
    EXPECT_EQ(cellsOf(rig.tree), (std::vector<unsigned>{0, 0, 0, 11, 19, 26, 34, 41, 49, 56, 63, 71, 78, 86, 93}));
    EXPECT_EQ(*rig.tree.config.engine.pgNom.value(), 156);
    const auto after = rig.writesSince(before);
    EXPECT_TRUE(contains(after, "calib.changeOver.pressOffTab"));
    EXPECT_TRUE(contains(after, "config.engine.pgNom"));
    EXPECT_FALSE(contains(after, "calib.autoCalib.bMax"));   // stored without a request
    EXPECT_EQ(rig.railRefreshes, 2);
    EXPECT_EQ(rig.view.phasePage, eIdlePhasePage::BehemothCalibTS);

    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.fuel(), 3u);
    EXPECT_EQ(rig.view.startCaption, "F7 Start");
    EXPECT_FALSE(rig.view.fuelTimer);
    EXPECT_EQ(rig.maskWrites.back(), (std::pair<unsigned, unsigned>{255, 0}));
    // Nothing put back: the run's results stay.
    EXPECT_EQ(rig.k(), 1100u);
    EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), 0);
}

// T1b: a multiplier just below a thousandth oscillates by one.
TEST(BehemothIdleRun, FineStepsOscillateByOneThousandth) {
    sBehemothRig rig;
    rig.kTrue = 1.05;
    rig.started();
    ASSERT_TRUE(rig.runUntilState(icsAwaitIdle));
    EXPECT_EQ(rig.calib->searchPairs().size(), 4u);
    EXPECT_EQ(rig.kHistory, (std::vector<unsigned>{1000, 1049, 1050, 1049, 1050}));
    EXPECT_EQ(rig.k(), 1050u);
}

// T2: coarse steps, each followed by a new petrol reference.
TEST(BehemothIdleRun, CoarseStepsRestartFromPetrol) {
    const struct {
        double kTrue;
        std::vector<unsigned> ks;
        int finePhases;
        int petrolReferences;
    } cases[] = {{1.5, {1000, 1200, 1440, 1500}, 4, 3}, {0.7, {1000, 800, 699}, 5, 2}};
    for (const auto& x : cases) {
        sBehemothRig rig;
        rig.kTrue = x.kTrue;
        rig.started();
        int petrolPhases = 0;
        IdleCalibState last = icsToPetrol;
        ASSERT_TRUE(rig.tickUntil([&] {
            const IdleCalibState s = rig.calib->currentState();
            if (s == icsPetrolPhase && last != icsPetrolPhase) ++petrolPhases;
            last = s;
            return s == icsAwaitIdle;
        })) << x.kTrue;
        EXPECT_EQ(rig.kHistory, x.ks) << x.kTrue;
        EXPECT_EQ(rig.calib->searchPairs().size(), static_cast<std::size_t>(x.finePhases)) << x.kTrue;
        EXPECT_EQ(petrolPhases, x.petrolReferences) << x.kTrue;
    }
}

// T3: a coarse step out of range ends the search instead of looping.
TEST(BehemothIdleRun, ARefusedCoarseStepEndsTheSearch) {
    sBehemothRig rig;
    *rig.tree.calib.autoCalib.k.value() = 1800;
    rig.kTrue = 2.5;
    rig.started();
    ASSERT_TRUE(rig.runUntilState(icsBackToPetrol));
    EXPECT_EQ(rig.view.info, "The correction value is out of range");
    EXPECT_EQ(rig.k(), 1800u);
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.fuel(), 3u);
    EXPECT_EQ(rig.k(), 1800u);
    EXPECT_EQ(rig.countWrites("config.engine.pgNom"), 0);
    EXPECT_EQ(rig.countWrites("calib.changeOver.pressOffTab"), 0);
    EXPECT_EQ(*rig.tree.calib.autoCalib.bMax.value(), 0);
    EXPECT_EQ(rig.maskWrites.back(), (std::pair<unsigned, unsigned>{255, 0}));
}

// T4: leaving gas during a gas phase restarts the search from petrol.
TEST(BehemothIdleRun, LosingGasRestartsTheSearch) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2 && c.currentState() == icsGasPhase; }));
    for (int i = 0; i < 20; ++i) rig.tick();
    ASSERT_FALSE(c.searchPairs().empty());
    rig.stream = [&](int) {
        *rig.tree.display.currFuel.value() = 3;
        rig.stream = [&](int) {
            *rig.tree.display.currFuel.value() = 2;
            rig.stream = nullptr;
        };
    };
    rig.tick();
    EXPECT_EQ(c.currentState(), icsToPetrol);
    EXPECT_TRUE(c.searchPairs().empty());
    EXPECT_EQ(c.currentPhase(), 0);
    for (const auto& bar : rig.view.bars) EXPECT_EQ(bar.height, 0);
    for (const auto& label : rig.view.labels) EXPECT_FALSE(label.visible);
    EXPECT_EQ(rig.view.phasePage, eIdlePhasePage::BehemothCalibTS);
}

// T4: a stalled sample restarts the petrol phase until it has left the 20 newest.
TEST(BehemothIdleRun, AZeroSpeedRestartsThePetrolPhaseUntilItHasLeft) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.runUntilState(icsPetrolPhase));
    for (int i = 0; i < 100; ++i) rig.tick();
    const int zeroAt = rig.ticks;
    rig.stream = [&](int t) {
        if (t == zeroAt) *rig.tree.display.rpm.value() = 0;
    };
    int endedAt = -1;
    ASSERT_TRUE(rig.tickUntil([&] {
        if (c.currentState() == icsToGas && endedAt < 0) endedAt = rig.ticks - 1;
        return endedAt >= 0;
    }));
    // Restarted on the last step that saw the zero (zeroAt + 19); ends 25 s later.
    EXPECT_EQ(endedAt, zeroAt + 19 + 250);
}

TEST(BehemothIdleRun, NewestSampleAtOneMillisecondIsValid) {
    for (const unsigned us : {999u, 1000u}) {
        sBehemothRig rig;
        rig.p0 = us;
        cBehemothIdleCalib& c = rig.started();
        ASSERT_TRUE(rig.runUntilState(icsPetrolPhase));
        for (int i = 0; i < 40; ++i) rig.tick();
        EXPECT_EQ(rig.view.bars[0].height > 0, us == 1000u) << us;
        if (us == 1000u) {
            // A mean of exactly 1.0 ms is not: the gas phase restarts from petrol.
            ASSERT_TRUE(rig.runUntilState(icsGasPhase));
            ASSERT_TRUE(rig.tickUntil([&] { return c.currentState() != icsGasPhase; }));
            EXPECT_EQ(c.currentState(), icsToPetrol);
            EXPECT_EQ(rig.k(), 1000u);
        }
    }
}

// T5: with an emulated gas pressure there is no idle measurement.
TEST(BehemothIdleRun, EmulatedGasPressureSkipsTheIdleMeasurement) {
    sBehemothRig rig;
    *rig.tree.config.engine.sensorEmulation.value() = 8;
    rig.started();
    ASSERT_TRUE(rig.runUntilState(icsBackToPetrol));
    EXPECT_FALSE(rig.view.okVisible);
    EXPECT_EQ(rig.view.phasePage, eIdlePhasePage::BehemothCalibTS);
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.k(), 1100u);
    EXPECT_EQ(rig.countWrites("config.engine.pgNom"), 0);
    EXPECT_EQ(rig.railRefreshes, 1);
}

// T6: OK before the prompt is forgotten; gas lost late in the idle
// measurement restarts its 15 s.
TEST(BehemothIdleRun, IdleMeasurementWaitsForItsOwnOkAndRestartsWithoutGas) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    c.confirm();   // early
    ASSERT_TRUE(rig.runUntilState(icsAwaitIdle));
    for (int i = 0; i < 20; ++i) rig.tick();
    EXPECT_EQ(c.currentState(), icsAwaitIdle);
    c.confirm();
    ASSERT_TRUE(rig.runUntilState(icsIdlePhase));
    rig.tick();   // starts the 15 s
    const int started = rig.ticks;
    // Gas lost at 14.9 s for one report.
    while (rig.ticks < started + 149) rig.tick();
    ASSERT_EQ(c.currentState(), icsIdlePhase);
    rig.stream = [&](int) {
        *rig.tree.display.currFuel.value() = 3;
        rig.stream = [&](int) {
            *rig.tree.display.currFuel.value() = 2;
            rig.stream = nullptr;
        };
    };
    rig.tick();
    EXPECT_EQ(c.currentState(), icsToGasIdle);
    const int lost = rig.ticks;
    ASSERT_TRUE(rig.runUntilState(icsBackToPetrol));
    EXPECT_GE(rig.ticks - lost, 150);
    EXPECT_EQ(*rig.tree.calib.autoCalib.bMax.value(), 13475);
}

// T7: at two reports a second a mean uses only samples of its own phase.
TEST(BehemothIdleRun, SlowReportsAverageOnlyTheirOwnPhase) {
    sBehemothRig rig;
    rig.stepMs = 500;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2; }));
    // 3.3 ms on gas against 3.0 on petrol: exactly 10 %, no petrol sample mixed in.
    EXPECT_EQ(rig.view.labels[1].text, "10%");
    EXPECT_EQ(rig.k(), 1100u);
    ASSERT_TRUE(rig.runUntilState(icsAwaitIdle));
    EXPECT_EQ(rig.k(), 1100u);
}

// T10: the user's stop puts back what the run changed; a reset writes nothing.
TEST(BehemothIdleRun, UserStopRestoresTheSettingsAndPetrolMasks) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2; }));
    ASSERT_EQ(rig.k(), 1100u);
    ASSERT_EQ(rig.fuel(), 2u);
    const std::size_t before = rig.writes.size();
    c.stop();
    rig.tick();
    EXPECT_TRUE(c.isDone());
    EXPECT_EQ(rig.k(), 1000u);
    EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), 55);
    EXPECT_EQ(rig.tree.config.injector.injCharacteristic.value()[40], 940);
    EXPECT_EQ(*rig.tree.config.injector.type.value(), 4);
    EXPECT_EQ(*rig.tree.config.engine.nozzleDiameter.value(), 120);
    EXPECT_EQ(*rig.tree.config.injector.enableMaskOnPet.value(), 0xFF);
    EXPECT_EQ(*rig.tree.config.injector.enableMaskOnGas.value(), 0x00);
    const auto after = rig.writesSince(before);
    for (const char* path : {"calib.autoCalib.k", "calib.autoCalib.tau", "config.injector.injCharacteristic",
                             "config.injector.type", "config.engine.nozzleDiameter", "config.injector.enableMaskOnPet",
                             "config.injector.enableMaskOnGas", "controller.control"}) {
        EXPECT_TRUE(contains(after, path)) << path;
    }
    EXPECT_EQ(rig.view.startCaption, "F7 Start");
    EXPECT_EQ(rig.view.info, "Press Start to begin.");
    EXPECT_FALSE(rig.view.fuelTimer);
}

TEST(BehemothIdleRun, StopOnPetrolSendsNoFuelSwitch) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.runUntilState(icsPetrolPhase));
    rig.tick();
    const std::size_t before = rig.writes.size();
    c.stop();
    rig.tick();
    EXPECT_FALSE(contains(rig.writesSince(before), "controller.control"));
}

// The line went while the run's last requests waited for the daemon: none
// of them may reach the controller that answers next.
TEST(BehemothIdleRun, AbandonWithdrawsTheRunsUnsentWrites) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2 && c.isFuelReached(); }));
    // The run's next step asks for its writes; the daemon has not passed yet.
    rig.calib->onTreeChange(&rig.tree.display);
    auto& t = rig.tree;
    t.calib.autoCalib.k.setWriteRequest(1);
    t.controller.control.setWriteRequest(1);
    c.abandon();
    for (cElement* node : std::initializer_list<cElement*>{
             &t.controller.control, &t.config.injector.enableMaskOnPet, &t.config.injector.enableMaskOnGas,
             &t.calib.autoCalib.k, &t.calib.autoCalib.tau, &t.config.injector.injCharacteristic}) {
        EXPECT_EQ(node->getWriteRequest(), 0) << node->getPath();
    }
}

TEST(BehemothIdleRun, AbandonWritesNothing) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return c.currentPhase() == 2; }));
    const std::size_t before = rig.writes.size();
    const unsigned k = rig.k();
    c.abandon();
    EXPECT_TRUE(c.isDone());
    rig.tick();
    EXPECT_TRUE(rig.writesSince(before).empty());
    EXPECT_EQ(rig.k(), k);
    EXPECT_EQ(rig.view.startCaption, "F7 Start");
    EXPECT_FALSE(rig.view.fuelTimer);
}

// An end during the idle measurement (the line lost, the user's stop) leaves
// no "Please wait..." over a part-filled bar: the run's own page is back.
TEST(BehemothIdleRun, AnEndDuringTheIdleMeasurementShowsTheRunsPageAgain) {
    for (const bool lineLost : {true, false}) {
        SCOPED_TRACE(lineLost);
        sBehemothRig rig;
        cBehemothIdleCalib& c = rig.started();
        c.confirm();
        ASSERT_TRUE(rig.runUntilState(icsAwaitIdle));
        c.confirm();
        ASSERT_TRUE(rig.runUntilState(icsIdlePhase));
        const int started = rig.ticks;
        while (rig.ticks < started + 60) rig.tick();
        ASSERT_EQ(c.currentState(), icsIdlePhase);
        ASSERT_EQ(rig.view.phasePage, eIdlePhasePage::BehemothPostcalibTS);
        ASSERT_GT(rig.view.idleProgress, 0);
        if (lineLost) {
            c.abandon();
        } else {
            c.stop();
        }
        EXPECT_EQ(rig.view.phasePage, eIdlePhasePage::BehemothCalibTS);
        EXPECT_EQ(rig.view.idleProgress, 0);
        EXPECT_FALSE(rig.view.okVisible);
    }
}
