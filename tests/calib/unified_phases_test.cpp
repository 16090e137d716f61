// The unified calibration's phases driven by synthetic live streams: the
// idle part alone, the trim correction, a lost gas state, the whole drive
// part, and ticks that arrive while the hand-over question is open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "unified_rig.h"

namespace {

class UnifiedPhases : public ::testing::Test {
protected:
    // Runs the stream, noting each tick's phase (before the step), whether
    // the previous step wrote both masks, and which calibration nodes it wrote.
    void SetUp() override {
        rig.stream = [this](long tick) {
            cDevTarvos& t = rig.tree;
            if (rig.calib) {
                phases.push_back(rig.calib->phase);
                masksWritten.push_back(t.config.injector.enableMaskOnPet.getWriteRequest() == 1 &&
                                       t.config.injector.enableMaskOnGas.getWriteRequest() == 1);
                kWrites += t.calib.autoCalib.k.getWriteRequest() == 1;
                bMaxWrites += t.calib.autoCalib.bMax.getWriteRequest() == 1;
                tableWrites += t.calib.changeOver.pressOffTab.getWriteRequest() == 1;
            }
            settle(t);
            if (engine) engine(tick);
        };
    }

    // The distinct phases in the order they came.
    std::vector<int> phaseTrail() const {
        std::vector<int> trail;
        for (int p : phases) {
            if (trail.empty() || trail.back() != p) trail.push_back(p);
        }
        return trail;
    }

    sUnifiedRig rig;
    cDevTarvos& tree = rig.tree;
    std::function<void(long)> engine = [this](long tick) { idleStreamTick(rig, tick); };
    std::vector<int> phases;
    std::vector<bool> masksWritten;
    int kWrites = 0, bMaxWrites = 0, tableWrites = 0;
};

}  // namespace

TEST_F(UnifiedPhases, TheIdlePartAloneEndsAfterTheQuestionWhateverTheAnswer) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        phases.clear();
        masksWritten.clear();
        kWrites = bMaxWrites = tableWrites = 0;
        rig.view.handOverTexts.clear();
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.calib.autoCalib.bMax.value() = 0;
        auto& calib = rig.started();
        bool doneWhileAsked = true;
        rig.view.handOverAnswer = [&](const std::string&) {
            doneWhileAsked = calib.isDone();
            return yes;
        };
        for (int i = 0; i < 10; ++i) {
            rig.tick();
            EXPECT_EQ(rig.view.labels[eDriveLabel::RpmStatusLL], "") << i;   // ten samples show nothing
        }
        rig.tick();
        EXPECT_EQ(rig.view.labels[eDriveLabel::RpmStatusLL], "OK");
        ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }));
        rig.tick();   // the step that noted the last writes

        EXPECT_EQ(phaseTrail(), (std::vector<int>{1, 2, 3, 4, 5, 0}));
        ASSERT_EQ(rig.view.handOverTexts.size(), 1u);
        EXPECT_EQ(rig.view.handOverTexts[0],
                  "Mult: 1,10\nCalibration on idle finished.\nDo you want to continue calibration on drive?");
        EXPECT_FALSE(doneWhileAsked);
        EXPECT_FLOAT_EQ(calib.pressure, 1.0f);
        EXPECT_NEAR(*tree.calib.autoCalib.bMax.value(), 16035, 1);
        EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
        const unsigned char* table = tree.calib.changeOver.pressOffTab.value();
        EXPECT_EQ(std::vector<int>(table, table + 15),
                  (std::vector<int>{10, 10, 10, 13, 16, 19, 22, 26, 29, 32, 35, 38, 40, 40, 40}));
        EXPECT_EQ(kWrites, 1);
        EXPECT_EQ(bMaxWrites, 1);
        EXPECT_EQ(tableWrites, 1);
        // Every step of a running phase wrote both masks; the end put back the gas state's own.
        for (std::size_t i = 1; i < phases.size(); ++i) {
            if (phases[i - 1] != 0) {
                EXPECT_TRUE(masksWritten[i]) << i;
            }
        }
        EXPECT_EQ(*tree.config.injector.enableMaskOnPet.value(), 0);
        EXPECT_EQ(*tree.config.injector.enableMaskOnGas.value(), 255);
        EXPECT_EQ(rig.view.labels[eDriveLabel::CommandLL], "Calibration accomplished successfully!");
        EXPECT_EQ(rig.view.count("reset view"), 1);
        EXPECT_EQ(phaseCounter, 10);
        EXPECT_EQ(calib.idlePetPoints.size(), 5u);
        EXPECT_EQ(calib.idleGasPoints.size(), 5u);
        rig.view.events.clear();
    }
}

