/*
 * Samples the controller and the petrol controller's trims at each tick, cuts the samples into
 * stretches at each reversal of the short trim, and reduces a steady stretch to one averaged
 * point. start() sets the coefficients, bins and counters that the later steps share. onSample()
 * then drives the rest: it takes a snapshot, looks for a reversal, and passes the finished stretch
 * to evaluateStretch(), which hands its point to addPoint(). The display is refreshed only after a
 * stretch has given a point.
 */
#include "calib/Calib_drive_obsolete.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/App_globals.h"
#include "calib/Calib_drive_bars.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"

namespace {

// From this firmware the start selects the program-side algorithm.
constexpr unsigned programAlgorithmFirmware = 10900;
constexpr unsigned char programAlgorithm = 3;
constexpr double effectiveOffsetMs = 0.3;   // the gas time's temperature term works above it

// The link counts when the reader is connected and both trims are valid,
// asked in this order under the record's lock.
bool petEcuLinkValid(cPetEcu* ecu) {
    // No record or a failed lock counts as no link.
    if (!ecu || ecu->lock() != errOk) return false;
    const bool valid = ecu->isConnected() && ecu->hasShortTrim() && ecu->hasLongTrim();
    ecu->unlock();
    return valid;
}

// The probe's signal on one scale, by config.lambdaSensor.type.
double normalisedLambda(unsigned type, double volts) {
    switch (type) {
    case 0: return volts;
    case 1: return volts * 0.2;
    case 2: return 1 - volts;
    case 3: return 1 - volts * 0.2;
    case 4: return (volts - 0.8) * 1.25;
    case 5: return volts * 0.2;
    default: return volts;
    }
}

}  // namespace

sObsoleteDriveInputs obsoleteDriveInputsFromGlobals() { return {gDevice, gPetEcu}; }

cObsoleteDriveCalib::sSnapshot obsoleteSnapshotOf(cDevTarvos& t, float shortTrimPct, float longTrimPct,
                                                  bool lambdaUnused) {
    cObsoleteDriveCalib::sSnapshot s;
    s.petTime = static_cast<float>(*t.display.petInjTime.value() * 0.001);
    s.gasTime = static_cast<float>(*t.display.gasInjTime.value() * 0.001);
    // The store holds percent; the point's trim factor needs fractions.
    s.shortTrim = static_cast<float>(shortTrimPct * 0.01);
    s.longTrim = static_cast<float>(longTrimPct * 0.01);
    s.trimSum = s.shortTrim + s.longTrim;
    s.reducerTemp = static_cast<float>(*t.display.reducerTemp.value());
    // Sensor type 3 has its pressure doubled: a raw 75 gives 1.5 bar instead of 0.75.
    const double doubling = *t.config.pressSensor.sensorType.value() == 3 ? 2.0 : 1.0;
    s.gasPress = static_cast<float>(*t.display.gasPress.value() * doubling * 0.01);
    s.rpm = static_cast<float>(*t.display.rpm.value());
    const unsigned type = *t.config.lambdaSensor.type.value();
    const double volts = *t.display.lambda.value() / 51.0;
    s.lambdaVolts = type < 5 ? static_cast<float>(volts) : 0.0f;
    // Types 5 and up keep the default state 0, which obsoleteStretchPoint() accepts for either
    // trim direction.
    if (type < 5) s.lambdaState = static_cast<float>(normalisedLambda(type, volts)) >= 0.5f ? 1 : -1;
    if (lambdaUnused) s.lambdaState = 0;
    return s;
}

