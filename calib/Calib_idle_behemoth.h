#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "calib/Calib_idle.h"
#include "calib/Calib_idle_behemoth_math.h"
#include "calib/Calib_timer.h"
#include "calib/Misc_wndbuf.h"

class cDevTarvos;
class cPetEcu;

// The states of the current generation, one step per read of display.
enum IdleCalibState : signed char {
    icsNone = 0,
    icsToPetrol = 1,      // asks for petrol
    icsPetrolPhase = 2,   // measures the petrol reference
    icsToGas = 3,         // asks for gas
    icsGasPhase = 4,      // one gas phase of the multiplier search per timer run
    icsAwaitIdle = 5,     // waits for the user's OK to the idle conditions
    icsToGasIdle = 6,     // asks for gas before the idle measurement
    icsIdlePhase = 7,     // idle measurement on gas, then the write-back
    icsBackToPetrol = 8,  // asks for petrol, then ends
};

// What the calibration reaches besides its window: the live tree, the petrol
// controller's store (its trims) and the configuration window's rail refresh
// (the default injector characteristic of the configured rail, tau 0).
// Null tree or store: gDevice, gPetEcu at each use.
struct sBehemothIdleInputs {
    cDevTarvos* tree = nullptr;
    cPetEcu* petEcu = nullptr;
    std::function<void()> refreshRail;
};

// The idle calibration from firmware 1100000: it measures the petrol
// injection time on petrol, then in gas phases on gas, and moves k until the
// times agree; then, with a measured gas pressure, the user confirms idle
// conditions and a 15 s measurement on gas gives bMax, the pressure-off
// table and pgNom. Per-cylinder masks hold the engine on the wanted fuel.
//
// Ends of a run: the run's own end (back on petrol), the user's stop (Start,
// closing the window, quitting) and abandon() (connection lost, another
// controller, a replay). Every end but abandon() puts the petrol masks back
// when the run wrote masks; the user's stop before the run's results are in
// also puts back k, tau, the characteristic, the rail and the nozzle as they
// were at the start. abandon() writes nothing and withdraws the run's unsent
// writes; it leaves the run's state as it was, so that a later stop() (the
// window's, once the same controller is connected again) writes what a stop
// at the moment of the abandon would have written. A search step the multiplier
// cannot take ends the run without a result: the same settings go back at
// once, the controller is taken back to petrol, and the reason stays on the
// instruction line when the run has ended. Window thread only.
class cBehemothIdleCalib : public cIdleCalib {
public:
    struct sSnapshot {
        float petMs, gasMs, shortTrim, longTrim, trimSum, reducerTemp, gasPress, mapEstimate, tempFactor, rpm, lambda;
    };
    // k: the multiplier a gas phase ran with; petMsOnGas: what it measured.
    using sPair = sIdlePair;

    explicit cBehemothIdleCalib(iIdleCalibView* owner, sBehemothIdleInputs inputs = {});
    ~cBehemothIdleCalib() override;

    void start() override;
    // The user's stop.
    void stop() override;
    void onTreeChange(cElement* element) override;
    bool isFuelReached() override;
    float multiplierFactor() override { return factor; }
    // A timed phase (petrol, gas, idle) starts again, its settling time
    // included, and averages only what it samples from now; whether the
    // engine runs is judged on the samples from now too.
    void goOnAfterHold() override;

    // The user's OK to the idle conditions.
    void confirm();
    // Ends the run without a write of any kind: what it asked to write and
    // was not sent yet is withdrawn.
    void abandon();
    // The masks were written, or the settings saved at the start would go
    // back: a stop would put them back.
    bool stopPutsBack() const override;
    // The results are not in yet: a stop puts the settings saved at the
    // start back.
    bool stopRestoresSettings() const { return resultsPending() && saved.has_value(); }

    // For the window and the tests.
    IdleCalibState currentState() const { return state; }
    // The run was refused a search step and ends (or ended) without a result;
    // its reason is on the instruction line.
    bool endsWithoutResult() const { return refused; }
    int currentPhase() const { return phase; }
    std::uint32_t averagingWindowMs() const { return windowMs; }
    const std::vector<sPair>& searchPairs() const { return pairs; }
    int wanted() const { return wantedFuel; }
    bool masksUsed() const { return useMasks; }

    // Parts of the run, public for the tests.
    void setWantedFuel(int fuel);
    void applyMasks();
    float getK();
    void setK(float k);
    void resetPhases();
    void takeSnapshot(const cDevTarvos& snapshot);
    bool samplesReady();

private:
    // What a user's stop before the results puts back.
    struct sSavedSettings {
        std::uint16_t k = 0;
        std::int16_t tau = 0;
        std::array<std::int16_t, 41> injCharacteristic{};
        std::uint8_t railType = 0;
        std::uint8_t nozzleDiameter = 0;
    };

    static bool kInRange(float k);
    void decideMasks();
    void saveSettings();
    cDevTarvos* tree() const;
    cPetEcu* petEcu() const;
    void tick();
    void stepToPetrol();
    void stepPetrolPhase();
    void stepToGas();
    void stepGasPhase();
    void stepAwaitIdle();
    void stepToGasIdle();
    void stepIdlePhase();
    void stepBackToPetrol();
    void stepToFuel(int fuel, IdleCalibState next);
    void completeSearch();
    void refuseStep();
    void computeFinalK();
    void showIdlePrompt();
    void clearIdleProgress();
    void writeIdleResults();
    void withdrawPendingWrites();
    void clearDebugOutput();
    void paintBarProgress(bool petrol);
    void paintBarEnded(bool petrol);
    // The timer starts now; the samples of the phase are those taken after.
    void startPhaseTimer(std::uint32_t ms);
    // The mean of a field over the newest samples of the running phase, at
    // most windowMs / 100 of them; none while fewer than 20 are in. With all
    // of them the divisor is `fullDivisor`, else the number used.
    std::optional<float> phaseMean(float sSnapshot::*field, double fullDivisor);
    void endRun(bool userStop);
    // The run's results are not in yet: a user's stop puts the saved
    // settings back.
    bool resultsPending() const;
    void writePetrolMasks();
    void restoreSettings();
    void sendFuelSwitchIfOnGas();
    // The start's texts; the instruction line keeps a refused run's reason.
    void putControlsBack();

    sBehemothIdleInputs in_;
    // The tick's copy of the live tree, made once.
    std::unique_ptr<cDevTarvos> copy_;
    cWndBuf<sSnapshot> snapshots{300};
    int wantedFuel = idleFuelNone;
    IdleCalibState state = icsNone;
    int phase = 0;
    bool confirmed = false;
    int minSamples = 20;
    float petMsOnPetrol = 0;
    float petMsOnGas = 0;
    float idleMapEstimate = 0;
    float idleGasPress = 0;
    float idleRpm = 0;
    std::uint8_t maskOnPet = 0;
    std::uint8_t maskOnGas = 0;
    float factor = 1.0f;
    bool useMasks = false;
    std::vector<sPair> pairs;
    std::uint32_t windowMs = 0;
    cCalibTimer timer;

    // The ring count when the phase timer last started.
    int phaseFirstSample = 0;
    // The ring count at the last let-go after a hold.
    int heldFirstSample = 0;
    // Masks were written during this run.
    bool masksWritten = false;
    // A search step was refused: the settings are back, the run goes to petrol.
    bool refused = false;
    std::optional<sSavedSettings> saved;
};