TEST_F(UnifiedPhases, ACNGControllerEndsWithoutAQuestion) {
    *tree.config.injector.fuelType.value() = 1;
    auto& calib = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }));
    EXPECT_TRUE(rig.view.handOverTexts.empty());
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
}

TEST_F(UnifiedPhases, TicksDuringTheQuestionOnlyRecordTheirSamples) {
    auto& calib = rig.started();
    std::size_t gasPoints = 0;
    int counterBefore = 0;
    rig.view.handOverAnswer = [&](const std::string&) {
        gasPoints = calib.idleGasPoints.size();
        counterBefore = phaseCounter;
        const int pushed = calib.ring.count();
        for (int i = 0; i < 30; ++i) {
            rig.tick();
            EXPECT_EQ(calib.phase, 5);
            EXPECT_FALSE(calib.isDone());
        }
        EXPECT_EQ(calib.ring.count(), pushed + 30);
        return false;
    };
    ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }));
    EXPECT_EQ(rig.view.handOverTexts.size(), 1u);
    EXPECT_EQ(calib.idleGasPoints.size(), gasPoints);
    EXPECT_EQ(phaseCounter, counterBefore);
    EXPECT_EQ(calib.phase, 0);
}

TEST_F(UnifiedPhases, AStrongTrimOnGasCorrectsKAndStartsTheIdlePartAgain) {
    auto& calib = rig.started();
    rig.ecu.setHasShortTrim(true);
    int trimTicks = 0;
    engine = [&](long tick) {
        idleStreamTick(rig, tick);
        const bool trimming = calib.phase == 5 && trimTicks < 50;
        trimTicks += trimming;
        rig.ecu.setShortTrim(trimming ? -25.0f : 0.0f);
    };
    ASSERT_TRUE(rig.tickUntil([&] { return trimTicks == 50 && calib.phase != 5; }));
    EXPECT_EQ(calib.phase, 1);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 750);
    EXPECT_EQ(calib.idleGasPoints.size(), 0u);   // the trims kept the samples off their points
    // The next pass settles for 5000 ms.
    EXPECT_EQ(calib.phaseDuration, 5000);
    rig.tick();
    EXPECT_EQ(calib.phase, 2);
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 3; }));
    const long entered = rig.ticks;
    ASSERT_TRUE(rig.tickUntil([&] { return !calib.idlePetPoints.empty(); }));
    EXPECT_GE(rig.ticks - entered, 50 - 41);   // the settle time counts from phase 1
    ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }));
    EXPECT_NEAR(*tree.calib.autoCalib.k.value(), 825, 1);   // 0.75 x 2.75 / 2.5
}

// The trims pinned from the gas idle phase's first sample: 49 of them, then
// the run held (longer than the phase's settling) and let go on. The
// correction counts only samples from after the let-go: the first one there
// does not move k, the 50th does.
TEST_F(UnifiedPhases, TheTrimCorrectionCountsOnlySamplesFromAfterAHold) {
    auto& calib = rig.started();
    rig.ecu.setHasShortTrim(true);
    int pinnedSamples = 0;
    engine = [&](long tick) {
        idleStreamTick(rig, tick);
        const bool gasIdle = calib.phase == 5;
        rig.ecu.setShortTrim(gasIdle ? -25.0f : 0.0f);
        pinnedSamples += gasIdle && !rig.held;
    };
    ASSERT_TRUE(rig.tickUntil([&] { return pinnedSamples == 49; }));
    ASSERT_EQ(calib.phase, 5);
    rig.held = true;
    for (int i = 0; i < 100; ++i) rig.tick();
    rig.held = false;
    calib.goOnAfterHold();
    for (int after = 1; after < 50; ++after) {
        rig.tick();
        ASSERT_EQ(calib.phase, 5) << after << " samples after the hold";
        ASSERT_EQ(*tree.calib.autoCalib.k.value(), 1000) << after << " samples after the hold";
    }
    rig.tick();
    EXPECT_EQ(calib.phase, 1);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 750);
}

