// The PC-side measurement: a petrol window and a gas window of steady idle,
// then the multiplier from the two.

#include <cmath>
#include <string>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/Calib_idle_view.h"
#include "calib/Calib_saturate.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

// Also the fewest samples needed after an empty buffer before a tick can count as steady.
constexpr int stabilityDepth = 15;     // newest samples whose spread is tested
constexpr float lowestIdleRpm = 400;

void hideValueLabels(iIdleCalibView* view) {
    view->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
    view->setLabelVisible(eIdleLabel::Label24, false);
    view->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
}

// A mean trim beyond +-0.9 is not believed.
float believedTrim(float trim) { return trim < -0.9 || trim > 0.9 ? 0.0f : trim; }

// Brings the raw reading to a common 0.5 threshold. Raw 153 is 3.0: type 1 scales it to 0.6, rich,
// while the inverted type 3 makes it 0.4, lean.
int lambdaStateOf(unsigned type, unsigned raw) {
    const float v = static_cast<float>(raw / 51.0);
    float signal;
    switch (type) {
        case 0: signal = v; break;
        case 1: signal = static_cast<float>(v * 0.2); break;
        case 2: signal = static_cast<float>(1 - v); break;
        case 3: signal = static_cast<float>(1 - v * 0.2); break;
        case 4: signal = static_cast<float>((v - 0.8) * 1.25); break;
        default: return 0;   // wide-band, no probe, unknown: no usable signal
    }
    return signal >= 0.5 ? 1 : -1;
}

}  // namespace

// Starts a run with the petrol window and clears both fuels' averages. The sample buffer, kAvg and
// kCount are not touched here.
void cObsoleteIdleCalib::resetMeasurement() {
    wantedFuel = idleFuelPetrol;
    owner->setProgressMin(0);
    owner->setProgressMax(minSamples);
    owner->setProgressStartColour(idle_colour::red);
    owner->setProgressEndColour(idle_colour::red);
    // From 0 the filter has to climb to the real speed: at a constant 800 rpm it comes within the
    // 50 rpm of checkStability on the 30th sample.
    avgRpm = 0;
    avgRpmAfresh = false;
    stableCount = 0;
    gasPetMs = gasRpm = gasMs = gasPressFactor = gasTempFactor = gasLongTrim = gasShortTrim = 0;
    petMs = petRpm = petLongTrim = petShortTrim = 0;
    cDevTarvos* live = gDevice;
    // finishGasPhase uses these two pressures for the whole run; if the lock fails they keep their
    // previous values.
    if (live && live->lock() == errOk) {
        pdMaxValue = static_cast<float>(*live->config.engine.pdMax.value() * 0.001);
        pgNomValue = static_cast<float>(*live->config.engine.pgNom.value() * 0.001);
        *live->calib.autoCalib.bMax.value() = 15000;
        live->unlockAndNotify();
    }
    owner->setDotBrush(idle_colour::red);
    owner->repaintChart();
    // The repaint takes the marks away, so wanted and shown are cleared together and the next
    // sample sees no change to draw.
    marksWanted = false;
    marksShown = false;
    markRpm = 0;
}

void cObsoleteIdleCalib::goOnAfterHold() {
    // wantedFuel and the petrol averages are kept, so a hold during the gas window resumes with
    // gas.
    if (way_ != eWay::pcSide) return;
    stableCount = 0;
    // The emptied buffer reads as zeros, which keeps checkStability at 0 until enough new samples
    // have arrived.
    snapshots.clear();
    avgRpmAfresh = true;
    owner->setProgressPosition(0);
}

void cObsoleteIdleCalib::clearChart() {
    marksWanted = false;
    owner->repaintChart();
    owner->setProgressPosition(0);
}

const cObsoleteIdleCalib::sICSnapshot& cObsoleteIdleCalib::sampleAt(int i) const {
    // Static, so the returned reference stays valid after the call.
    static const sICSnapshot never{};
    if (i < 0 || i >= snapshots.count() || i >= snapshots.size()) return never;
    return *snapshots.get(i);
}

