// The unified calibration's phases driven by synthetic live streams: the
// idle part alone, the trim correction, a lost gas state, the whole drive
// part, and ticks that arrive while the hand-over question is open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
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
