/*
 * Turns samples into points and points into calibration values. collectPoint averages the newest
 * samples once the fuel is reached, the wait is over and isStable has held long enough;
 * averagePoints condenses a list of such points into an idle reference. evaluateIdle has to come
 * before the fits, as it sets the pressure and idleK they rest on. The filters then keep the drive
 * points near a common line, fitMultiplier derives kB from them, and finalMultiplier shares idleK
 * out between k and kB.
 */
#include "calib/Calib_drive_unified.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "calib/Calib_drive_unified_shared.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

using namespace unified_calib;

// ---------------------------------------------------------------- points

bool cUnifiedDriveCalib::hasObdValues() {
    // A petrol controller that is absent or can't be locked counts as having no values, so the
    // phases fall back on their assumed ones.
    cPetEcu* ecu = in_.petEcu;
    if (!ecu || ecu->lock() != errOk) return false;
    const bool obd = ecu->hasMpow() || ecu->hasObdMap();
    ecu->unlock();
    return obd;
}

// Steady means that the ten newest petrol times differ, but by less than 15% of their mean. From
// 4.0 to 4.5 ms with a mean of 4.2, 0.5 / 4.2 = 0.12 passes. Ten equal values do not pass, nor
// does a mean of zero.
bool cUnifiedDriveCalib::isStable() {
    if (freshSamples() <= 10) {
        stableCount = 0;
        return false;
    }
    float low = 100, high = 0;
    double sum = 0;
    for (int i = 0; i < 10; ++i) {
        const float t = ring.get(i)->petTime;
        low = std::min(low, t);
        high = std::max(high, t);
        sum += t;
    }
    const float mean = static_cast<float>(sum * 0.1);
    const float spread = high - low;
    return mean > 0 && spread > 0 && spread / static_cast<double>(mean) < 0.15;
}

// True only on the tick that completes a point; out is written on that tick alone. After the wait
// it takes n + 1 steady ticks in a row, 11 for n = 10, and one unsteady tick starts the count
// again. Losing the fuel moves the run to phase fallback.
bool cUnifiedDriveCalib::collectPoint(int fallback, sCDPoint& out, unsigned n) {
    applyFuelMasks();
    if (!isFuelReached()) {
        phase = fallback;
        return false;
    }
    if (!timer.isRunning()) {
        timer.setDuration(static_cast<std::uint32_t>(phaseDuration), true);
        return false;
    }
    if (!timer.expired()) {
        stableCount = 0;
        return false;
    }
    stableCount = isStable() ? stableCount + 1 : 0;
    const bool obd = hasObdValues();
    if (stableCount <= static_cast<int>(n)) return false;

    double sum[12] = {};
    // The steady run is longer than n by now, so the ring holds n samples and dividing by n below
    // gives a true mean.
    const int count = std::min<int>(static_cast<int>(n), ring.count());
    for (int i = 0; i < count; ++i) {
        const sSnapshot& s = *ring.get(i);
        const float fields[12] = {s.rpm,  s.gasTimeRef,  s.petTime,  s.gasTime,    s.mpow,          s.obdMap,
                                  s.load, s.reducerTemp, s.gasPress, s.gasTimeNet, s.densityFactor, s.shortTrim};
        for (int f = 0; f < 12; ++f) sum[f] += fields[f];
    }
    float* target[12] = {&out.rpm,  &out.gasTimeRef,  &out.petTime,  &out.gasTime,    &out.mpow,          &out.obdMap,
                         &out.load, &out.reducerTemp, &out.gasPress, &out.gasTimeNet, &out.densityFactor, &out.shortTrim};
    for (int f = 0; f < 12; ++f) *target[f] = static_cast<float>(sum[f] / n);
    if (obd) {
        const sSnapshot& s = *ring.get(0);
        out.mpow = s.mpow;
        out.obdMap = s.obdMap;
        out.load = s.load;
    }
    return true;
}

