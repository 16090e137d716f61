/*
 * Turns live samples into the points and bin sums of the calibration. start() loads the
 * configuration and empties the bins; onSample() then takes a snapshot per tick and follows the
 * short-term trim. A reversal of the trim ends a half-cycle, whose samples are averaged, checked
 * and, if accepted, added to the point list, the chart and one bin. sinceSwitch ties these steps
 * together: it counts the samples since the last reversal, and a value at or above the ring's size
 * means that the stretch has no usable beginning.
 */
#include "calib/Calib_drive_behemoth.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/App_globals.h"
#include "app/core/App_sensor_tables.h"
#include "calib/Calib_drive_bars.h"
#include "calib/Calib_drive_unified.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"

namespace {

constexpr unsigned revisionFirmware = 1101336;

// The link counts when the reader is connected and both trims are valid,
// asked in this order under the record's lock.
bool petEcuLinkValid(cPetEcu* ecu) {
    // A null reader or a failed lock counts as no link, and unlock() is reached only after a
    // successful lock.
    if (!ecu || ecu->lock() != errOk) return false;
    const bool valid = ecu->isConnected() && ecu->hasShortTrim() && ecu->hasLongTrim();
    ecu->unlock();
    return valid;
}

// {voltage coefficient, pressure coefficient} of the rails that carry them.
struct sOffsetCoef {
    float volt, press;
};
constexpr sOffsetCoef offsetCoefTable[2] = {{0.5f, 0.5f}, {0.2f, 0.3f}};   // rail codes 2 and 3

}  // namespace

sBehemothDriveInputs behemothDriveInputsFromGlobals() {
    sBehemothDriveInputs in;
    in.tree = gDevice;
    in.petEcu = gPetEcu;
    // Captures nothing, so the sensor tables are read when the curve is asked for, while the tree
    // and reader pointers are fixed here.
    in.curve = [](unsigned rail, unsigned fuelRow, unsigned revision) {
        return unifiedCurveFromTables(gSensorTables, rail, fuelRow, revision);
    };
    return in;
}

sBehemothOffset behemothOffsetFor(unsigned rail, unsigned revision, unsigned pgNomRaw, unsigned firmware,
                                  unsigned fuelType,
                                  const std::function<tOffsetCurve(unsigned, unsigned, unsigned)>& curveOf) {
    sBehemothOffset o;
    o.pgNom = static_cast<float>(pgNomRaw * 0.01);
    // Older firmware and revision numbers above 3 fall back to revision 0.
    if (firmware < revisionFirmware || revision > 3) revision = 0;
    // A raw value of 0 becomes 0.5 bar, which also keeps it out of the pressure shift below, as
    // that needs more than 0.5.
    if (!(o.pgNom >= 0.5f)) o.pgNom = 0.5f;
    const unsigned fuelRow = fuelType > 1 ? 1 : fuelType;
    const bool revised = rail == 2 || rail == 3;
    const unsigned curveRail = rail >= 7 ? 1 : rail;
    // Without a curve source the base is all zeros, so the result is the shift alone.
    const tOffsetCurve base = curveOf ? curveOf(curveRail, fuelRow, revised ? revision : 0) : tOffsetCurve{};
    float shift = 0;
    o.voltCorrection = revised;
    if (revised) {
        const sOffsetCoef c = offsetCoefTable[rail - 2];
        o.voltCoef = c.volt;
        o.pressCoef = c.press;
        if (o.pgNom > 0.5f && o.pgNom < 3.0f) {
            // For rail code 2, f is about 0.714: 1.1 bar gives no shift, 1.8 bar gives 0.5, which
            // is also the upper limit, and below 0.8 bar the shift stays at about -0.214. From 3
            // bar upwards this block is skipped and the shift is 0.
            const float f = static_cast<float>(o.pressCoef * 10.0 / 7.0);
            shift = static_cast<float>((o.pgNom - 1.1) * f);
            const float lowest = static_cast<float>(-0.3 * f);
            if (lowest > shift) shift = lowest;
            if (shift > o.pressCoef) shift = o.pressCoef;
        }
    }
    for (std::size_t i = 0; i < o.curve.size(); ++i) o.curve[i] = base[i] + shift;
    return o;
}

cBehemothDriveCalib::cBehemothDriveCalib(iDriveCalibView* owner, sBehemothDriveInputs inputs)
    : cDriveCalib(owner), in_(std::move(inputs)) {
    // A half-cycle never exceeds the ring, so refilling this buffer needs no new allocation.
    stretch_.reserve(ringSize);
    points.reserve(200);
}

