// The states of the current-generation idle calibration: the multiplier
// search (petrol reference, gas phases, final k), the idle measurement and
// its write-back, and the return to petrol.

#include <cmath>
#include <string>

#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_idle_view.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_translation.h"

namespace {

// Added to the averaging window to give the length of a phase. Only the newest samples, one
// window's worth, are averaged, so the extra time lets the engine settle: with a 5000 ms window
// the petrol phase lasts 25 s and a gas phase 15 s.
constexpr std::uint32_t petrolPhaseExtraMs = 20000;
constexpr std::uint32_t gasPhaseExtraMs = 10000;
constexpr std::uint32_t idlePhaseMs = 15000;
// A petrol time below this counts as an engine that is not running; it also keeps the reference
// away from 0 before it is divided by.
constexpr float lowestPetMs = 1.0f;
// From this relative error on, k moves by a fixed 20 % and the search starts over with a new
// petrol reference.
constexpr float coarseStep = 0.2f;
// Limit for the sum of the last four relative errors, so 2 % each on average.
constexpr float convergedSum = 0.08f;
constexpr int convergencePairs = 4;
// Phase 0 is the petrol reference, which leaves gas phases 1 to 10.
constexpr int lastGasPhase = 10;
constexpr unsigned emulatedGasPressure = 0x08;

}  // namespace

void cBehemothIdleCalib::tick() {
    cDevTarvos* t = tree();
    if (!t) return;
    // When the lock fails the previous copy is used again, so the state machine still takes its
    // step on this tick.
    if (t->lock() == errOk) {
        copy_->assign(*t);
        t->unlock();
    }
    // The sample goes in before the state's step, because the steps judge the engine and the
    // averages from the ring. A state set by a step takes effect on the next tick.
    takeSnapshot(*copy_);
    clearDebugOutput();
    switch (state) {
    case icsToPetrol: stepToPetrol(); break;
    case icsPetrolPhase: stepPetrolPhase(); break;
    case icsToGas: stepToGas(); break;
    case icsGasPhase: stepGasPhase(); break;
    case icsAwaitIdle: stepAwaitIdle(); break;
    case icsToGasIdle: stepToGasIdle(); break;
    case icsIdlePhase: stepIdlePhase(); break;
    case icsBackToPetrol: stepBackToPetrol(); break;
    default: break;
    }
}

void cBehemothIdleCalib::stepToFuel(int fuel, IdleCalibState next) {
    // Asked again on each tick until the fuel is reached. The timer is stopped here so that the
    // timed phase that follows finds it not running and starts its full time.
    setWantedFuel(fuel);
    applyMasks();
    timer.stop();
    if (isFuelReached()) state = next;
}

void cBehemothIdleCalib::stepToPetrol() { stepToFuel(idleFuelPetrol, icsPetrolPhase); }

void cBehemothIdleCalib::stepToGas() { stepToFuel(idleFuelGas, icsGasPhase); }

void cBehemothIdleCalib::paintBarProgress(bool petrol) {
    const sIdleBarFrame frame = owner->phaseFrame();
    const float p = timer.progress();
    const int height = idlePhaseBarHeight(p, frame.height);
    owner->setPhaseShapeBrush(phase, idlePhaseBarColour(p, petrol));
    // The bar grows upwards from the bottom: with a frame at 10, 200 high, a progress of 0.25
    // gives a height of 50 and a top of 160.
    owner->setPhaseShapeBounds(phase, frame.top + frame.height - height, height);
}

void cBehemothIdleCalib::paintBarEnded(bool petrol) {
    const sIdleBarFrame frame = owner->phaseFrame();
    owner->setPhaseShapeBrush(phase, petrol ? idle_colour::red : idle_colour::lime);
    owner->setPhaseShapeBounds(phase, frame.top, frame.height);
}

void cBehemothIdleCalib::stepPetrolPhase() {
    if (!isFuelReached()) {
        state = icsToPetrol;
        resetPhases();
        return;
    }
    applyMasks();
    // If any of these fails, control drops to the timer start at the end. The petrol phase thus
    // begins anew whenever the engine stops, and completes only after an unbroken run.
    if (samplesReady() && timer.isRunning() && snapshots.get(0)->petMs >= lowestPetMs) {
        if (!timer.expired()) {
            paintBarProgress(true);
            return;
        }
        // Too few reports since the timer started: the phase goes on.
        const std::optional<float> mean = phaseMean(&sSnapshot::petMs, windowMs / 100);
        if (!mean) return;
        paintBarEnded(true);
        petMsOnPetrol = *mean;
        const sIdleBarFrame frame = owner->phaseFrame();
        owner->setPhaseLabelText(0, owner->numberText(petMsOnPetrol, "0.00"));
        owner->setPhaseLabelVisible(0, true);
        owner->setPhaseLabelTop(
            0, idleCentredTop(static_cast<float>(frame.top + frame.height * 0.5), owner->phaseLabelHeight(0)));
        state = icsToGas;
        // The index now points to the bar and label of the first gas phase.
        ++phase;
        return;
    }
    startPhaseTimer(static_cast<std::uint32_t>(windowMs + petrolPhaseExtraMs));
}