TEST_F(UnifiedPhases, LosingTheGasStateInTheIdlePointsStartsThemAgain) {
    auto& calib = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return calib.idlePetPoints.size() == 2; }));
    EXPECT_EQ(calib.phase, 3);
    *tree.display.currFuel.value() = 3;
    rig.tick();
    EXPECT_EQ(calib.phase, 1);
    EXPECT_EQ(calib.idlePetPoints.size(), 2u);   // kept until phase 1 goes on
    rig.tick();
    EXPECT_EQ(calib.phase, 1);                   // waits for the gas state
    *tree.display.currFuel.value() = 2;
    rig.tick();
    EXPECT_EQ(calib.phase, 2);
    EXPECT_TRUE(calib.idlePetPoints.empty());
    ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }));
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
}

namespace {

double loadLaw(double bar) { return (std::pow(bar > 0 ? bar : 0, 1.6) * 0.7 + 0.04) * 100; }

}  // namespace

// A car with a gas pressure sensor: the petrol points above four times the
// idle petrol time, the gas check, then gas points whose gas time follows
// k x (1 + kB x) with the true kB 0.02.
class UnifiedDrive : public UnifiedPhases {
protected:
    double trueKB = 0.02;

    void SetUp() override {
        UnifiedPhases::SetUp();
        setFirmware(tree, 1200000);
        *tree.display.gasPress.value() = 60;   // 1.6 bar absolute: the idle pressure is 1.275
        rig.offset = 0.4f;
        rig.view.handOverAnswer = [](const std::string&) { return true; };
        engine = [this](long tick) { driveTick(tick); };
    }

    void driveTick(long tick) {
        cUnifiedDriveCalib& calib = *rig.calib;
        const bool odd = tick % 2 != 0;
        const int phase = calib.phase;
        if (phase <= 5) {
            idleStreamTick(rig, tick);
            *tree.display.gasPress.value() = 60;
            return;
        }
        *tree.display.rpm.value() = odd ? 3020 : 2980;
        if (phase <= 9 || calib.goodPetPoints.empty()) {
            *tree.display.petInjTime.value() = odd ? 12120 : 11880;
            return;
        }
        // Gas points at petrol times of 5.5 to 12 ms, each held for 40 ticks,
        // with the gas pressure that puts them on the idle gas point's line.
        static const double times[] = {6, 7, 8, 9, 10, 11, 12, 5.5};
        const double petMs = times[(tick / 40) % 8];
        *tree.display.petInjTime.value() = static_cast<unsigned short>(std::lround(petMs * (odd ? 1010 : 990)));
        const auto& G = calib.idleGasRef;
        const double load = petMs * G.load / G.petTime;
        const double x = std::pow((load / 100 - 0.04) / 0.7, 1 / 1.6);
        const long raw = std::lround((calib.pressure + x - 1.0) * 100);
        *tree.display.gasPress.value() = static_cast<unsigned char>(raw);
        const double absolute = raw * 0.01 + 1.0;
        const double sampleLoad = loadLaw(static_cast<float>(static_cast<float>(absolute) - calib.pressure));
        // The petrol time the petrol points give at that load.
        const auto& P = calib.idlePetRef;
        const auto& pend = calib.goodPetPoints[0];
        const double g = (pend.petTime - P.petTime) / static_cast<double>(pend.load - P.load);
        const double xPet = (sampleLoad - P.load) * g + P.petTime;
        const double density = std::sqrt(60.0 - 21 + 273) / std::sqrt(333.0) * 2.0 / absolute;
        const double k = *tree.calib.autoCalib.k.value() * 0.001;
        const double gasMs = rig.offset + density * k * xPet * (1 + trueKB * xPet);
        *tree.display.gasInjTime.value() = static_cast<unsigned short>(std::lround(gasMs * 1000));
    }
};