const cObsoleteIdleCalib::sICSnapshot* cObsoleteIdleCalib::takeSnapshot() {
    static const float referenceRoot = static_cast<float>(std::sqrt(333.15));
    cDevTarvos tree;
    snapshotLiveTree(tree);
    sICSnapshot s;
    s.petMs = static_cast<float>(*tree.display.petInjTime.value() * 0.001);
    s.gasMs = static_cast<float>(*tree.display.gasInjTime.value() * 0.001);
    s.reducerTemp = static_cast<float>(*tree.display.reducerTemp.value());
    s.rpm = static_cast<float>(*tree.display.rpm.value());
    // Sensor type 3 counts double: a reading of 120 is 2.4 bar there and 1.2 bar otherwise.
    const int pressScale = *tree.config.pressSensor.sensorType.value() == 3 ? 2 : 1;
    s.gasPress = static_cast<float>(*tree.display.gasPress.value() * pressScale * 0.01);
    s.gasPressCopy = s.gasPress;
    // The factor is 1 at 60 degrees Celsius and grows as the gas gets colder: at 20 degrees it is
    // about 1.066.
    const float kelvinRoot = static_cast<float>(std::sqrt(s.reducerTemp + 273.15));
    s.tempFactor = referenceRoot / kelvinRoot;
    if (gPetEcu) {
        // Connection, availability and both values are read under one lock, so the trims belong
        // together. Otherwise both stay 0, which finishGasPhase treats as no correction.
        gPetEcu->lock();
        if (gPetEcu->isConnected() && gPetEcu->hasShortTrim() && gPetEcu->hasLongTrim()) {
            s.shortTrim = static_cast<float>(gPetEcu->getShortTrim() * 0.01);
            s.longTrim = static_cast<float>(gPetEcu->getLongTrim() * 0.01);
        }
        gPetEcu->unlock();
    }
    s.trimSum = s.shortTrim + s.longTrim;
    s.lambdaState = lambdaStateOf(*tree.config.lambdaSensor.type.value(), *tree.display.lambda.value());
    // After the push the new sample is index 0, where checkStability and the averages expect the
    // newest one.
    snapshots.push(s);
    return snapshots.get(0);
}

// One tick: sample, filter the speed, count or reset the steady ticks, then pass a complete window
// to the phase of the wanted fuel. The resets come before the count is tested, so a single bad
// tick discards the window.
void cObsoleteIdleCalib::processSample() {
    // Marks are redrawn only when their visibility changes; a new markRpm alone does not move
    // marks already shown.
    if (marksWanted != marksShown) {
        owner->repaintChart();
        if (marksWanted) drawRpmMarks(static_cast<float>(markRpm - 200), static_cast<float>(markRpm + 200));
        marksShown = marksWanted;
    }

    // Stays -2 without a device or its lock, and is then compared with wantedFuel like a real
    // reading.
    int fuel = -2;
    cDevTarvos* live = gDevice;
    if (live && live->lock() == errOk) {
        const unsigned k = *live->calib.autoCalib.k.value();
        fuel = *live->display.currFuel.value();
        live->unlock();
        owner->setKText(owner->numberText(k * 0.001, "0.00"));
    }

    const sICSnapshot* sample = takeSnapshot();
    owner->setDotBrush(wantedFuel == idleFuelPetrol ? idle_colour::red : idle_colour::lime);
    // The new sample weighs one eleventh: 800 followed by 910 gives 810. This must precede
    // checkStability, which compares the newest sample with the result.
    avgRpm = avgRpmAfresh ? sample->rpm : static_cast<float>((avgRpm * 10.0 + sample->rpm) / 11.0);
    avgRpmAfresh = false;
    checkStability();
    // Has to follow checkStability, which may just have counted this tick.
    if (sample->rpm < lowestIdleRpm) stableCount = 0;
    // Only the wanted fuel counts: without a switch, petrol running would be
    // taken for gas and an estimate near 1 written into k.
    if (fuel != wantedFuel) stableCount = 0;
    owner->setProgressPosition(stableCount);

    // The gas window is only comparable near the petrol speed, so drifting away drops the petrol
    // result and starts over. The filtered speed is used so that one outlier does not do this:
    // from 800, a sample of 1500 moves it only to about 864.
    if (wantedFuel == idleFuelGas && std::fabs(avgRpm - petRpm) > 200) {
        stableCount = 0;
        wantedFuel = idleFuelPetrol;
        owner->setProgressPosition(0);
        owner->setProgressStartColour(idle_colour::red);
        owner->setProgressEndColour(idle_colour::red);
        owner->setStatusText(i18n::gettext("Waiting for a point..."));
        hideValueLabels(owner);
    }

    if (stableCount < minSamples) {
        owner->setProgressMax(minSamples);
        // While gas is wanted, a count of 0 changes nothing here, so the marks and the petrol text
        // set by finishPetrolPhase stay up.
        if (stableCount > 0) {
            marksWanted = true;
            markRpm = saturatedTrunc<int>(avgRpm).value_or(0);
            if (wantedFuel == idleFuelPetrol) owner->setStatusText(i18n::gettext("Analyzing..."));
        } else if (wantedFuel == idleFuelPetrol) {
            marksWanted = false;
            owner->setStatusText(i18n::gettext("Waiting for a point..."));
        }
        return;
    }
    const bool complete = isWindowComplete();
    if (stableCount == minSamples && !complete) owner->setProgressMax(maxSamples);
    if (!complete) return;
    if (wantedFuel == idleFuelPetrol)
        finishPetrolPhase();
    else
        finishGasPhase();
}

