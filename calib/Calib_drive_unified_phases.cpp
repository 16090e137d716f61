/*
 * Takes the run through its phases, one method each, with phase naming the current one. A setup
 * phase asks for a fuel, waits until it is reached and starts the settling wait; the phase after
 * it gathers points through collectPoint, which sends the run back to a setup phase when the fuel
 * is lost. The idle part goes from petrol to gas and ends in evaluateIdle. The drive part gathers
 * petrol points once, then gas points in rounds that each close with a fit, until finalMultiplier
 * ends the run.
 */
#include "calib/Calib_drive_unified.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/core/App_phase_counter.h"
#include "calib/Calib_drive_unified_shared.h"
#include "calib/Calib_drive_view.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_translation.h"

using namespace unified_calib;

// ---------------------------------------------------------------- phases

void cUnifiedDriveCalib::phasePetIdleSetup() {
    setFuelMode(0);
    applyFuelMasks();
    // Stopped on each tick until the fuel is reached, so that no time from an earlier wait counts
    // towards the new one.
    timer.stop();
    owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext("Stabilize 2500 RPM on idle"));
    rpmLow = 0;
    rpmHigh = 1000;
    if (!isFuelReached()) return;
    drawPointMap();
    phase = 2;
    rpmStableTicks = 0;
    stableCount = 0;
    // Both lists go, because the gas idle phase also falls back to phase 1: petrol and gas
    // references then come from the same pass.
    idlePetPoints.clear();
    idleGasPoints.clear();
    // The wait starts here already and runs alongside the speed hold of phase 2.
    timer.setDuration(static_cast<std::uint32_t>(phaseDuration), true);
    showPointCounts();
}

void cUnifiedDriveCalib::phaseRpmHold() {
    rpmLow = idleRpmLow;
    rpmHigh = idleRpmHigh;
    setFuelMode(0);
    applyFuelMasks();
    if (!isFuelReached()) return;
    if (ring.count() < 10) {
        rpmStableTicks = 0;
        return;
    }
    const float rpm = ring.get(0)->rpm;
    if (rpm > idleRpmLow && rpm < idleRpmHigh) {
        const int t = rpmStableTicks;
        // The count before this tick is compared, so leaving takes rpmHoldTicks + 1 ticks in a row
        // within the window; one tick outside starts again from zero.
        rpmStableTicks = t + 1;
        if (t >= rpmHoldTicks) phase = 3;
    } else {
        rpmStableTicks = 0;
    }
}

void cUnifiedDriveCalib::phasePetIdlePoints() {
    rpmLow = idleRpmLow;
    rpmHigh = idleRpmHigh;
    setFuelMode(0);
    sCDPoint p;
    if (!collectPoint(1, p, 10)) return;
    if (p.rpm > idleRpmLow && p.rpm < idleRpmHigh) {
        // Without values from the petrol controller the load at idle can't be measured, so the
        // point gets the one that belongs to the assumed manifold pressure.
        if (!hasObdValues()) {
            p.gasPress = static_cast<float>(pressure + assumedIdleManifold);
            p.load = static_cast<float>(loadFraction(assumedIdleManifold) * 100.0);
        }
        idlePetPoints.push_back(p);
        ++phaseCounter;
        drawPointMap();
        showPointCounts();
        // The reference is formed once, when the list is full; evaluateIdle and the drive limits
        // rest on it.
        if (idlePetPoints.size() >= idleListPoints) {
            phase = 4;
            timer.setDuration(static_cast<std::uint32_t>(phaseDuration), true);
            averagePoints(idlePetPoints, idlePetRef);
        }
    }
    // Reached whether the point was kept or fell outside the speed window, so the next one needs a
    // steady run of its own.
    stableCount = 0;
}

void cUnifiedDriveCalib::phaseGasIdleSetup() {
    setFuelMode(1);
    applyFuelMasks();
    timer.stop();
    owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext("Stabilize 2500 RPM on idle"));
    rpmLow = idleRpmLow;
    rpmHigh = idleRpmHigh;
    if (!isFuelReached()) return;
    phase = 5;
    stableCount = 0;
    // Kept in phaseDuration as well, since collectPoint uses that when it finds the timer stopped.
    phaseDuration = settleLong;
    timer.setDuration(settleLong, true);
    showPointCounts();
}

