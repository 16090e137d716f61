// The current-generation idle calibration: the object, its start and ends,
// the fuel requests with their masks, k, and the sampling. The states are in
// Calib_idle_behemoth_states.cpp.

#include "calib/Calib_idle_behemoth.h"

#include <algorithm>

#include "app/core/App_asked_edits.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "calib/Calib_idle_view.h"
#include "calib/Calib_nodes.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

constexpr unsigned masksFirmware = 1100000;

}  // namespace

cBehemothIdleCalib::cBehemothIdleCalib(iIdleCalibView* owner, sBehemothIdleInputs inputs)
    : cIdleCalib(owner), in_(std::move(inputs)), copy_(std::make_unique<cDevTarvos>()) {}

// Neither stops nor touches the tree or the window: at shutdown the tree is
// gone by the time the window is destroyed.
cBehemothIdleCalib::~cBehemothIdleCalib() = default;

// Looked up at each call and possibly null, so callers test it before they lock.
cDevTarvos* cBehemothIdleCalib::tree() const { return in_.tree ? in_.tree : gDevice; }

cPetEcu* cBehemothIdleCalib::petEcu() const { return in_.petEcu ? in_.petEcu : gPetEcu; }

// The order matters in two places: decideMasks() must run before setWantedFuel(), which sets the
// masks only when they are in use, and saveSettings() before the rail refresh, which overwrites
// what is saved.
void cBehemothIdleCalib::start() {
    owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
    owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
    owner->setStartBrush(idle_colour::yellow);
    owner->setStartCaption(i18n::gettext("F7 Stop"));
    owner->setStatusText(i18n::gettext("Waiting for a point..."));
    owner->setInfoText(i18n::gettext("Do not move the throttle pedal"));
    owner->setFuelTimerEnabled(true);
    decideMasks();
    setWantedFuel(idleFuelPetrol);
    owner->setDotBrush(idle_colour::red);
    owner->repaintChart();
    state = icsToPetrol;

    // The rail refresh and the search rewrite these; a user's stop before the
    // results are in puts them back.
    saveSettings();
    if (in_.refreshRail) in_.refreshRail();

    // Both stay 0 when the tree cannot be locked; the run starts all the same, with "0.00" shown
    // and the window length for 0 rpm.
    unsigned k = 0, rpm = 0;
    if (cDevTarvos* t = tree(); t && t->lock() == errOk) {
        k = *t->calib.autoCalib.k.value();
        rpm = *t->display.rpm.value();
        t->unlockAndNotify();
    }
    owner->setKText(owner->numberText(k * 0.001, "0.00"));
    clearDebugOutput();
    owner->showPage(eIdlePage::BehemothTS);
    done = false;
    windowMs = idleWindowMs(rpm);
    resetPhases();
}

void cBehemothIdleCalib::stop() { endRun(true); }

// Unlike endRun(), this asks the controller for nothing: no masks, no restored settings and no
// fuel switch. It only resets the window and takes back writes still waiting.
void cBehemothIdleCalib::abandon() {
    putControlsBack();
    withdrawPendingWrites();
    done = true;
}

void cBehemothIdleCalib::withdrawPendingWrites() {
    // What the run asked for and the daemon has not sent yet must not reach
    // the controller that answers next: it may be another one, and a lost
    // line's pass may not have ended yet when the window learns of it.
    if (cDevTarvos* t = tree()) withdrawCalibrationWrites(*t);
}

// Relies on the order of the state enumerators: a state placed between these two counts as one
// whose results are still to come.
bool cBehemothIdleCalib::resultsPending() const { return state >= icsToPetrol && state < icsBackToPetrol; }

// endRun() leaves masksWritten set, so a repeated stop() writes the petrol masks again, which the
// window needs after a lost line.
bool cBehemothIdleCalib::stopPutsBack() const { return masksWritten || stopRestoresSettings(); }