// Adds one steady tick or resets the count to 0. The newest speed must lie within 50 rpm of the
// filtered one, and the newest 15 may spread by 100 at most: 760 to 860 still counts, 760 to 861
// does not.
void cObsoleteIdleCalib::checkStability() {
    if (std::fabs(sampleAt(0).rpm - avgRpm) > 50) {
        stableCount = 0;
        return;
    }
    float lowest = 10000, highest = 0;
    for (int i = 0; i < stabilityDepth; ++i) {
        const float rpm = sampleAt(i).rpm;
        // Zero means a standing engine or a slot not yet filled; neither may pass as steady idle.
        if (rpm == 0) {
            stableCount = 0;
            return;
        }
        if (rpm < lowest) lowest = rpm;
        if (rpm > highest) highest = rpm;
    }
    if (highest - lowest > 100)
        stableCount = 0;
    else
        ++stableCount;
}

bool cObsoleteIdleCalib::isWindowComplete() {
    if (stableCount < minSamples) return false;
    if (stableCount >= maxSamples) {
        // With kCount at 0 the next accepted ratio replaces kAvg instead of being averaged with
        // it.
        kCount = 0;
        return true;
    }
    const int newest = sampleAt(0).lambdaState;
    for (int i = 1; i < stableCount; ++i)
        if (sampleAt(i).lambdaState != newest) return true;
    return false;
}

// Averages the newest samples, 20 at ten ticks per second. That is fewer than a window holds, so
// all of them come from steady petrol idle. The results are the reference for the gas window.
void cObsoleteIdleCalib::finishPetrolPhase() {
    const int n = averageSamples;
    petMs = petRpm = petLongTrim = petShortTrim = 0;
    for (int i = 0; i < n; ++i) {
        const sICSnapshot& s = sampleAt(i);
        petMs += s.petMs;
        petRpm += s.rpm;
        petLongTrim += s.longTrim;
        petShortTrim += s.shortTrim;
    }
    petMs /= n;
    petRpm /= n;
    petLongTrim /= n;
    petShortTrim /= n;
    // Each trim is judged on its own, so rejecting one leaves the other in use.
    petLongTrim = believedTrim(petLongTrim);
    petShortTrim = believedTrim(petShortTrim);

    stableCount = 0;
    owner->setProgressPosition(0);
    // From here processSample resets the count until the controller reports gas, so no petrol tick
    // enters the gas window.
    wantedFuel = idleFuelGas;
    owner->setProgressStartColour(idle_colour::lime);
    owner->setProgressEndColour(idle_colour::lime);
    owner->setLabelText(eIdleLabel::Label_Petrol_idle_Low, owner->numberText(petMs, "0.00") + " ms");
    owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, true);
    const int rpm = saturatedTrunc<int>(petRpm).value_or(0);
    owner->setLabelText(eIdleLabel::Label_RPM_Adapt, std::to_string(rpm) + " " + i18n::gettext("rpm"));
    owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, true);
    owner->setStatusText(i18n::gettext("Petrol inj. time:"));
    markRpm = rpm;
    marksWanted = true;
}