void cBehemothIdleCalib::stepGasPhase() {
    if (!isFuelReached()) {
        state = icsToPetrol;
        resetPhases();
        return;
    }
    applyMasks();
    // Unlike the petrol phase, a stopped engine here gives up the reference as well: the run goes
    // back to petrol and measures it again.
    if (!samplesReady() || snapshots.get(0)->petMs < lowestPetMs) {
        state = icsToPetrol;
        resetPhases();
        return;
    }
    if (!timer.isRunning()) {
        startPhaseTimer(static_cast<std::uint32_t>(windowMs + gasPhaseExtraMs));
        return;
    }
    if (!timer.expired()) {
        paintBarProgress(false);
        return;
    }
    // The division is a whole one: a window of 4854 ms averages at most 48 samples and divides by
    // 48.
    const std::optional<float> mean = phaseMean(&sSnapshot::petMs, windowMs / 100);
    if (!mean) return;
    paintBarEnded(false);
    petMsOnGas = *mean;
    if (!(petMsOnPetrol > lowestPetMs && petMsOnGas > lowestPetMs)) {
        state = icsToPetrol;
        resetPhases();
        return;
    }
    // Positive when the petrol time is longer on gas: 4.4 ms against 4.0 ms gives 0.1, which
    // raises k.
    float e = static_cast<float>((static_cast<double>(petMsOnGas) - petMsOnPetrol) / petMsOnPetrol);
    e = static_cast<float>(static_cast<double>(e) * factor);

    // An error of 0.25 takes k from 1.00 to 1.20, one of -0.25 to 0.80. No pair is recorded for
    // such a phase, so the final mean does not include it.
    if (e >= coarseStep || e <= -coarseStep) {
        const float k = static_cast<float>(getK() * (e >= coarseStep ? 1.2 : 0.8));
        // A step the multiplier cannot take would be asked for again after
        // every new reference, for ever: the search ends instead.
        if (!kInRange(k)) {
            refuseStep();
            return;
        }
        setK(k);
        state = icsToPetrol;
        resetPhases();
        return;
    }

    const sIdleBarFrame frame = owner->phaseFrame();
    // The text carries only the size of the error; its direction shows in the height of the label.
    owner->setPhaseLabelText(phase, owner->numberText(std::fabs(e * 100.0), "0") + "%");
    owner->setPhaseLabelVisible(phase, true);
    owner->setPhaseLabelTop(phase, idleCentredTop(idleGasLabelY(petMsOnGas, petMsOnPetrol, frame.top, frame.height),
                                                  owner->phaseLabelHeight(phase)));
    // Stored before setK(), because the pair must hold the multiplier this phase was measured
    // with.
    pairs.push_back({getK(), petMsOnGas});
    // The fine step corrects by the whole error: k = 1.00 with e = 0.05 becomes 1.05 for the next
    // phase.
    setK(static_cast<float>(getK() * (1.0 + e)));

    bool complete = false;
    if (pairs.size() >= convergencePairs) {
        // Errors of 3, 2, 1 and 1 % add up to 0.07 and end the search; 3, 3, 2 and 1 % make 0.09
        // and it goes on.
        float sum = 0.0f;
        for (std::size_t i = pairs.size() - convergencePairs; i < pairs.size(); ++i) {
            sum += static_cast<float>(
                std::fabs((static_cast<double>(pairs[i].petMsOnGas) - petMsOnPetrol) * factor / petMsOnPetrol));
        }
        if (sum <= convergedSum) {
            completeSearch();
            complete = true;
        }
    }
    // After the tenth gas phase the search ends with the pairs it has, converged or not. The flag
    // keeps completeSearch() from running twice when both conditions meet.
    if (phase >= lastGasPhase) {
        if (!complete) completeSearch();
    } else {
        ++phase;
    }
    // The next gas phase starts its own timer only when it finds this one stopped.
    timer.stop();
}

// No result to keep: what the run changed goes back now, as on the user's
// stop, and the run ends once the controller is back on petrol. Every end
// from here on keeps the reason on show.
void cBehemothIdleCalib::refuseStep() {
    refused = true;
    if (saved) restoreSettings();
    owner->setInfoText(i18n::gettext("The correction value is out of range"));
    owner->showPhasePage(eIdlePhasePage::BehemothCalibTS);
    state = icsBackToPetrol;
}

void cBehemothIdleCalib::completeSearch() {
    // Replaces the k that the last fine step has just set by the mean over the newest pairs.
    computeFinalK();
    owner->setInfoText(i18n::gettext("Calibration accomplished"));
    unsigned emulation = 0;
    if (cDevTarvos* t = tree(); t && t->lock() == errOk) {
        emulation = *t->config.engine.sensorEmulation.value();
        t->unlock();
    }
    // With an emulated gas pressure there is nothing to measure at idle, so the run goes straight
    // back to petrol. If the tree could not be locked, emulation stays 0 and the idle measurement
    // follows.
    if (emulation & emulatedGasPressure) {
        owner->showPhasePage(eIdlePhasePage::BehemothCalibTS);
        state = icsBackToPetrol;
    } else {
        state = icsAwaitIdle;
        showIdlePrompt();
    }
}