// userStop separates an interrupted run from one that ended by itself: only the first may put the
// saved settings back, while the petrol masks are written in both cases once the run has touched
// them.
void cBehemothIdleCalib::endRun(bool userStop) {
    putControlsBack();
    if (masksWritten) writePetrolMasks();
    if (userStop && stopRestoresSettings()) restoreSettings();
    sendFuelSwitchIfOnGas();
    done = true;
}

void cBehemothIdleCalib::putControlsBack() {
    owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
    owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
    owner->setStartBrush(idle_colour::black);
    owner->setStartCaption(i18n::gettext("F7 Start"));
    owner->setStatusText(i18n::gettext("Press Start to begin."));
    // With refused set, the info text already on show stays.
    if (!refused) owner->setInfoText(i18n::gettext("Press Start to begin."));
    owner->setFuelTimerEnabled(false);
    owner->repaintChart();
    owner->setProgressPosition(0);
    // An end during the idle measurement leaves no "Please wait..." over a
    // part-filled bar: the phase page is the run's own again.
    owner->setOkVisible(false);
    clearIdleProgress();
    owner->showPhasePage(eIdlePhasePage::BehemothCalibTS);
}

void cBehemothIdleCalib::sendFuelSwitchIfOnGas() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    const bool onGas = *t->display.currFuel.value() == idleFuelGas;
    // Nothing was changed, so the lock is released without the change event that would wake the
    // daemon.
    t->unlock();
    if (onGas) switchFuel(*t);
}

// Leaves the controller as setWantedFuel() would for petrol: all bits set in the petrol mask, none
// in the gas mask. The write requests send both even if the controller already holds these values.
void cBehemothIdleCalib::writePetrolMasks() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    auto& inj = t->config.injector;
    *inj.enableMaskOnPet.value() = 0xFF;
    inj.enableMaskOnPet.setWriteRequest(1);
    *inj.enableMaskOnGas.value() = 0x00;
    inj.enableMaskOnGas.setWriteRequest(1);
    t->unlockAndNotify();
}

void cBehemothIdleCalib::saveSettings() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    sSavedSettings s;
    s.k = *t->calib.autoCalib.k.value();
    s.tau = *t->calib.autoCalib.tau.value();
    std::copy_n(t->config.injector.injCharacteristic.value(), s.injCharacteristic.size(), s.injCharacteristic.begin());
    s.railType = *t->config.injector.type.value();
    s.nozzleDiameter = *t->config.engine.nozzleDiameter.value();
    t->unlock();
    // Assigned only after a complete read, so a failed lock never leaves a half-filled record for
    // restoreSettings().
    saved = s;
}

// Needs a filled saved record, as it is dereferenced without a test. All five settings change
// under one lock, so no other holder of the lock sees old and new ones mixed.
void cBehemothIdleCalib::restoreSettings() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    // Asked for when a user's edit is open (the program's end stops the run
    // under one); otherwise nothing.
    cAskedLeaves asked(*t);
    *t->calib.autoCalib.k.value() = saved->k;
    t->calib.autoCalib.k.setWriteRequest(1);
    *t->calib.autoCalib.tau.value() = saved->tau;
    t->calib.autoCalib.tau.setWriteRequest(1);
    std::copy(saved->injCharacteristic.begin(), saved->injCharacteristic.end(),
              t->config.injector.injCharacteristic.value());
    t->config.injector.injCharacteristic.setWriteRequest(1);
    *t->config.injector.type.value() = saved->railType;
    t->config.injector.type.setWriteRequest(1);
    *t->config.engine.nozzleDiameter.value() = saved->nozzleDiameter;
    t->config.engine.nozzleDiameter.setWriteRequest(1);
    asked.ask();
    t->unlockAndNotify();
    // Reached only when the values went into the tree, so the label does not announce a k that was
    // not restored.
    owner->setKText(owner->numberText(saved->k * 0.001, "0.00"));
}

// A run advances only when the display node has been read. Other nodes and the null at the end of
// a read phase match nothing and are ignored.
void cBehemothIdleCalib::onTreeChange(cElement* element) {
    cDevTarvos* t = tree();
    if (t && element == &t->display) tick();
}

