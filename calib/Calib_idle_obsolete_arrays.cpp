// The evaluation of the drive arrays the controller recorded during its own
// idle calibration: petrol and gas points, paired by engine speed, give the
// gas multiplier k and the offset tau.

#include <algorithm>
#include <vector>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/Calib_idle_view.h"
#include "calib/Calib_saturate.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_translation.h"

namespace {

// All three drive arrays are indexed up to this bound, so none of them may be shorter.
constexpr int driveEntries = 75;
constexpr int pairRpmAbove = 1000;   // pairs at or below this speed do not count

// True for 10801 to 10900, where computeMultiplier leaves k and tau alone; 10800 and 10901
// themselves still get values.
bool writesNothing(unsigned firmware) { return firmware > 10800 && firmware < 10901; }
// Stored units per 1.0: a multiplier of 1.25 becomes 1280 below firmware 10900 and 1250 from there
// on.
double kScaleOf(unsigned firmware) { return firmware < 10900 ? 1024.0 : 1000.0; }

}  // namespace

// Points of equal speed are ties, which the stable sorts leave in recorded order.
bool pointRpmLess(const cObsoleteIdleCalib::sCIPoint& a, const cObsoleteIdleCalib::sCIPoint& b) {
    return a.rpm < b.rpm;
}

// Puts the window back to its resting look before reading any data, so the early returns below
// leave it ready for another start.
void cObsoleteIdleCalib::evaluateDriveArrays() {
    done = true;
    owner->setProgressPosition(0);
    owner->setStartBrush(idle_colour::black);
    owner->setStartCaption(i18n::gettext("F7 Start"));
    owner->setLabelVisible(eIdleLabel::Label24, false);
    owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
    owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
    owner->setStatusText(i18n::gettext("Press Start to begin."));

    cDevTarvos tree;
    if (!snapshotLiveTree(tree)) return;
    const unsigned short* petrol = tree.drivePetrol.value();
    const unsigned short* gas = tree.driveGas.value();
    const unsigned short* speed = tree.driveRpm.value();
    std::vector<sCIPoint> petrolPoints;
    std::vector<sCIPoint> gasPoints;
    for (int i = 0; i < driveEntries; ++i) {
        const unsigned p = petrol[i], g = gas[i], r = speed[i];
        // An entry with all three values zero ends the list. A non-zero gas time decides the kind:
        // petrol 4200 beside gas 5600 gives a gas point of 5.6 ms, and the 4200 is dropped.
        if (p == 0 && g == 0 && r == 0) break;
        if (g != 0)
            gasPoints.push_back({static_cast<float>(g * 0.001), static_cast<int>(r)});
        else
            petrolPoints.push_back({static_cast<float>(p * 0.001), static_cast<int>(r)});
    }
    if (gasPoints.empty() || petrolPoints.size() < 2) return;
    std::stable_sort(petrolPoints.begin(), petrolPoints.end(), pointRpmLess);
    std::stable_sort(gasPoints.begin(), gasPoints.end(), pointRpmLess);
    pairPoints(petrolPoints, gasPoints);
}

// Needs petrolPoints sorted by rising speed. Each gas point gets its petrol time from a straight
// line: with 4.0 ms at 800 rpm and 3.0 ms at 1200, gas at 1000 rpm pairs with 3.5 ms.
void cObsoleteIdleCalib::pairPoints(const std::vector<sCIPoint>& petrolPoints, const std::vector<sCIPoint>& gasPoints) {
    if (petrolPoints.size() < 2) return;
    std::vector<sCIPair> pairs;
    pairs.reserve(gasPoints.size());
    const std::size_t last = petrolPoints.size() - 1;
    for (const sCIPoint& g : gasPoints) {
        // Stays between 1 and last so that both neighbours exist; a gas speed outside the petrol
        // range is extrapolated from the nearest end segment.
        std::size_t i = 1;
        while (i < last && petrolPoints[i].rpm < g.rpm) ++i;
        const sCIPoint& a = petrolPoints[i - 1];
        const sCIPoint& b = petrolPoints[i];
        const float dt = static_cast<float>(double(b.injTime) - a.injTime);
        const float dr = static_cast<float>(b.rpm - a.rpm);
        float slope = 0, intercept;
        if (dr != 0) {
            slope = static_cast<float>(double(dt) / dr);
            intercept = static_cast<float>(a.injTime - double(a.rpm) * slope);
        } else {
            // Two petrol points at one speed have no slope, so their midpoint is used: 4.0 and 4.4
            // ms give 4.2.
            intercept = static_cast<float>(a.injTime + 0.5 * dt);
        }
        const float pet = static_cast<float>(double(g.rpm) * slope + intercept);
        pairs.push_back({pet, g.injTime, g.rpm});
    }
    computeMultiplier(pairs);
}

// Averages the pairs first and divides once. Mean times of 4.0 ms petrol and 5.8 ms gas give
// offset 0.8 and multiplier 1.25, written as 1250 and 800 at scale 1000.
void cObsoleteIdleCalib::computeMultiplier(const std::vector<sCIPair>& pairs) {
    if (pairs.empty()) return;
    cDevTarvos* live = gDevice;
    if (!live || live->lock() != errOk) return;
    const unsigned firmware = *live->controller.softwareVer.value();
    live->unlock();
    if (writesNothing(firmware)) return;

    float petSum = 0, gasSum = 0;
    int count = 0;
    for (const sCIPair& p : pairs) {
        if (p.rpm <= pairRpmAbove) continue;
        ++count;
        petSum += p.petInjTime;
        gasSum += p.gasInjTime;
    }
    if (count == 0) return;
    const float meanPet = petSum / count;
    const float meanGas = gasSum / count;
    // Only extrapolation gives a mean petrol time of 0 or less; it would
    // write a clamped k and a negative offset from nothing measured.
    if (!(meanPet > 0)) return;
    float offset = static_cast<float>(meanPet * 0.2);
    if (offset > 1.0f) offset = 1.0f;
    const float difference = meanGas - offset;
    float multiplier = difference / meanPet;
    // The negated comparison also sends a NaN to the lower limit.
    if (multiplier > 2.0f)
        multiplier = 2.0f;
    else if (!(multiplier >= 0.5f))
        multiplier = 0.5f;

    // The lock was released during the arithmetic and is taken again to write; if that fails, k is
    // neither written nor shown.
    if (live->lock() != errOk) return;
    const double f = kScaleOf(*live->controller.softwareVer.value());
    *live->calib.autoCalib.k.value() = saturatedTrunc<unsigned short>(multiplier * f).value_or(0);
    *live->calib.autoCalib.tau.value() = saturatedTrunc<short>(offset * f).value_or(0);
    live->unlockAndNotify();
    multiplierWritten = true;

    owner->setKText(owner->numberText(multiplier, "0.00"));
    owner->setKVisible(true);
    owner->setKCaptionVisible(true);
}