// Compares the measured gas time with the one expected from the petrol time, pressure, temperature
// and trims. The ratio becomes k, and a new petrol window follows whatever the outcome.
void cObsoleteIdleCalib::finishGasPhase() {
    const int n = averageSamples;
    // Rises linearly with the petrol time, from 0.2 at 0.3 ms to pdMaxValue at 15.3 ms. With
    // pdMaxValue 1.2 and petMs 3.3 it is 0.4.
    const float offsetM = static_cast<float>((pdMaxValue - 0.2) * (petMs - 0.3) / 15 + 0.2);
    gasPetMs = gasRpm = gasMs = gasPressFactor = gasTempFactor = gasLongTrim = gasShortTrim = 0;
    for (int i = 0; i < n; ++i) {
        const sICSnapshot& s = sampleAt(i);
        gasPetMs += s.petMs;
        gasRpm += s.rpm;
        gasMs += s.gasMs;
        gasLongTrim += s.longTrim;
        gasShortTrim += s.shortTrim;
        gasTempFactor += s.tempFactor;
        // Nominal over measured pressure: with pdMaxValue 1.2, pgNomValue 1.0, offsetM 0.4 and 1.2
        // bar this is 2.2 / 1.6 = 1.375. A sum of 0 or less counts as 1, which avoids the
        // division.
        const float q = s.gasPress + offsetM > 0
                            ? static_cast<float>((double(pdMaxValue) + pgNomValue) / (double(s.gasPress) + offsetM))
                            : 1.0f;
        gasPressFactor += q;
    }
    gasPetMs /= n;
    gasRpm /= n;
    gasMs /= n;
    gasPressFactor /= n;
    gasTempFactor /= n;
    gasLongTrim /= n;
    gasShortTrim /= n;

    if (std::fabs(gasRpm - petRpm) < 200) {
        const bool trims = idleTrimsAvailable();
        gasLongTrim = believedTrim(gasLongTrim);
        gasShortTrim = believedTrim(gasShortTrim);
        const double trimDivisor = 1.0 + gasLongTrim + gasShortTrim;
        float v = 0;
        if (trims) {
            if (trimDivisor != 0) {
                // Allows for the trims having moved between the fuels: 0.05 in total on petrol and
                // 0.15 on gas give 1.05 / 1.15, about 0.913.
                const float c = static_cast<float>((1.0 + petLongTrim + petShortTrim) / trimDivisor);
                v = static_cast<float>((gasPetMs - 0.3) * gasPressFactor * gasTempFactor * c);
            }
            if (std::fabs(gasLongTrim + gasShortTrim) > 0.25) kCount = 0;
        } else {
            // Without usable trims the petrol window's own time is the base, not the petrol time
            // seen during gas.
            v = static_cast<float>((petMs - 0.3) * gasPressFactor * gasTempFactor);
        }
        // v is still 0 when the trim divisor was 0, and negative for petrol times under 0.3 ms;
        // neither can be divided by.
        if (v > 0) {
            // With v at 4.0 and a gas time of 5.3 ms the ratio is 1.25, stored as 1250.
            const float r = static_cast<float>((gasMs - 0.3) / v);
            addChartPoint(petRpm, petMs);
            // A ratio outside these limits leaves k as it was, although the petrol point is
            // already on the chart.
            if (r > 0.4 && r < 1.8) {
                kAvg = static_cast<float>((double(kCount) * kAvg + r) / (kCount + 1));
                ++kCount;
                cDevTarvos* live = gDevice;
                if (live && live->lock() == errOk) {
                    *live->calib.autoCalib.k.value() = saturatedTrunc<unsigned short>(1000.0 * kAvg).value_or(0);
                    live->unlockAndNotify();
                }
            }
        }
    }
    restartPoint();
}

// Only the wish for marks is dropped here; the next processSample repaints the chart without them.
// kAvg and kCount carry over to the next pair.
void cObsoleteIdleCalib::restartPoint() {
    owner->setProgressPosition(0);
    owner->setProgressStartColour(idle_colour::red);
    owner->setProgressEndColour(idle_colour::red);
    owner->setStatusText(i18n::gettext("Waiting for a point..."));
    hideValueLabels(owner);
    wantedFuel = idleFuelPetrol;
    stableCount = 0;
    marksWanted = false;
}