// Also false when the tree is missing or cannot be locked, which makes applyMasks() hold back.
bool cBehemothIdleCalib::isFuelReached() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return false;
    const int fuel = *t->display.currFuel.value();
    t->unlock();
    return fuel == wantedFuel;
}

void cBehemothIdleCalib::confirm() {
    confirmed = true;
    owner->setOkVisible(false);
}

// Once per run, the cylinder range included: a gas request that could not
// use masks while the petrol request did would leave the petrol masks in
// force on gas, and the "gas" phases would measure petrol.
void cBehemothIdleCalib::decideMasks() {
    // Stays false if the tree cannot be read, and the run then works by fuel switching alone.
    useMasks = false;
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    const unsigned firmware = *t->controller.softwareVer.value();
    const unsigned hardware = *t->controller.hardwareVer.value();
    const unsigned cylinders = *t->config.engine.cylCount.value();
    t->unlock();
    // With new enough firmware, hardware 2 and four cylinders gives false, hardware 2 and six
    // gives true, hardware 3 and four gives true. Outside 2 to 8 cylinders the answer is false on
    // any hardware.
    useMasks = firmware >= masksFirmware && (hardware >= 3 || cylinders > 4) && cylinders >= 2 && cylinders <= 8;
}

// Only records the wish; the masks reach the tree in applyMasks(). Any fuel other than gas selects
// the petrol masks, and the injection time factor returns to 1 with each request.
void cBehemothIdleCalib::setWantedFuel(int fuel) {
    wantedFuel = fuel;
    factor = 1.0f;
    if (!useMasks) return;
    maskOnPet = fuel == idleFuelGas ? 0x00 : 0xFF;
    maskOnGas = fuel == idleFuelGas ? 0xFF : 0x00;
}

void cBehemothIdleCalib::applyMasks() {
    // The masks wait until the controller reports the wanted fuel. isFuelReached() takes and
    // releases the lock itself, so it is called before the lock below.
    if (!isFuelReached() || !useMasks) return;
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    auto& inj = t->config.injector;
    *inj.enableMaskOnPet.value() = maskOnPet;
    inj.enableMaskOnPet.setWriteRequest(1);
    *inj.enableMaskOnGas.value() = maskOnGas;
    inj.enableMaskOnGas.setWriteRequest(1);
    t->unlockAndNotify();
    // From here on the run owes the controller its petrol masks, which endRun() writes back.
    masksWritten = true;
}

// A raw 1250 gives 1.25. The 0 returned when the tree cannot be read lies outside kInRange(), so
// it cannot pass for a usable k.
float cBehemothIdleCalib::getK() {
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return 0.0f;
    const unsigned raw = *t->calib.autoCalib.k.value();
    t->unlock();
    return static_cast<float>(raw * 0.001);
}

// Both limits are excluded, and not-a-number fails both comparisons.
bool cBehemothIdleCalib::kInRange(float k) { return k > 0.1f && k < 2.0f; }

// A k out of range leaves the tree and the label as they are. No write request is set here, unlike
// in restoreSettings(); the changed value and the change event are all the daemon gets.
void cBehemothIdleCalib::setK(float k) {
    if (!kInRange(k)) return;   // also not-a-number
    cDevTarvos* t = tree();
    if (!t || t->lock() != errOk) return;
    *t->calib.autoCalib.k.value() = idleRawK(k);
    t->unlockAndNotify();
    owner->setKText(owner->numberText(k, "0.00"));
}

void cBehemothIdleCalib::resetPhases() {
    const sIdleBarFrame frame = owner->phaseFrame();
    for (int i = 0; i < idlePhaseCount; ++i) {
        // Each bar starts with no height on the frame's lower edge: with top 10 and height 100 it
        // sits at 110.
        owner->setPhaseShapeBounds(i, frame.top + frame.height, 0);
        owner->setPhaseLabelVisible(i, false);
    }
    owner->setPetKText(owner->numberText(getK(), "0.00"));
    owner->setPetKVisible(true);
    minSamples = 20;
    phase = 0;
    pairs.clear();
    owner->showPhasePage(eIdlePhasePage::BehemothCalibTS);
}