void cBehemothIdleCalib::computeFinalK() {
    if (phase < 2) return;
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    std::optional<float> shown;
    if (!pairs.empty()) {
        const float k = idleFinalK(pairs.data(), static_cast<int>(pairs.size()), petMsOnPetrol);
        *t->calib.autoCalib.k.value() = idleRawK(k);
        t->calib.autoCalib.k.setWriteRequest(1);
        shown = k;
    }
    t->unlockAndNotify();
    if (shown) owner->setKText(owner->numberText(*shown, "0.00"));
}

// ---------------------------------------------------------------- idle measurement

void cBehemothIdleCalib::showIdlePrompt() {
    owner->showPhasePage(eIdlePhasePage::BehemothPostcalibTS);
    owner->setOkVisible(true);
    owner->setIdleProgressVisible(false);
    confirmed = false;
    owner->setIdleInfoText(
        i18n::gettext("Turn the car on the idle condition\nand turn off any internal loads like lights or A.C."));
}

void cBehemothIdleCalib::clearIdleProgress() { owner->setIdleProgressPosition(0); }

void cBehemothIdleCalib::stepAwaitIdle() {
    // Stopped on each tick, so the wait for the user has no time limit and the idle phase later
    // starts from zero.
    timer.stop();
    if (!confirmed) return;
    owner->setOkVisible(false);
    owner->setIdleProgressVisible(true);
    state = icsToGasIdle;
    owner->setIdleInfoText(i18n::gettext("Please wait") + std::string("..."));
    clearIdleProgress();
}

void cBehemothIdleCalib::stepToGasIdle() { stepToFuel(idleFuelGas, icsIdlePhase); }

void cBehemothIdleCalib::stepIdlePhase() {
    if (!isFuelReached()) {
        // stepToGasIdle() stops the timer, so the 15 s start again once gas is back.
        state = icsToGasIdle;
        return;
    }
    applyMasks();
    if (!samplesReady()) return;
    // Here the step only waits: neither the state nor the timer changes, and the search result is
    // kept.
    if (snapshots.get(0)->petMs < lowestPetMs) return;
    if (!timer.isRunning()) {
        startPhaseTimer(idlePhaseMs);
        return;
    }
    if (!timer.expired()) {
        owner->setIdleProgressPosition(static_cast<int>(timer.progress() * 100.0));
        return;
    }
    // The window's length in hundreds of ms, not truncated: 48 samples over
    // 48.54 for 4854 ms.
    const double divisor = windowMs * 0.01;
    const auto pet = phaseMean(&sSnapshot::petMs, divisor);
    if (!pet) return;
    // From here on petMsOnGas holds the idle petrol time and no longer that of the last gas phase;
    // writeIdleResults() reads it as such.
    petMsOnGas = *pet;
    // Read without a check: the four means cover the same samples of this tick, so when the first
    // has a value the others have one too.
    idleMapEstimate = *phaseMean(&sSnapshot::mapEstimate, divisor);
    idleGasPress = *phaseMean(&sSnapshot::gasPress, divisor);
    idleRpm = *phaseMean(&sSnapshot::rpm, divisor);
    if (petMsOnPetrol > lowestPetMs && idleMapEstimate > 0.0f && idleGasPress > 0.0f) {
        owner->showPhasePage(eIdlePhasePage::BehemothCalibTS);
        state = icsBackToPetrol;
        writeIdleResults();
    } else {
        // Without usable values the measurement is repeated from the gas request on; the user is
        // not asked again.
        state = icsToGasIdle;
        clearIdleProgress();
    }
}

void cBehemothIdleCalib::writeIdleResults() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    const bool turbocharged = (*t->config.engine.engineType.value() & 1u) != 0;
    // The lock is not held during the arithmetic. It is taken again below, so that the three
    // settings change together.
    t->unlock();
    const sIdleResults out = idleResults(petMsOnGas, idleGasPress, idleRpm, turbocharged);
    if (t->lock() != errOk) return;
    // No request: the daemon finds the change by comparing with its image.
    *t->calib.autoCalib.bMax.value() = out.bMax;
    std::copy(out.pressOffTab.begin(), out.pressOffTab.end(), t->calib.changeOver.pressOffTab.value());
    t->calib.changeOver.pressOffTab.setWriteRequest(1);
    *t->config.engine.pgNom.value() = out.pgNom;
    t->config.engine.pgNom.setWriteRequest(1);
    t->unlockAndNotify();
    // Called after the unlock, with the new settings already in the tree.
    if (in_.refreshRail) in_.refreshRail();
}

void cBehemothIdleCalib::stepBackToPetrol() {
    setWantedFuel(idleFuelPetrol);
    applyMasks();
    timer.stop();
    if (isFuelReached()) {
        // With icsNone further ticks take no step. The false tells endRun() that the run ended by
        // itself and not by the user.
        state = icsNone;
        endRun(false);
    }
}