// An empty list gives zeros instead of a division by zero. shortTrim is not averaged and keeps
// what out held.
void cUnifiedDriveCalib::averagePoints(const tPoints& list, sCDPoint& out) {
    double sum[11] = {};
    for (const sCDPoint& p : list) {
        const float fields[11] = {p.rpm,  p.gasTimeRef,  p.petTime,  p.gasTime,    p.mpow,         p.obdMap,
                                  p.load, p.reducerTemp, p.gasPress, p.gasTimeNet, p.densityFactor};
        for (int f = 0; f < 11; ++f) sum[f] += fields[f];
    }
    float* target[11] = {&out.rpm,  &out.gasTimeRef,  &out.petTime,  &out.gasTime,    &out.mpow,         &out.obdMap,
                         &out.load, &out.reducerTemp, &out.gasPress, &out.gasTimeNet, &out.densityFactor};
    for (int f = 0; f < 11; ++f) *target[f] = list.empty() ? 0.0f : static_cast<float>(sum[f] / list.size());
}

// ---------------------------------------------------------------- fits

template <typename Node>
void cUnifiedDriveCalib::storeScaled(Node& node, float x, double scale) {
    using Raw = typename Node::ValueType;
    // Not a number: the lower bound, as for every result the run holds in range.
    *node.value() = saturatedTrunc<Raw>(static_cast<double>(x) * scale).value_or(std::numeric_limits<Raw>::min());
    // The callers hold the tree's lock, so the value and its write request appear together.
    node.setWriteRequest(1);
}

// Needs a short trim beyond 0.2 in each of the 50 newest samples. k then moves by a quarter after
// the sign of the newest trim, 1.2 at +0.25 becoming 1.5, and the idle part starts over at phase
// 1. True tells the caller that the phase has changed.
bool cUnifiedDriveCalib::correctFromTrim() {
    cPetEcu* ecu = in_.petEcu;
    if (!ecu || ecu->lock() != errOk) return false;
    const bool hasTrim = ecu->hasShortTrim();
    ecu->unlock();
    if (!hasTrim || freshSamples() < 50) return false;
    for (int i = 0; i < 50; ++i) {
        if (!(std::fabs(ring.get(i)->shortTrim) > 0.2f)) return false;
    }
    cDevTarvos& tree = *in_.tree;
    if (tree.lock() != errOk) return false;
    float k = static_cast<float>(*tree.calib.autoCalib.k.value() * 0.001);
    tree.unlock();
    k = static_cast<float>(k * (ring.get(0)->shortTrim > 0 ? 1.25 : 0.75));
    k = std::clamp(k, 0.1f, 3.5f);
    showMult(k);
    if (tree.lock() != errOk) return false;
    storeScaled(tree.calib.autoCalib.k, k, 1000.0);
    tree.unlockAndNotify();
    phase = 1;
    return true;
}