void cUnifiedDriveCalib::phaseGasIdlePoints() {
    setFuelMode(1);
    // Comes before collecting: a correction has already set phase 1, and a point taken with the
    // old k must not be added.
    if (correctFromTrim()) return;
    sCDPoint p;
    if (!collectPoint(1, p, 10)) return;
    if (p.rpm > idleRpmLow && p.rpm < idleRpmHigh) {
        idleGasPoints.push_back(p);
        ++phaseCounter;
        drawPointMap();
        showPointCounts();
        if (idleGasPoints.size() >= idleListPoints) {
            averagePoints(idleGasPoints, idleGasRef);
            // Gives petrol the load of the gas reference. evaluateIdle then compares at equal
            // load, and k scales by the plain ratio of the petrol times: 4.4 ms on gas against 4.0
            // on petrol raises it by 10%.
            if (!hasObdValues()) {
                idlePetRef.mpow = idleGasRef.mpow;
                idlePetRef.obdMap = idleGasRef.obdMap;
                idlePetRef.load = idleGasRef.load;
                idlePetRef.gasPress = idleGasRef.gasPress;
            }
            // The limit of three fits counts from this idle result.
            fitCount = 0;
            evaluateIdle();
            bool cng = false;
            float k = 0;
            if (in_.tree->lock() == errOk) {
                cng = *in_.tree->config.injector.fuelType.value() == 1;
                k = static_cast<float>(*in_.tree->calib.autoCalib.k.value() * 0.001);
                in_.tree->unlock();
            }
            // With fuel type 1 the run ends after the idle part and the user is not asked.
            if (cng) {
                idleOnly = true;
            } else {
                // While the box is open the ticks only record samples (onSample),
                // so nothing ends or moves the run before the answer.
                questionOpen = true;
                const bool yes = owner->askHandOver(
                    "Mult: " + owner->numberText(k, "0.00") +
                    i18n::gettext("\nCalibration on idle finished.\nDo you want to continue calibration on drive?"));
                questionOpen = false;
                if (!yes) idleOnly = true;
            }
            if (idleOnly) {
                owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext(accomplishedText));
                owner->ResetView();
                // The gas masks of this phase must not stay in the controller.
                writeDefaultMasks();
                phase = 0;
                done = true;
            } else {
                phase = 6;
                owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext("Start calibration drive"));
                owner->setLabelText(eDriveLabel::LabelStatus, i18n::gettext("START CALIBRATION DRIVE"));
                driveShown = false;
                phaseDuration = settleLong;
                timer.setDuration(settleLong, true);
                rpmLow = 1000;
                rpmHigh = 10000;
            }
        }
    }
    stableCount = 0;
}

void cUnifiedDriveCalib::phasePetDriveSetup() {
    setFuelMode(0);
    applyFuelMasks();
    timer.stop();
    if (!isFuelReached()) return;
    phase = 7;
    stableCount = 0;
    rpmLow = 2000;
    rpmHigh = 10000;
    // Only the filtered lists are emptied. The drive points stay, so after a fallback to phase 6
    // the next filtering still uses those gathered before.
    goodPetPoints.clear();
    goodGasPoints.clear();
    phaseDuration = settleLong;
    timer.setDuration(settleLong, true);
    showPointCounts();
}

void cUnifiedDriveCalib::phasePetDrivePoints() {
    setFuelMode(0);
    const bool obd = hasObdValues();
    const float idlePet = idlePetRef.petTime;
    // Here loadLow and loadHigh hold petrol times in ms, as multiples of the idle time. At 3.5 ms
    // idle the window is 7 to 17.5 ms with controller values; without them a single point above 14
    // ms is wanted.
    if (obd) {
        loadLow = 2 * idlePet;
        loadHigh = 5 * idlePet;
    } else {
        loadLow = 4 * idlePet;
        loadHigh = 100000;
    }
    sCDPoint p;
    if (!collectPoint(6, p, 10)) return;
    if (obd) {
        if (p.rpm > 2000 && p.petTime > 2 * idlePet && p.petTime < 5 * idlePet) {
            drivePetPoints.push_back(p);
            filterPetPoints();
            drawPointMap();
            showPointCounts();
            ++phaseCounter;
            // filterPoints gives nothing below five drive points, so this can't be met earlier,
            // however small minPoints is.
            if (goodPetPoints.size() >= static_cast<std::size_t>(minPoints)) phase = 10;
        }
    } else if (p.rpm > 2000 && p.petTime > 4 * idlePet) {
        filterPetPoints();
        drawPointMap();
        showPointCounts();
        ++phaseCounter;
        // Held back until phase 9 has seen the same high petrol time on gas; only then does it
        // join the petrol points.
        pendingPoint = p;
        phase = 8;
    }
    stableCount = 0;
}

