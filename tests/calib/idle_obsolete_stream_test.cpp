// The PC-side measurement driven tick by tick: a steady idle stream with a
// fuel switch played by the rig, and the disturbances that restart a window.

#include <cmath>
#include <functional>
#include <vector>

#include "idle_obsolete_rig.h"

namespace {

// The plant: constant injection times per fuel, an engine speed per tick.
struct sPlant {
    unsigned petOnPetrol = 2500, gasOnPetrol = 2750;
    unsigned petOnGas = 2600, gasOnGas = 3000;
    std::function<unsigned(int)> rpm = [](int) { return 800u; };
};

}  // namespace

class IdleStream : public IdleObsoleteRig {
protected:
    void startPc(unsigned firmware = 10950) {
        setFirmware(firmware);
        setLink(true, true, 0, 0);
        *live.display.reducerTemp.value() = 60;
        *live.display.gasPress.value() = 120;
        *live.config.pressSensor.sensorType.value() = 1;
        *live.config.engine.pdMax.value() = 500;
        *live.config.engine.pgNom.value() = 1200;
        *live.display.currFuel.value() = 3;
        calib->start();
        ASSERT_EQ(calib->way(), cObsoleteIdleCalib::eWay::pcSide);
    }
    // Tick number n (from 1): the controller's fuel change, the live values,
    // the two reads, then the window's fuel timer.
    void tick() {
        ++ticks;
        controllerTick();
        const bool onGas = *live.display.currFuel.value() == 2;
        setLive(plant.rpm(ticks), onGas ? plant.petOnGas : plant.petOnPetrol,
                onGas ? plant.gasOnGas : plant.gasOnPetrol);
        forwardTick();
        playFuelTimer();
    }
    void runTo(int last) {
        while (ticks < last) tick();
    }
    unsigned k() { return *live.calib.autoCalib.k.value(); }

    // Windows of 30 ticks (one sample a second) in place of 300: the same
    // means from a constant plant, a tenth of the ticks.
    void shortWindows() {
        view = cIdleCalibViewRecorder{};
        calib = std::make_unique<cObsoleteIdleCalib>(&view, 1);
        ticks = 0;
    }
    // Ticks until the gas window's last tick is next.
    void runToTheLastGasTick() {
        while (!(calib->wantedFuel == idleFuelGas && calib->stableCount == calib->minSamples - 1)) {
            tick();
            ASSERT_LT(ticks, 2000);
        }
    }

    sPlant plant;
    int ticks = 0;
};

TEST_F(IdleStream, SteadyIdleGivesOnePointPerPetrolAndGasWindow) {
    startPc();
    runTo(29);
    EXPECT_EQ(calib->stableCount, 0);
    tick();   // 30
    EXPECT_EQ(calib->stableCount, 1);
    EXPECT_EQ(view.status, "Analyzing...");
    EXPECT_TRUE(calib->marksWanted);
    const int mark = static_cast<int>(calib->avgRpm);
    EXPECT_EQ(view.linesDrawn, 0);
    tick();   // 31
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[0].x, view.lineAt(mark - 200));
    EXPECT_EQ(view.lines[1].x, view.lineAt(mark + 200));
    EXPECT_EQ(view.linesDrawn, 2);
    runTo(328);
    EXPECT_EQ(calib->stableCount, 299);
    EXPECT_EQ(calib->wantedFuel, idleFuelPetrol);
    EXPECT_EQ(view.linesDrawn, 2) << "marks stay where they were first drawn";
    tick();   // 329: the petrol window ends, the timer switches to gas
    EXPECT_EQ(calib->wantedFuel, idleFuelGas);
    EXPECT_EQ(view.labels[eIdleLabel::Label_Petrol_idle_Low], "2.50 ms");
    EXPECT_EQ(view.labels[eIdleLabel::Label_RPM_Adapt], "800 rpm");
    EXPECT_EQ(view.progressStartColour, idle_colour::lime);
    EXPECT_EQ(switchesSent, 1);
    EXPECT_EQ(*live.display.currFuel.value(), 2);
    runTo(628);
    EXPECT_TRUE(view.points.empty());
    EXPECT_EQ(k(), 0u);
    tick();   // 629: the gas window ends
    ASSERT_EQ(view.points.size(), 1u);
    EXPECT_EQ(view.points[0].rpm, 800);
    EXPECT_FLOAT_EQ(view.points[0].ms, 2.5f);
    EXPECT_EQ(k(), 997u);   // trims valid at 0 %
    EXPECT_EQ(calib->wantedFuel, idleFuelPetrol);
    EXPECT_EQ(view.status, "Waiting for a point...");
    tick();   // back to petrol
    EXPECT_EQ(*live.display.currFuel.value(), 3);
    EXPECT_EQ(view.kText, "1.00");   // 997 shown as 1.00
}