// Averages the samples into one point, but gives up at the first doubt. point is written only on
// success, so the caller's value is untouched when this returns false.
bool obsoleteStretchPoint(const std::vector<cObsoleteDriveCalib::sSnapshot>& records, float pgNomBar,
                          int trimDirection, cObsoleteDriveCalib::sCDPoint& point) {
    static const float root333 = std::sqrt(333.15f);
    if (records.empty()) return false;
    float sShort = 0, sLong = 0, sGas = 0, sPet = 0, sPress = 0, sTemp = 0, sRpm = 0;
    bool lambdaMatch = false;
    for (const auto& r : records) {
        // One implausible sample discards the whole stretch, not just itself. Each test is written
        // so that a not-a-number value fails it.
        const bool plausible = r.gasTime > 0 && r.petTime > 0 && r.petTime <= 15 &&
                               std::fabs(static_cast<double>(r.gasPress) - pgNomBar) <= 0.4 && r.gasPress >= 0.75f &&
                               r.shortTrim >= -0.25f && r.shortTrim <= 0.25f && r.longTrim >= -0.5f &&
                               r.longTrim <= 0.5f;
        if (!plausible) return false;
        sShort += r.shortTrim;
        sLong += r.longTrim;
        sGas += r.gasTime;
        sPet += r.petTime;
        sPress += r.gasPress;
        sTemp += r.reducerTemp;
        sRpm += r.rpm;
        // A single sample with the probe on the side of the new trim direction, or with the probe
        // unused, is enough for the whole stretch.
        if (r.lambdaState == 0 || r.lambdaState == trimDirection) lambdaMatch = true;
    }
    const float n = static_cast<float>(records.size());
    const float mShort = sShort / n, mLong = sLong / n, mGas = sGas / n, mPet = sPet / n;
    const float mPress = sPress / n, mTemp = sTemp / n, mRpm = sRpm / n;
    if (!lambdaMatch) return false;
    for (const auto& r : records) {
        // Steady means each petrol time lies within 10 % of the mean: for a mean of 5 ms, from 4.5
        // to 5.5 ms.
        if (std::fabs(static_cast<double>(r.petTime) - mPet) > 0.1 * mPet) return false;
    }
    const float trimFactor = static_cast<float>(1.0 + mShort + mLong);
    const float tempFactor = static_cast<float>(std::sqrt(273.15 + mTemp));
    if (!(trimFactor != 0) || !(tempFactor != 0)) return false;   // also not-a-number
    cObsoleteDriveCalib::sCDPoint p;
    // Takes the trims back out: 5.5 ms with mean trims of 0.06 and 0.04 gives 5.5 / 1.1 = 5 ms.
    p.petTime = static_cast<float>(mPet / static_cast<double>(trimFactor));
    // Scales the part above 0.3 ms to 60 degrees by the root of the absolute temperatures. At 20
    // degrees 6.3 ms becomes 6.0 * 1.066 + 0.3, about 6.70 ms; at 60 degrees it stays 6.3 ms.
    p.gasTime = static_cast<float>((mGas - effectiveOffsetMs) * root333 / tempFactor + effectiveOffsetMs);
    p.press = mPress;
    p.rpm = saturatedTrunc<int>(mRpm).value_or(0);
    if (!(p.petTime > 0 && p.petTime <= 15 && p.gasTime > 0 && p.press >= 0.75f && p.rpm >= 400)) return false;
    point = p;
    return true;
}

cObsoleteDriveCalib::cObsoleteDriveCalib(iDriveCalibView* owner, sObsoleteDriveInputs inputs)
    : cDriveCalib(owner), in_(inputs) {
    // evaluateStretch() never copies more samples than the ring holds, so this buffer does not
    // grow during a run.
    stretch_.reserve(ringSize);
    points.reserve(200);
}

void cObsoleteDriveCalib::start() {
    owner->resetStrip(eDriveStrip::ShortTermTrimSR);
    owner->resetStrip(eDriveStrip::LambdaSR);
    points.clear();
    trimDirection = 0;
    // At the ring's size the counter fails the length test in onSample(), so the first reversal
    // yields no point: its stretch has no known beginning.
    samplesSinceReversal = snapshots.size();
    owner->setLabelText(eDriveLabel::CurrentKLL, owner->numberText(owner->GetK(), "0.000"));
    owner->setLabelText(eDriveLabel::PointCountLL, "0");
    if (in_.tree && in_.tree->lock() == errOk) {
        pdMaxBar = static_cast<float>(*in_.tree->config.engine.pdMax.value() * 0.001);
        pgNomBar = static_cast<float>(*in_.tree->config.engine.pgNom.value() * 0.01);
        in_.tree->unlock();
    }
    const float s = pgNomBar + pdMaxBar;
    if (s > 0) {
        // The two coefficients add up to 1. With pgNomBar 1.2 and pdMaxBar 0.8 they are 1.4 / 2 =
        // 0.7 and 0.6 / 2 = 0.3. A pdMaxBar of 0.2 or less leaves coefB at zero or below, and
        // addPoint() then takes no points.
        coefA = static_cast<float>((pgNomBar + 0.2) / s);
        coefB = static_cast<float>((pdMaxBar - 0.2) / s);
    } else {
        coefA = 0.6f;
        coefB = 0.4f;
    }
    // Must precede the drawing below, because drawCurve() reads curK. Both values stand until the
    // first fit.
    curK = owner->GetK();
    curBMax = owner->GetBMax();
    std::fill(std::begin(binGasSum), std::end(binGasSum), 0.0f);
    std::fill(std::begin(binPetSum), std::end(binPetSum), 0.0f);
    std::fill(std::begin(binPressSum), std::end(binPressSum), 0.0f);
    std::fill(std::begin(binCount), std::end(binCount), 0);
    if (owner->debugView()) {
        owner->copyGridToChart();
        drawCurve(owner->GetBMax(), drive_colour::red);
        owner->PaintChart();
    }
    if (in_.tree && in_.tree->lock() == errOk) {
        // At 10900 and below the setting stays as it is.
        if (*in_.tree->controller.softwareVer.value() > programAlgorithmFirmware) {
            *in_.tree->config.injector.typeOfAlgorithm.value() = programAlgorithm;
            in_.tree->config.injector.typeOfAlgorithm.setWriteRequest(1);
        }
        in_.tree->unlockAndNotify();
    }
}