// Needs both idle references averaged beforehand. If the first lock fails, nothing changes; if the
// second fails, pressure, idleK and the references are already updated but the tree is not.
void cUnifiedDriveCalib::evaluateIdle() {
    if (questionOpen) return;
    sCDPoint& P = idlePetRef;
    sCDPoint& G = idleGasRef;
    cDevTarvos& tree = *in_.tree;
    if (tree.lock() != errOk) return;
    const float b = static_cast<float>(*tree.calib.autoCalib.bMax.value() * 0.001);
    const float d = static_cast<float>(*tree.config.engine.displacement.value());
    float k = static_cast<float>(*tree.calib.autoCalib.k.value() * 0.001);
    const bool measured = !((*tree.config.engine.sensorEmulation.value() & pressureNotMeasuredBit) != 0 &&
                            *tree.controller.softwareVer.value() >= driveFirmware);
    const float n = static_cast<float>(*tree.config.engine.pgNom.value() * 0.01);
    tree.unlock();

    bool hasMap = false, hasMpow = false;
    if (cPetEcu* ecu = in_.petEcu; ecu && ecu->lock() == errOk) {
        hasMap = ecu->hasObdMap();
        hasMpow = ecu->hasMpow();
        ecu->unlock();
    }

    pressure = 1.0f;
    // pressure is the gas pressure above the manifold: 1.6 with an obdMap of 35 gives 1.6 - 0.35 =
    // 1.25. Without a manifold reading both references get the assumed idle value, so that their
    // loads agree.
    if (measured && hasMap) {
        pressure = static_cast<float>(G.gasPress - G.obdMap * 0.01);
    } else if (measured) {
        pressure = static_cast<float>(G.gasPress - assumedIdleManifold);
        P.obdMap = G.obdMap = static_cast<float>(assumedIdleManifold);
        G.load = P.load = static_cast<float>(loadFraction(assumedIdleManifold) * 100.0);
    } else {
        pressure = n;
    }
    // The negated comparison also catches a value that is not a number and turns it into the lower
    // bound, here and in the limits below.
    if (!(pressure >= 0.9f)) pressure = 0.9f;
    if (pressure > 1.5f) pressure = 1.5f;

    float t = b;
    if (hasMpow) {
        // The petrol time at full load is the idle time divided by the idle load. Displacement
        // 1600 at 2500 rpm gives 40; an mpow of 10 is a quarter of that, so 3.5 ms becomes 14 ms.
        if (P.mpow > 0) t = static_cast<float>(static_cast<double>(d) * P.rpm * 0.00001 * P.petTime / P.mpow);
    } else {
        // Below the idle pressure the power has no value: no estimate, t stays b.
        const double base = static_cast<double>(G.gasPress) - pressure;
        if (base >= 0) {
            const float f = static_cast<float>(loadFraction(base));
            if (f > 0) t = static_cast<float>(P.petTime / static_cast<double>(f));
        }
    }
    if (!(t >= 8.0f)) t = 8.0f;
    if (t > 18.0f) t = 18.0f;

    float r = 1.0f;
    // r is petrol time per load, so r times the gas load is the petrol time to expect on gas. With
    // 4.0 ms expected and 4.4 ms found, k rises by a tenth, from 1.2 to 1.32. A zero gas load
    // leaves k as it was.
    if (G.load != 0 && P.load != 0) r = static_cast<float>(static_cast<double>(P.petTime) / P.load);
    idleLoadRef = static_cast<float>(static_cast<double>(r) * G.load);
    if (idleLoadRef != 0) k = static_cast<float>(G.petTime / static_cast<double>(idleLoadRef) * k);
    if (!(k >= 0.2f)) k = 0.2f;
    if (k > 3.0f) k = 3.0f;
    idleK = k;

    if (tree.lock() != errOk) return;
    storeScaled(tree.calib.autoCalib.bMax, t, 1000.0);
    storeScaled(tree.calib.autoCalib.k, k, 1000.0);
    // The table climbs from 0.1 at the idle petrol time to 0.4 at c, held in hundredths. With t =
    // 10 and 3.4 ms at idle, c is 7.4 and s is 0.3 / 4 = 0.075; entry 5, at 5.5 ms, gets 2.1 x
    // 0.075 + 0.1 = 0.2575, stored as 25.
    const float c = static_cast<float>(t * 0.74);
    float s = static_cast<float>(0.3 / c);
    if (c - P.petTime > 0) s = static_cast<float>(0.3 / (static_cast<double>(c) - P.petTime));
    unsigned char* table = tree.calib.changeOver.pressOffTab.value();
    for (int i = 0; i < 15; ++i) {
        const float x = static_cast<float>(i + 0.5);
        float v = x >= c ? 0.4f : static_cast<float>((static_cast<double>(x) - P.petTime) * s + 0.1);
        if (!(v >= 0.1f)) v = 0.1f;
        table[i] = saturatedTrunc<unsigned char>(static_cast<double>(v) * 100.0).value_or(10);
    }
    tree.calib.changeOver.pressOffTab.setWriteRequest(1);
    tree.unlockAndNotify();
    showMult(k);
}

void cUnifiedDriveCalib::filterPoints(const tPoints& drive, const sCDPoint& ref, tPoints& good) {
    good.clear();
    if (drive.size() < 5) return;
    double sxy = static_cast<double>(ref.load) * ref.petTime;
    double sxx = static_cast<double>(ref.load) * ref.load;
    for (const sCDPoint& p : drive) {
        sxy += static_cast<double>(p.load) * p.petTime;
        sxx += static_cast<double>(p.load) * p.load;
    }
    if (sxx == 0) return;
    const double m = sxy / sxx;
    for (const sCDPoint& p : drive) {
        const double e = m * p.load;
        if (e > 0 && std::fabs((p.petTime - e) / e) < 0.1 && p.load != 0) good.push_back(p);
    }
}

void cUnifiedDriveCalib::filterPetPoints() { filterPoints(drivePetPoints, idlePetRef, goodPetPoints); }
void cUnifiedDriveCalib::filterGasPoints() { filterPoints(driveGasPoints, idleGasRef, goodGasPoints); }