TEST_F(IdleStream, TrimsLostBeforeTheGasEndTakeThePetrolWindowsTime) {
    shortWindows();
    startPc();
    runToTheLastGasTick();
    setLink(false);
    tick();
    EXPECT_EQ(k(), 1042u);
}

TEST_F(IdleStream, AControllerSlowToSwitchDelaysTheGasWindowButNotItsResult) {
    shortWindows();
    startPc();
    runToTheLastGasTick();
    const int prompt = ticks + 1;
    shortWindows();
    switchDelay = 5;
    startPc();
    runToTheLastGasTick();
    EXPECT_EQ(ticks + 1, prompt + 5);
    EXPECT_EQ(k(), 0u);
    tick();
    EXPECT_EQ(k(), 997u);
}

TEST_F(IdleStream, WithoutASwitchNothingIsWritten) {
    shortWindows();
    controllerSwitches = false;
    startPc();
    runTo(200);
    EXPECT_EQ(*live.display.currFuel.value(), 3);
    EXPECT_EQ(calib->wantedFuel, idleFuelGas);
    EXPECT_EQ(calib->stableCount, 0);
    EXPECT_TRUE(view.points.empty());
    EXPECT_EQ(k(), 0u);
    EXPECT_GT(switchesSent, 100);
}

TEST_F(IdleStream, StabilityInTheStream) {
    const struct {
        const char* name;
        std::function<unsigned(int)> rpm;
        bool counts;   // stableCount above 0 at tick 100
    } cases[] = {
        {"750/850 alternating", [](int t) { return t % 2 ? 750u : 850u; }, true},
        {"800", [](int) { return 800u; }, true},
        {"749/850 alternating", [](int t) { return t % 2 ? 749u : 850u; }, false},
        {"a zero among the newest 15", [](int t) { return t == 95 ? 0u : 800u; }, false},
        {"399 rpm", [](int) { return 399u; }, false},
        {"400 rpm", [](int) { return 400u; }, true},
    };
    for (const auto& c : cases) {
        shortWindows();
        plant.rpm = c.rpm;
        startPc();
        runTo(100);
        EXPECT_EQ(calib->stableCount > 0, c.counts) << c.name;
        EXPECT_EQ(view.progressPosition, calib->stableCount);
    }
}

// The gas window of a point measured at 800 rpm, the engine settling at
// another speed: the filtered speed more than 200 away ends the window.
// (Whether a window at 199 or 200 off gives a point: IdlePhases.)
TEST_F(IdleStream, GasDriftReturnsToPetrolOnlyBeyond200) {
    for (unsigned gasRpm : {1001u, 1000u, 599u, 600u}) {
        view = cIdleCalibViewRecorder{};
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        ticks = 0;
        plant.rpm = [gasRpm](int) { return gasRpm; };
        startPc();
        // As the petrol window's end leaves it, the controller on gas already.
        calib->wantedFuel = idleFuelGas;
        calib->petRpm = 800;
        calib->avgRpm = 800;
        *live.display.currFuel.value() = 2;
        const bool beyond = gasRpm == 1001 || gasRpm == 599;
        int driftTick = 0;
        for (int i = 1; i <= 150 && !driftTick; ++i) {
            tick();
            if (calib->wantedFuel == idleFuelPetrol) driftTick = i;
        }
        EXPECT_EQ(driftTick != 0, beyond) << gasRpm;
        if (beyond) {
            EXPECT_LT(driftTick, 70) << gasRpm;
            EXPECT_EQ(view.status, "Waiting for a point...");
            EXPECT_EQ(calib->stableCount, 0);
            EXPECT_FALSE(view.labelVisible[eIdleLabel::Label_Petrol_idle_Low]);
        } else {
            EXPECT_GT(calib->stableCount, 100) << "the window keeps counting";
        }
        EXPECT_TRUE(view.points.empty());
    }
}