void cBehemothIdleCalib::clearDebugOutput() { owner->clearDebugOutput(); }

// ---------------------------------------------------------------- sampling

void cBehemothIdleCalib::takeSnapshot(const cDevTarvos& t) {
    // No lock is taken on t here, so the caller must hold it or pass a copy.
    sIdleSampleRaw raw;
    raw.petInjTime = *t.display.petInjTime.constValue();
    raw.gasInjTime = *t.display.gasInjTime.constValue();
    raw.reducerTemp = *t.display.reducerTemp.constValue();
    raw.gasPress = *t.display.gasPress.constValue();
    raw.rpm = *t.display.rpm.constValue();
    raw.lambda = *t.display.lambda.constValue();
    raw.sensorType = *t.config.pressSensor.sensorType.constValue();
    raw.probeType = *t.config.lambdaSensor.type.constValue();
    raw.engineType = *t.config.engine.engineType.constValue();
    raw.bMax = *t.calib.autoCalib.bMax.constValue();
    // The petrol ECU has a lock of its own. Without an ECU, or when its lock fails, the trims keep
    // the defaults of sIdleSampleRaw and the sample is still taken.
    if (cPetEcu* ecu = petEcu(); ecu && ecu->lock() == errOk) {
        raw.trimsAvailable = ecu->isConnected() && ecu->hasShortTrim() && ecu->hasLongTrim();
        raw.shortTrimPercent = ecu->getShortTrim();
        raw.longTrimPercent = ecu->getLongTrim();
        ecu->unlock();
    }
    const sIdleSample s = makeIdleSample(raw);
    // The values are matched by position, so their order must follow that of sSnapshot.
    snapshots.push({s.petMs, s.gasMs, s.shortTrim, s.longTrim, s.trimSum, s.reducerTemp, s.gasPress, s.mapEstimate,
                    s.tempFactor, s.rpm, s.lambda});
}

bool cBehemothIdleCalib::samplesReady() {
    // Counts the samples of the whole run, not those of the current phase.
    if (snapshots.count() < minSamples) return false;
    // A stall before a hold says nothing of the engine after it.
    const int look = std::min({20, snapshots.count() - heldFirstSample, snapshots.size()});
    // With 500 samples taken and the hold ended at 495, only the newest 5 are examined; right
    // after a hold there are none, and the check passes.
    for (int i = 0; i < look; ++i) {
        if (snapshots.get(i)->rpm == 0.0f) return false;
    }
    return true;
}

void cBehemothIdleCalib::goOnAfterHold() {
    // Moved even when no phase is measuring, because samplesReady() looks back no further than
    // this.
    heldFirstSample = snapshots.count();
    // A running phase starts over with its full duration, which also moves phaseFirstSample past
    // the samples from before the hold.
    if (timer.isRunning()) startPhaseTimer(timer.duration());
}

// Clock and first sample are set together, so that phaseMean() takes in nothing older than the
// phase.
void cBehemothIdleCalib::startPhaseTimer(std::uint32_t ms) {
    timer.setDuration(ms, true);
    phaseFirstSample = snapshots.count();
}

std::optional<float> cBehemothIdleCalib::phaseMean(float sSnapshot::*field, double fullDivisor) {
    // One sample is reckoned per 100 ms: a window of 5000 ms wants 50.
    const int n = static_cast<int>(windowMs / 100);
    const int taken = snapshots.count() - phaseFirstSample;
    const int used = std::min({n, taken, snapshots.size()});
    // Fewer than 20 samples give no mean at all, which also rules out a division by a zero count.
    if (used < 20) return std::nullopt;
    float sum = 0.0f;
    for (int i = 0; i < used; ++i) sum += snapshots.get(i)->*field;
    // With 50 wanted and 45 taken, the sum of 45 is divided by 45. Only a full window uses the
    // caller's fullDivisor.
    const double divisor = used == n ? fullDivisor : used;
    return static_cast<float>(sum / divisor);
}
