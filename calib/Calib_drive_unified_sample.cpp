/*
 * Makes one sample record from the tree and the petrol controller and pushes it into the ring that
 * the steadiness test, the point averages and the trim correction read. Measured values come
 * first; manifold pressure, load, pressure factor and the gas times are derived from them in that
 * order, each step using the ones before. What the load is based on depends on the petrol
 * controller's values and on the phase.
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

using namespace unified_calib;

// ---------------------------------------------------------------- sampling

cUnifiedDriveCalib::sSnapshot* cUnifiedDriveCalib::takeSnapshot() {
    static const float root333 = std::sqrt(333.0f);
    sSnapshot s;
    cDevTarvos& t = copy_;
    // Copied under one short lock, so the rest works on a single state of the tree without holding
    // it. If the lock fails, the previous copy is used.
    if (in_.tree && in_.tree->lock() == errOk) {
        t.assign(*in_.tree);
        in_.tree->unlock();
    }
    s.rpm = static_cast<float>(*t.display.rpm.value());
    s.petTime = static_cast<float>(*t.display.petInjTime.value() * 0.001);
    s.gasTime = static_cast<float>(*t.display.gasInjTime.value() * 0.001);

    bool hasMap = false, hasMpow = false;
    float shortTrim = 0, longTrim = 0;
    if (cPetEcu* ecu = in_.petEcu; ecu && ecu->lock() == errOk) {
        if (ecu->hasShortTrim()) shortTrim = ecu->getShortTrim();
        if (ecu->hasLongTrim()) longTrim = ecu->getLongTrim();
        s.mpow = ecu->getMpow();
        s.obdMap = ecu->getObdMap();
        hasMap = ecu->hasObdMap();
        hasMpow = ecu->hasMpow();
        ecu->unlock();
    }
    s.shortTrim = static_cast<float>(shortTrim * 0.01);
    s.longTrim = static_cast<float>(longTrim * 0.01);
    s.trimSum = s.shortTrim + s.longTrim;
    s.reducerTemp = static_cast<float>(*t.display.reducerTemp.value() - (phase >= 6 ? 21 : 0));
    s.load = 0;

    const unsigned bMaxRaw = *t.calib.autoCalib.bMax.value();
    // An unset bMax counts as 15 ms; the limits keep the divisor below away from zero.
    float fullLoad = bMaxRaw == 0 ? 15.0f : static_cast<float>(bMaxRaw * 0.001);
    fullLoad = std::clamp(fullLoad, 8.0f, 20.0f);
    // Takes the trim out of the petrol time: 4.4 ms at a trim sum of 0.1 is 4.0 ms untrimmed. A
    // sum of -1 would divide by zero.
    const double trimDivisor = 1.0 + s.trimSum;
    const float corrected = static_cast<float>(trimDivisor == 0.0 ? s.petTime : s.petTime / trimDivisor);
    const bool turbo = (*t.config.engine.engineType.value() & 1) != 0;
    if (turbo) {
        s.manifoldPress = static_cast<float>((1.83 - s.rpm * 0.66 / 6000) * corrected / fullLoad + 0.1);
        if (s.manifoldPress > 1.5f) s.manifoldPress = 1.5f;
    } else {
        // Estimates the manifold pressure from speed and the share of the full-load time: 3000 rpm
        // and 6 of 15 ms give (1.22 - 0.22) x 0.4 + 0.07 = 0.47.
        s.manifoldPress = static_cast<float>((1.22 - s.rpm * 0.44 / 6000) * corrected / fullLoad + 0.07);
        if (s.manifoldPress > 1.0f) s.manifoldPress = 1.0f;
    }
    if (!(s.manifoldPress >= 0.2f)) s.manifoldPress = 0.2f;

    s.gasPress = static_cast<float>(*t.display.gasPress.value() * 0.01);
    switch (*t.config.pressSensor.sensorType.value()) {
    case 0: case 1: s.gasPress = s.gasPress + s.manifoldPress; break;   // against the manifold
    case 2: s.gasPress = static_cast<float>(s.gasPress + 1.0); break;    // against the atmosphere
    case 3: s.gasPress = static_cast<float>(s.gasPress * 2.0); break;
    default: break;
    }
    if (idleOnly) {
        s.manifoldPress = static_cast<float>(assumedIdleManifold);
        s.gasPress = static_cast<float>(pressure + assumedIdleManifold);
    }

    if (hasMpow) {
        // Load is mpow in percent of displacement x rpm x 0.00001: 1600 at 2500 rpm makes 40, so
        // an mpow of 10 is a load of 25.
        const double d = static_cast<double>(displacement) * s.rpm * 0.00001;
        if (d > 0) s.load = static_cast<float>(s.mpow / d * 100.0);
    } else {
        double x;
        if (hasMap) {
            x = s.obdMap * 0.01;
        } else if (phase >= 6) {
            // evaluateIdle has set pressure to the gas pressure above the manifold, so subtracting
            // it leaves the manifold pressure.
            x = static_cast<double>(s.gasPress) - pressure;
        } else {
            x = assumedIdleManifold;
            s.manifoldPress = static_cast<float>(assumedIdleManifold);
        }
        s.load = static_cast<float>(loadFraction(static_cast<float>(x)) * 100.0);
    }

    const float m = 100.0f * s.manifoldPress;
    const float r = 100.0f * s.gasPress - m;
    // Steps of 10 from 20 for the manifold and from 50 for the gas pressure above it: 47 and 125
    // pick row 2, column 7. Values beyond the map use its edge.
    const int row = saturatedTrunc<int>((m - 20.0f) * 0.1, 0, 13).value_or(0);
    const int column = saturatedTrunc<int>((r - 50.0f) * 0.1, 0, 10).value_or(0);
    const unsigned v = t.calib.psiMap.value()[row][column];
    s.pressFactor = v >= 1000 ? static_cast<float>(v * 0.001) : 1.0f;

    // Both terms in 0.1 ms: the offset is held in ms.
    const float pos = static_cast<float>(*t.display.gasInjTime.value() * 0.01 - static_cast<double>(tauMs) * 10.0);
    const int i = saturatedTrunc<int>(pos, 0, 200).value_or(0);
    // The last point has no successor to interpolate with.
    if (i == 200) {
        s.curveTime = injCurve[200];
    } else {
        s.curveTime = static_cast<float>(injCurve[i] + (static_cast<double>(injCurve[i + 1]) - injCurve[i]) * (pos - i));
    }
    s.gasTimeNet = s.gasTime - s.curveTime;

    const double p = s.gasPress > 0 ? s.gasPress : 2.0;
    const double q = 2.0 / p;
    // The factor is 1 at a reducer temperature of 60 and a gas pressure of 2.0, and grows as the
    // gas gets warmer or its pressure lower.
    s.densityFactor = static_cast<float>(std::sqrt(s.reducerTemp + 273.0f) / static_cast<double>(root333) * q);
    const double divisor = s.densityFactor == 0 ? 1.0 : s.densityFactor;
    s.gasTimeRef = static_cast<float>((static_cast<double>(s.gasTime) - tauMs - s.curveTime) / divisor);
    s.gasTimeRef = static_cast<float>(s.gasTimeRef / static_cast<double>(s.pressFactor));

    const unsigned probe = *t.config.lambdaSensor.type.value();
    const double volts = *t.display.lambda.value() / 51.0;
    // n brings each probe type onto one scale with 0.5 as the threshold; for type 2, 0.2 V becomes
    // 0.8 and gives state 1. lambdaVolts keeps the voltage before this conversion.
    if (probe < 5) {
        double n = volts;
        switch (probe) {
        case 1: n = volts * 0.2; break;
        case 2: n = 1 - volts; break;
        case 3: n = 1 - volts * 0.2; break;
        case 4: n = (volts - 0.8) / 0.8; break;
        default: break;
        }
        s.lambdaState = static_cast<float>(n) >= 0.5f ? 1 : -1;
        s.lambdaVolts = static_cast<float>(volts);
    } else {
        s.lambdaState = 0;
        s.lambdaVolts = 0.0f;
    }
    if (owner->useLambdaIndex() == 1) s.lambdaState = 0;

    // get(0) is the newest entry, so the caller receives the record in the ring, not the local
    // one.
    ring.push(s);
    return ring.get(0);
}