TEST_F(IdleStream, StopEndsTheRunAndClearsTheChart) {
    shortWindows();
    startPc();
    runTo(100);
    calib->stop();
    EXPECT_TRUE(calib->isDone());
    EXPECT_FALSE(view.fuelTimerEnabled);
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_EQ(view.startCaption, "Start");
    EXPECT_EQ(calib->kCount, 0);
    EXPECT_FALSE(calib->marksWanted);
    EXPECT_TRUE(view.lines.empty());
}

// The window held (the idle window holds the run while the program's quit
// question is open) and let go on: the samples before the hold do not count
// towards it, nor do they fill the 15 its steadiness is judged on; the
// window of steady idle is counted anew from there. The controller's own run
// is not the program's to restart.
TEST_F(IdleStream, AWindowLetGoOnAfterAHoldIsCountedAnew) {
    startPc();
    runTo(100);
    ASSERT_EQ(calib->stableCount, 71);
    calib->goOnAfterHold();
    EXPECT_EQ(calib->stableCount, 0);
    EXPECT_EQ(view.progressPosition, 0);
    runTo(114);
    EXPECT_EQ(calib->stableCount, 0) << "14 samples since the hold";
    tick();   // 115: the first 15 since the hold
    EXPECT_EQ(calib->stableCount, 1);
    runTo(413);
    EXPECT_EQ(calib->stableCount, 299);
    EXPECT_EQ(calib->wantedFuel, idleFuelPetrol);
    tick();   // 414: 300 steady windows since the hold
    EXPECT_EQ(calib->wantedFuel, idleFuelGas);

    setFirmware(10600);
    setLink(false);
    calib = std::make_unique<cObsoleteIdleCalib>(&view);
    calib->start();
    ASSERT_EQ(calib->way(), cObsoleteIdleCalib::eWay::controllerSide);
    const int progress = view.progressPosition;
    calib->goOnAfterHold();
    EXPECT_EQ(view.progressPosition, progress);
}

// A gas window held (no samples reach the run) while the engine moves to
// another speed, then let go on: the filtered speed starts from the first
// sample after the hold, so an engine more than 200 away from the petrol
// window's speed ends the gas window at once; the speed before the hold
// would take a minute to be filtered out.
TEST_F(IdleStream, AfterAHoldTheGasWindowJudgesTheSpeedFromTheSamplesAfterIt) {
    for (unsigned after : {1001u, 599u, 1000u, 800u}) {
        SCOPED_TRACE(after);
        shortWindows();
        plant.rpm = [](int) { return 800u; };
        startPc();
        runToTheLastGasTick();
        ASSERT_FLOAT_EQ(calib->petRpm, 800.0f);
        plant.rpm = [after](int) { return after; };
        calib->goOnAfterHold();
        tick();
        EXPECT_FLOAT_EQ(calib->avgRpm, static_cast<float>(after));
        const bool beyond = after == 1001 || after == 599;
        EXPECT_EQ(calib->wantedFuel, beyond ? idleFuelPetrol : idleFuelGas);
        EXPECT_EQ(view.status, beyond ? "Waiting for a point..." : "Petrol inj. time:");
    }
}