cObsoleteDriveCalib::sSnapshot* cObsoleteDriveCalib::takeSnapshot() {
    if (in_.tree && in_.tree->lock() == errOk) {
        copy_.assign(*in_.tree);
        in_.tree->unlock();
    }
    // Both trims from one update of the record.
    float shortPct = 0, longPct = 0;
    // The link was checked under an earlier lock; if this one fails, the sample carries zero
    // trims.
    if (in_.petEcu && in_.petEcu->lock() == errOk) {
        shortPct = in_.petEcu->getShortTrim();
        longPct = in_.petEcu->getLongTrim();
        in_.petEcu->unlock();
    }
    snapshots.push(obsoleteSnapshotOf(copy_, shortPct, longPct, owner->useLambdaIndex() == 1));
    return snapshots.get(0);
}

void cObsoleteDriveCalib::goOnAfterHold() {
    // Only the trim following starts over; the points, the bins and the fitted values stay, so the
    // run builds on what it has.
    snapshots.clear();
    trimDirection = 0;
    samplesSinceReversal = snapshots.size();
}

void cObsoleteDriveCalib::onSample() {
    if (!petEcuLinkValid(in_.petEcu)) return;
    // A copy of the newest sample, which is already in the ring; the one before it is therefore at
    // index 1.
    const sSnapshot rec = *takeSnapshot();
    owner->pushStrip(eDriveStrip::ShortTermTrimSR, static_cast<double>(rec.trimSum) * 100.0);
    owner->pushStrip(eDriveStrip::LambdaSR, rec.lambdaVolts);
    bool reversal = false;
    ++samplesSinceReversal;
    // The first sample of a run has nothing before it to compare with.
    if (snapshots.count() < 2) return;
    const sSnapshot& prev = *snapshots.get(1);
    // Equal trims change nothing, so a plateau does not end a stretch: while rising, 0.02, 0.03,
    // 0.03, 0.01 reverses only at 0.01.
    if (prev.shortTrim > rec.shortTrim && trimDirection != -1) {
        trimDirection = -1;
        reversal = true;
    }
    if (prev.shortTrim < rec.shortTrim && trimDirection != 1) {
        trimDirection = 1;
        reversal = true;
    }
    if (!reversal) return;
    // A stretch as long as the ring or longer is dropped, since its beginning may already be
    // overwritten.
    if (samplesSinceReversal < snapshots.size() && evaluateStretch()) {
        if (owner->debugView()) {
            // Copying the grid first wipes the old curve and bin marks but keeps the point dots,
            // which drawPoint() puts on the grid bitmap.
            owner->copyGridToChart();
            drawCurve(owner->GetBMax(), drive_colour::red);
            drawBins();
            owner->PaintChart();
        }
        showProgress();
    }
    // Reset at each reversal, whether or not it gave a point. Reversals at samples 10 and 25 leave
    // the counter at 15, so the stretch is samples 25 down to 11.
    samplesSinceReversal = 0;
}

void cObsoleteDriveCalib::showProgress() {
    float counts[binCountMax];
    int total = 0;
    for (int i = 0; i < binCountMax; ++i) {
        counts[i] = static_cast<float>(binCount[i]);
        // Counts binned points only; one at 1000 rpm or less is in points but not in this total.
        total += binCount[i];
    }
    showDriveBinBars(*owner, counts);
    owner->setLabelText(eDriveLabel::PointCountLL, std::to_string(total));
    owner->setLabelText(eDriveLabel::CurrentKLL, owner->numberText(curK, "0.00000"));
}

bool cObsoleteDriveCalib::evaluateStretch() {
    // The count guards against reading samples that a clear has removed.
    const int n = std::min({samplesSinceReversal, snapshots.count(), snapshots.size()});
    if (n <= 0) return false;
    stretch_.clear();
    for (int i = 0; i < n; ++i) stretch_.push_back(*snapshots.get(i));
    sCDPoint p;
    if (!obsoleteStretchPoint(stretch_, pgNomBar, trimDirection, p)) return false;
    addPoint(p);
    return true;
}