void cUnifiedDriveCalib::phaseGasCheckSetup() {
    setFuelMode(1);
    applyFuelMasks();
    timer.stop();
    if (!isFuelReached()) return;
    phase = 9;
    stableCount = 0;
    phaseDuration = settleShort;
    timer.setDuration(settleShort, true);
    showPointCounts();
}

void cUnifiedDriveCalib::phaseGasCheckPoint() {
    setFuelMode(1);
    sCDPoint p;
    // With n = 1, two steady ticks in a row are enough. The point only confirms that the engine is
    // still under high load; its values are not stored.
    if (!collectPoint(6, p, 1)) return;
    if (p.rpm > 2000 && p.petTime > 4 * idlePetRef.petTime) {
        bool turbo = false;
        if (in_.tree->lock() == errOk) {
            turbo = (*in_.tree->config.engine.engineType.value() & 1) != 0;
            in_.tree->unlock();
        }
        // The load was not measured, so the held point gets a fixed one by engine type, and its
        // time is cut by 5%, 14.0 ms becoming 13.3.
        pendingPoint.load = turbo ? 135.0f : 74.0f;
        pendingPoint.gasPress = turbo ? 2.5f : 2.0f;
        pendingPoint.petTime = static_cast<float>(pendingPoint.petTime * 0.95);
        drivePetPoints.push_back(pendingPoint);
        // Filled by hand, as filterPoints would return nothing for so few points.
        goodPetPoints.clear();
        goodPetPoints.push_back(pendingPoint);
        drawPointMap();
        showPointCounts();
        ++phaseCounter;
        phase = 10;
    }
    stableCount = 0;
}

// Entered after the petrol points and again after a fit that does not end the run. The wait starts
// anew, so the next points are taken with the new kB written.
void cUnifiedDriveCalib::phaseGasDriveSetup() {
    setFuelMode(1);
    applyFuelMasks();
    timer.stop();
    if (!isFuelReached()) return;
    phase = 11;
    stableCount = 0;
    phaseDuration = settleLong;
    timer.setDuration(settleLong, true);
    showPointCounts();
}

void cUnifiedDriveCalib::phaseGasDrivePoints() {
    const float idlePet = idlePetRef.petTime;
    loadLow = 2 * idlePet;
    loadHigh = 5 * idlePet;
    setFuelMode(1);
    sCDPoint p;
    if (!collectPoint(6, p, 18)) return;
    if (p.rpm > 2000 && p.petTime > 2 * idlePet && p.petTime < 5 * idlePet) {
        driveGasPoints.push_back(p);
        filterGasPoints();
        drawPointMap();
        showPointCounts();
        ++phaseCounter;
        // Ten points of which none lies near the line are dropped together; kept, they would go on
        // pulling the slope for later ones.
        if (goodGasPoints.empty() && driveGasPoints.size() >= 10) {
            driveGasPoints.clear();
        } else if (goodGasPoints.size() >= static_cast<std::size_t>(minPoints)) {
            phase = 10;
            ++fitCount;
            float delta = 0;
            // A rejected estimate reports no change and so ends the run: the
            // final multiplier starts again from the idle one. Collecting
            // again with the stepped k would make the next fit, which holds
            // k, take the step for a load coefficient.
            fitMultiplier(delta);
            goodGasPoints.clear();
            driveGasPoints.clear();
            // A change of kB by 0.004 counts as 4 against maxDeltaIndex. The third fit ends the
            // run whatever its change. finalMultiplier sets phase 0, so it has to come after phase
            // = 10.
            if (std::fabs(delta * 1000.0) <= owner->maxDeltaIndex() || fitCount >= 3) finalMultiplier();
            owner->ResetView();
        }
    }
    stableCount = 0;
}