TEST_F(UnifiedDrive, TheWholeRunFitsKBAndEndsWithTheFinalMultiplier) {
    auto& calib = rig.started();
    EXPECT_FALSE(calib.idleOnly);
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 6; }));
    EXPECT_FLOAT_EQ(calib.pressure, 1.275f);
    EXPECT_EQ(rig.view.labels[eDriveLabel::LabelStatus], "START CALIBRATION DRIVE");
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 8; }));
    EXPECT_NEAR(calib.pendingPoint.petTime, 12.0f, 1e-3);
    EXPECT_EQ(rig.view.labels[eDriveLabel::LabelStatus], "Drive");
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 10; }));
    ASSERT_EQ(calib.goodPetPoints.size(), 1u);
    EXPECT_FLOAT_EQ(calib.pendingPoint.load, 74.0f);
    EXPECT_FLOAT_EQ(calib.pendingPoint.gasPress, 2.0f);
    EXPECT_NEAR(calib.pendingPoint.petTime, 11.4f, 1e-3);
    EXPECT_EQ(calib.drivePetPoints.size(), 1u);

    ASSERT_TRUE(rig.tickUntil([&] { return calib.fitCount == 1; }, 20000));
    EXPECT_FALSE(calib.isDone());   // a change of 0.02 goes on
    EXPECT_NEAR(*tree.calib.autoCalib.kB.value(), 200, 1);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
    EXPECT_EQ(calib.phase, 10);
    ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }, 20000));
    EXPECT_EQ(calib.fitCount, 2);
    EXPECT_EQ(calib.phase, 0);
    EXPECT_NEAR(*tree.calib.autoCalib.kB.value(), 200, 1);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1073);   // 1.1 / 1.025
    EXPECT_EQ(rig.view.labels[eDriveLabel::CommandLL], "Calibration accomplished successfully!");
    EXPECT_EQ(*tree.config.injector.enableMaskOnPet.value(), 0);
    EXPECT_EQ(*tree.config.injector.enableMaskOnGas.value(), 255);
    EXPECT_EQ(phaseCounter, 0);
    for (int p = 1; p <= 11; ++p) EXPECT_NE(std::find(phases.begin(), phases.end(), p), phases.end()) << p;
}

TEST_F(UnifiedDrive, AFitWithinTheChosenDeltaEndsTheRun) {
    // kB already 0.016 or 0.014 when the first fit comes: a change of 0.004
    // ends the run at MaxDeltaCB index 5, one of 0.006 does not.
    for (const auto& [before, ends] : {std::pair{160, true}, {140, false}}) {
        SCOPED_TRACE(before);
        phases.clear();
        auto& calib = rig.started();
        ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 11; }, 20000));
        *tree.calib.autoCalib.kB.value() = before;
        ASSERT_TRUE(rig.tickUntil([&] { return calib.fitCount == 1; }, 20000));
        EXPECT_EQ(calib.isDone(), ends);
        if (!ends) {
            ASSERT_TRUE(rig.tickUntil([&] { return calib.isDone(); }, 20000));
            EXPECT_EQ(calib.fitCount, 2);
        }
    }
}

TEST_F(UnifiedDrive, ARejectedEstimateEndsTheRunWithTheIdleMultiplier) {
    // The gas times show a kB of 0.1, above what is accepted: the fit steps
    // k by 5 % and reports no change, which ends the run; the final
    // multiplier starts again from the idle one (kB still 0 from the start).
    trueKB = 0.1;
    auto& calib = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return calib.fitCount == 1; }, 20000));
    EXPECT_TRUE(calib.isDone());
    EXPECT_EQ(calib.phase, 0);
    EXPECT_EQ(*tree.calib.autoCalib.kB.value(), 0);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
    EXPECT_EQ(rig.view.labels[eDriveLabel::CommandLL], "Calibration accomplished successfully!");
}