void cBehemothDriveCalib::start() {
    owner->resetStrip(eDriveStrip::ShortTermTrimSR);
    owner->resetStrip(eDriveStrip::LambdaSR);
    points.clear();
    savedK = owner->GetK();
    savedKB = owner->GetKB();
    // These zeros stand if the tree is missing or cannot be locked; the run then starts with rail
    // 0 and 0.5 bar.
    unsigned rail = 0, revision = 0, pgNomRaw = 0, firmware = 0, fuelType = 0;
    if (in_.tree && in_.tree->lock() == errOk) {
        cDevTarvos& t = *in_.tree;
        rail = *t.config.injector.type.value();
        revision = *t.config.injector.rev.value();
        pgNomRaw = *t.config.engine.pgNom.value();
        firmware = *t.controller.softwareVer.value();
        fuelType = *t.config.injector.fuelType.value();
        t.unlock();
    }
    const sBehemothOffset o = behemothOffsetFor(rail, revision, pgNomRaw, firmware, fuelType, in_.curve);
    pgNom = o.pgNom;
    voltCorrection = o.voltCorrection;
    voltCoef = o.voltCoef;
    pressCoef = o.pressCoef;
    offsetCurve = o.curve;
    trimDirection = 0;
    // Starting at the ring's size makes the first change of direction set trimDirection without
    // producing a point, since the half-cycle it ends began before the run.
    sinceSwitch = snapshots.size();
    owner->setLabelText(eDriveLabel::CurrentKLL, owner->numberText(owner->GetK(), "0.000"));
    owner->setLabelText(eDriveLabel::PointCountLL, "0");
    k = owner->GetK();
    std::fill(std::begin(bins), std::end(bins), sCDPoint{});
    std::fill(std::begin(binCounts), std::end(binCounts), 0.0f);
    redrawChart();
}

void cBehemothDriveCalib::goOnAfterHold() {
    snapshots.clear();
    trimDirection = 0;
    sinceSwitch = snapshots.size();
}

void cBehemothDriveCalib::onSample() {
    if (!petEcuLinkValid(in_.petEcu)) return;
    const sSnapshot s = *takeSnapshot();
    owner->pushStrip(eDriveStrip::ShortTermTrimSR, static_cast<double>(s.trimSum) * 100.0);
    owner->pushStrip(eDriveStrip::LambdaSR, s.lambdaVolts);
    bool reversed = false;
    ++sinceSwitch;
    // The first sample of a run has nothing before it to compare with.
    if (snapshots.count() < 2) return;
    const sSnapshot& p = *snapshots.get(1);
    // Equal trims leave the direction alone. With 0.02, 0.03, 0.03, 0.01 the second sample sets 1,
    // the third does nothing and the fourth sets -1 and ends the stretch.
    if (p.shortTrim > s.shortTrim && trimDirection != -1) {
        trimDirection = -1;
        reversed = true;
    }
    if (p.shortTrim < s.shortTrim && trimDirection != 1) {
        trimDirection = 1;
        reversed = true;
    }
    if (!reversed) return;
    // The stretch includes the sample that revealed the reversal, and trimDirection already holds
    // the new direction when it is evaluated.
    if (sinceSwitch < snapshots.size() && evaluateHalfCycle()) {
        redrawChart();
        showProgress();
    }
    // Reset after a rejected stretch too, so its samples do not leak into the next half-cycle.
    sinceSwitch = 0;
}

void cBehemothDriveCalib::showProgress() {
    showDriveBinBars(*owner, binCounts);
    int total = 0;
    // Sums the bins rather than the point list, so a point outside the bins is not counted on the
    // label.
    for (float c : binCounts) total = saturatedTrunc<int>(total + static_cast<double>(c)).value_or(total);
    owner->setLabelText(eDriveLabel::PointCountLL, std::to_string(total));
    owner->setLabelText(eDriveLabel::CurrentKLL, owner->numberText(k, "0.00000"));
    owner->setLabelText(eDriveLabel::TauLL, owner->numberText(tau, "0.00000"));
}

bool cBehemothDriveCalib::evaluateHalfCycle() {
    const int n = std::min({sinceSwitch, snapshots.count(), snapshots.size()});
    if (n <= 0) return false;
    stretch_.clear();
    for (int i = 0; i < n; ++i) stretch_.push_back(*snapshots.get(i));
    sCDPoint point;
    if (!behemothHalfCyclePoint(stretch_, trimDirection, point)) return false;
    addPoint(point);
    return true;
}