// Holds k and solves y = k (x + kB x²) for kB, where x is the petrol time expected at the gas
// point's load and y the gas time less rail offset and density. One point with x = 8, y = 12 and k
// = 1.2 gives (96 - 76.8) / (1.2 x 512) = 0.03125. Early exits leave delta untouched, so the
// caller must preset it.
bool cUnifiedDriveCalib::fitMultiplier(float& delta) {
    if (goodPetPoints.empty() || goodGasPoints.empty()) return false;
    const sCDPoint& P = idlePetRef;
    cDevTarvos& tree = *in_.tree;
    if (tree.lock() != errOk) return false;
    const unsigned rail = *tree.config.injector.type.value();
    const int z = *tree.config.engine.nozzleDiameter.value();
    float k = static_cast<float>(*tree.calib.autoCalib.k.value() * 0.001);
    const float kBnow = static_cast<float>(*tree.calib.autoCalib.kB.value() * 0.0001);
    tree.unlock();

    const int nozzle = z > 100 ? z - 100 : 0;
    double sx = 0, sy = 0;
    for (const sCDPoint& p : goodPetPoints) {
        sx += static_cast<double>(p.petTime) - P.petTime;
        sy += static_cast<double>(p.load) - P.load;
    }
    // Petrol time per load, measured from the idle reference. When the loads add up to no
    // difference it is 0, and x is the idle time for every gas point.
    const float g = sy != 0 ? static_cast<float>(sx / sy) : 0.0f;
    const float o = in_.typeOffset ? in_.typeOffset(rail, nozzle) : 0.0f;
    double s1 = 0, s2 = 0, s3 = 0;
    for (const sCDPoint& q : goodGasPoints) {
        const float x = static_cast<float>((static_cast<double>(q.load) - P.load) * g + P.petTime);
        float y = static_cast<float>(static_cast<double>(q.gasTime) - o);
        if (q.densityFactor != 0) y = static_cast<float>(y / static_cast<double>(q.densityFactor));
        s1 += static_cast<double>(x) * y;
        s2 += static_cast<double>(x) * x;
        s3 += static_cast<double>(x) * x * x;
    }
    float kBest = 0;
    if (k * s3 != 0) kBest = static_cast<float>((s1 - k * s2) / (k * s3));

    if (tree.lock() != errOk) return false;
    // Outside this range kB stays and k moves by 5%: a negative estimate means k is already too
    // high for the gas points, one above 0.06 that it is too low. An estimate of 0, also the
    // result of a zero divisor, steps nothing.
    if (kBest > 0 && kBest < 0.06f) {
        delta = kBest - kBnow;
        storeScaled(tree.calib.autoCalib.tau, 0.0f, 1000.0);
        storeScaled(tree.calib.autoCalib.kB, kBest, 10000.0);
        tree.unlockAndNotify();
        return true;
    }
    delta = 0;
    if (!(kBest >= 0)) {
        k = static_cast<float>(k * 0.95);   // also not a number
    } else if (kBest > 0.06f) {
        k = static_cast<float>(k * 1.05);
    }
    k = std::clamp(k, 0.2f, 3.5f);
    storeScaled(tree.calib.autoCalib.k, k, 1000.0);
    storeScaled(tree.calib.autoCalib.tau, 0.0f, 1000.0);
    tree.unlockAndNotify();
    showMult(k);
    return false;
}

void cUnifiedDriveCalib::finalMultiplier() {
    cDevTarvos& tree = *in_.tree;
    float kB = 0;
    if (tree.lock() == errOk) {
        kB = static_cast<float>(*tree.calib.autoCalib.kB.value() * 0.0001);
        tree.unlock();
    }
    float k = idleK;
    const float q = static_cast<float>(0.5 * kB * idlePetRef.petTime + 1.0);
    if (q != 0) k = static_cast<float>(idleK / static_cast<double>(q));
    k = std::clamp(k, 0.2f, 3.5f);
    if (tree.lock() == errOk) {
        storeScaled(tree.calib.autoCalib.k, k, 1000.0);
        tree.unlockAndNotify();
    }
    showMult(k);
    owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext(accomplishedText));
    phase = 0;
    stop();
}