TEST_F(UnifiedDrive, LosingTheGasStateInTheCheckReturnsToThePetrolSetUp) {
    auto& calib = rig.started();
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 9; }, 20000));
    calib.goodPetPoints.push_back(calib.pendingPoint);   // as left by an earlier pass
    *tree.display.currFuel.value() = 3;
    rig.tick();
    EXPECT_EQ(calib.phase, 6);
    *tree.display.currFuel.value() = 2;
    rig.tick();
    EXPECT_EQ(calib.phase, 7);
    EXPECT_TRUE(calib.goodPetPoints.empty());
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 8; }, 20000));
    ASSERT_TRUE(rig.tickUntil([&] { return calib.phase == 10; }, 20000));
    EXPECT_EQ(calib.goodPetPoints.size(), 1u);
}

namespace {

struct sUnifiedHold {
    const char* name;
    int phase;       // held once the run has been this many ticks in this phase
    int ticksIn;
    int heldTicks;
};

struct sUnifiedResult {
    unsigned k = 0;
    int kB = 0;
    float idleK = 0;
    int fits = 0;
    bool operator==(const sUnifiedResult&) const = default;
};

void PrintTo(const sUnifiedResult& r, std::ostream* out) {
    *out << "{k " << r.k << ", kB " << r.kB << ", idle k " << r.idleK << ", fits " << r.fits << "}";
}

}  // namespace

// The run held (its window holds it while the program's quit question is
// open) in its idle part and in its drive part, its settling over and a
// point's samples coming in, for longer than any settling, then let go on:
// it ends with the result of a run never held.
TEST_F(UnifiedDrive, ARunHeldInEitherPartEndsAsARunNeverHeld) {
    const auto runOnce = [this](const sUnifiedHold* hold) {
        phases.clear();
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.calib.autoCalib.kB.value() = 0;
        auto& calib = rig.started();
        int inPhase = 0;
        bool heldOnce = false;
        const bool ended = rig.tickUntil(
            [&] {
                if (calib.isDone()) return true;
                if (hold && !heldOnce && calib.phase == hold->phase && ++inPhase > hold->ticksIn) {
                    heldOnce = true;
                    EXPECT_GT(calib.stableCount, 0) << "a point's samples are coming in";
                    rig.held = true;
                    for (int i = 0; i < hold->heldTicks; ++i) rig.tick();
                    rig.held = false;
                    calib.goOnAfterHold();
                }
                return false;
            },
            40000);
        EXPECT_TRUE(ended) << "phase " << calib.phase;
        if (hold) {
            EXPECT_TRUE(heldOnce) << hold->name;
        }
        return sUnifiedResult{*tree.calib.autoCalib.k.value(), *tree.calib.autoCalib.kB.value(), calib.idleK,
                              calib.fitCount};
    };
    const sUnifiedResult never = runOnce(nullptr);
    ASSERT_GE(never.fits, 1);
    const sUnifiedHold holds[] = {
        {"the idle part: idle petrol points", 3, 30, 300},
        {"the drive part: gas points", 11, 80, 300},
    };
    for (const sUnifiedHold& h : holds) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(runOnce(&h), never);
    }
}

namespace {

// Where the run is held, and how the engine comes back from the hold.
struct sSettlingHold {
    const char* name;
    int phase;             // held once the run has been this many ticks in this phase
    int ticksIn;
    int settleTicks;       // ticks after the let-go with both injection times 8 % high and the trims pinned
    int pinnedInGasIdle;   // the gas idle phase's first samples with the trims pinned
    int msPerTick = 100;
};

enum class eLetGo { neverHeld, told, notTold };

// What a run wrote: the end's values, and k and kB after each change, the
// fits that a later one overwrote included.
struct sSettlingResult {
    sUnifiedResult end;
    std::vector<std::pair<unsigned, int>> kAndKB;
    bool operator==(const sSettlingResult&) const = default;
};

void PrintTo(const sSettlingResult& r, std::ostream* out) {
    PrintTo(r.end, out);
    for (const auto& [k, kB] : r.kAndKB) *out << " (" << k << ", " << kB << ")";
}

}  // namespace