// Averages the records, and a single implausible one rejects the whole half-cycle. The output
// point is assigned only on success, so a rejected stretch leaves the caller's value as it was.
bool behemothHalfCyclePoint(const std::vector<cBehemothDriveCalib::sSnapshot>& records, int trimDirection,
                            cBehemothDriveCalib::sCDPoint& point) {
    if (records.empty()) return false;
    float sShort = 0, sLong = 0, sGas = 0, sPet = 0, sMan = 0, sPress = 0, sTemp = 0, sRpm = 0, sPsi = 0;
    bool confirmed = false;
    for (const auto& r : records) {
        // Written so that a value that is not a number fails.
        const bool plausible = r.gasTime > 0 && r.petTime > 0 && r.petTime <= 15 && r.shortTrim >= -0.5f &&
                               r.shortTrim <= 0.5f && r.longTrim >= -0.5f && r.longTrim <= 0.5f;
        if (!plausible) return false;
        sShort += r.shortTrim;
        sLong += r.longTrim;
        sGas += r.gasTime;
        sPet += r.petTime;
        sMan += r.manifoldPress;
        sPress += r.gasPress;
        sTemp += r.reducerTemp;
        sRpm += r.rpm;
        sPsi += r.psiFactor;
        // One sample whose lambda state is 0 or agrees with the new direction is enough to confirm
        // the stretch.
        if (r.lambdaState == 0 || r.lambdaState == trimDirection) confirmed = true;
    }
    const float n = static_cast<float>(records.size());
    const float mShort = sShort / n, mLong = sLong / n, mGas = sGas / n, mPet = sPet / n, mMan = sMan / n;
    const float mPress = sPress / n, mTemp = sTemp / n, mRpm = sRpm / n, mPsi = sPsi / n;
    if (!confirmed) return false;
    for (const auto& r : records) {
        // Steadiness: with a mean of 5 ms, each petrol time must lie between 4.5 and 5.5 ms.
        if (std::fabs(static_cast<double>(r.petTime) - mPet) > 0.1 * mPet) return false;
    }
    // Mean trims of 0.05 and 0.03 give c = 1.08, so a petrol time of 5.4 ms becomes 5.0 ms without
    // them.
    const float c = static_cast<float>(1.0 + mShort + mLong);
    if (!(c > 0)) return false;
    cBehemothDriveCalib::sCDPoint p;
    p.petBase = static_cast<float>(mPet / static_cast<double>(c));
    p.petTime = mPet;
    p.gasTime = mGas;
    p.manifoldPress = mMan;
    p.gasPress = mPress;
    p.reducerTemp = mTemp;
    p.rpm = saturatedTrunc<int>(mRpm).value_or(0);
    if (!(mPress > 0)) return false;
    // At 60 degrees and 2 bar both factors are 1 and the gas time stays unchanged; at 1 bar g is
    // 2, which halves it.
    const float r = static_cast<float>(std::sqrt(mTemp + 273.0) / std::sqrt(333.0));
    const float g = static_cast<float>(r * (2.0 / mPress));
    p.gasNorm = static_cast<float>(static_cast<float>(mGas / static_cast<double>(g)) / static_cast<double>(mPsi));
    const bool accepted = mPet > 2 && mPet <= 15 && mGas > 1 && p.petBase > 2 && p.petBase <= 15 && p.gasNorm > 1 &&
                          p.rpm >= 400;
    if (!accepted) return false;
    point = p;
    return true;
}

void cBehemothDriveCalib::addPoint(const sCDPoint& p) {
    points.push_back(p);
    markPoint(p.petBase, p.gasNorm);
    // A petrol time of exactly 15 ms would fall into a sixteenth bin.
    const int b = static_cast<int>(p.petBase);
    // Such a point stays in the list and on the chart but enters no bin.
    if (b < 0 || b >= binCountMax) return;
    // The bins hold sums, so a mean needs division by the matching binCounts entry.
    sCDPoint& sum = bins[b];
    sum.petBase += p.petBase;
    sum.gasNorm += p.gasNorm;
    sum.petTime += p.petTime;
    sum.gasTime += p.gasTime;
    sum.manifoldPress += p.manifoldPress;
    sum.gasPress += p.gasPress;
    sum.reducerTemp += p.reducerTemp;
    sum.rpm += p.rpm;
    binCounts[b] += 1;
}

void cBehemothDriveCalib::redrawChart() {
    if (!owner->debugView()) return;
    owner->copyGridToChart();
    owner->PaintChart();
}

// Marks go into the grid bitmap, which redrawChart() copies to the chart, so earlier points
// survive each redraw.
void cBehemothDriveCalib::markPoint(float x, float y) {
    if (!owner->debugView()) return;
    const sDriveChartSize size = owner->chartSize();
    // Both axes span 16 units: on a 240 by 240 chart a unit is 15 pixels, and the point (5, 5)
    // lands at 75, 165, as y grows upwards.
    const float sx = static_cast<float>(size.width * 0.0625);
    const float sy = static_cast<float>(size.height * 0.0625);
    const int px = saturatedTrunc<int>(static_cast<double>(x) * sx).value_or(0);
    const int py = saturatedTrunc<int>(size.height - static_cast<double>(y) * sy).value_or(0);
    owner->fillRect(eDriveBitmap::grid, px - 2, py - 2, px + 2, py + 2, drive_colour::lime);
    owner->showGridRect(px - 2, py - 2, px + 2, py + 2);
}