// The engine settles again after the hold: for a while its injection times
// are high and the petrol controller's trims pinned, steady enough to pass
// for points, shorter than the settling of the phase held. Before the hold it
// is the engine of a run never held. Held for 30 s and let go on, the run
// waits out the settling, counts its steady ticks anew and reads no sample
// from before the hold: it ends as the run never held. The same hold with
// the run not told it goes on ends otherwise, which shows the engine shows
// the fault.
TEST_F(UnifiedDrive, ARunHeldOnAnEngineThatSettlesAgainEndsAsARunNeverHeld) {
    rig.ecu.setHasShortTrim(true);
    const auto runOnce = [this](const sSettlingHold& row, eLetGo letGo) {
        phases.clear();
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.calib.autoCalib.kB.value() = 0;
        auto& calib = rig.started();
        long settledAt = -1;
        int gasIdleSamples = 0;
        sSettlingResult result;
        unsigned short steadyGasTime = *tree.display.gasInjTime.value();
        engine = [&](long tick) {
            rig.now += row.msPerTick - 100;
            // The stream sets the gas time only in the drive part's gas points.
            *tree.display.gasInjTime.value() = steadyGasTime;
            driveTick(tick);
            steadyGasTime = *tree.display.gasInjTime.value();
            const std::pair<unsigned, int> written{*tree.calib.autoCalib.k.value(), *tree.calib.autoCalib.kB.value()};
            if (result.kAndKB.empty() || result.kAndKB.back() != written) result.kAndKB.push_back(written);
            const bool settling = tick < settledAt;
            const bool gasIdlePinned = calib.phase == 5 && gasIdleSamples < row.pinnedInGasIdle;
            gasIdleSamples += calib.phase == 5 && !rig.held;
            rig.ecu.setShortTrim(settling || gasIdlePinned ? -25.0f : 0.0f);
            if (settling) {
                for (auto* node : {&tree.display.petInjTime, &tree.display.gasInjTime}) {
                    *node->value() = static_cast<unsigned short>(std::lround(*node->value() * 1.08));
                }
            }
        };
        int inPhase = 0;
        bool heldOnce = false;
        const bool ended = rig.tickUntil(
            [&] {
                if (calib.isDone()) return true;
                if (letGo != eLetGo::neverHeld && !heldOnce && calib.phase == row.phase && ++inPhase > row.ticksIn) {
                    heldOnce = true;
                    rig.held = true;
                    for (int i = 0; i < 300; ++i) rig.tick();
                    rig.held = false;
                    settledAt = rig.ticks + row.settleTicks;
                    if (letGo == eLetGo::told) calib.goOnAfterHold();
                }
                return false;
            },
            40000);
        EXPECT_TRUE(ended) << "phase " << calib.phase;
        EXPECT_EQ(heldOnce, letGo != eLetGo::neverHeld);
        engine = [this](long tick) { driveTick(tick); };
        result.end = sUnifiedResult{*tree.calib.autoCalib.k.value(), *tree.calib.autoCalib.kB.value(), calib.idleK,
                                    calib.fitCount};
        return result;
    };
    // Settling: 1 s in the idle petrol points, 5 s in the gas ones and in the
    // drive part's points; the idle speed is held 41 ticks. With a sample
    // every 250 ms the idle petrol points' settling is over after 4 samples,
    // and steadiness is judged on 10.
    const sSettlingHold rows[] = {
        {"the idle speed's hold", 2, 30, 30, 0},
        {"idle petrol points", 3, 30, 10, 0},
        {"idle petrol points, a sample every 250 ms", 3, 30, 10, 0, 250},
        {"gas idle points, the trims pinned for 49 samples", 5, 49, 40, 49},
        {"gas drive points", 11, 80, 40, 0},
    };
    for (const sSettlingHold& row : rows) {
        SCOPED_TRACE(row.name);
        const sSettlingResult never = runOnce(row, eLetGo::neverHeld);
        ASSERT_GE(never.end.fits, 1);
        EXPECT_EQ(runOnce(row, eLetGo::told), never);
        EXPECT_NE(runOnce(row, eLetGo::notTold), never);
    }
}
