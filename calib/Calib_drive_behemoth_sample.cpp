// The current generation's sample of one tick.

#include <algorithm>
#include <cmath>

#include "calib/Calib_drive_behemoth.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"

namespace {

constexpr int psiRows = 14, psiColumns = 11;
constexpr unsigned psiUnity = 1000;
constexpr unsigned fullVoltageRaw = 140;   // 14.0 V

// The probe's signal on one scale, by config.lambdaSensor.type (below 5).
double normalisedLambda(unsigned type, double volts) {
    // Types 2 and 3 fall as the voltage rises, so they are inverted; afterwards 0.5 is the
    // switching point for each type. Type 4 at 1.2 V gives (1.2 - 0.8) * 1.25 = 0.5.
    switch (type) {
    case 1: return volts * 0.2;
    case 2: return 1 - volts;
    case 3: return 1 - 0.2 * volts;
    case 4: return (volts - 0.8) * 1.25;
    default: return volts;
    }
}

}  // namespace

// Turns one copy of the tree into a sample. The order matters: the trims give the trim-free petrol
// time, that gives the manifold pressure, which the gas pressure and the psiMap cell both need.
cBehemothDriveCalib::sSnapshot behemothSnapshotOf(cDevTarvos& t, float shortTrimPct, float longTrimPct,
                                                  const sBehemothSampleContext& cx) {
    cBehemothDriveCalib::sSnapshot s;
    s.rpm = static_cast<float>(*t.display.rpm.value());
    s.petTime = static_cast<float>(*t.display.petInjTime.value() * 0.001);
    const unsigned gasRaw = *t.display.gasInjTime.value();
    s.gasTime = static_cast<float>(gasRaw * 0.001);
    s.shortTrim = static_cast<float>(shortTrimPct * 0.01);
    s.longTrim = static_cast<float>(longTrimPct * 0.01);
    s.trimSum = s.shortTrim + s.longTrim;
    s.reducerTemp = static_cast<float>(*t.display.reducerTemp.value());

    const unsigned bMaxRaw = *t.calib.autoCalib.bMax.value();
    // A bMax of 0 counts as unset and gives 15 ms; other values are held within 8 to 20 ms, so the
    // division below has a sound divisor.
    float fullLoad = bMaxRaw > 0 ? static_cast<float>(bMaxRaw * 0.001) : 15.0f;
    if (!(fullLoad >= 8.0f)) fullLoad = 8.0f;
    if (fullLoad > 20.0f) fullLoad = 20.0f;
    double d = s.trimSum + 1.0;
    if (!(d != 0)) d = 1.0;   // also not-a-number
    const float trimFree = static_cast<float>(s.petTime / d);
    // The manifold pressure is estimated, not measured. With bit 0 clear, 3000 rpm, 5 ms trim-free
    // and a full load of 15 ms give (1.22 - 0.22) * 5 / 15 + 0.07, about 0.40.
    if (*t.config.engine.engineType.value() & 1) {
        s.manifoldPress = static_cast<float>((1.83 - 0.66 * s.rpm / 6000) * trimFree / fullLoad + 0.1);
        if (s.manifoldPress > 1.5f) s.manifoldPress = 1.5f;
    } else {
        s.manifoldPress = static_cast<float>((1.22 - 0.44 * s.rpm / 6000) * trimFree / fullLoad + 0.07);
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

    const float m = static_cast<float>(100.0 * s.manifoldPress);
    const float p = static_cast<float>(100.0 * s.gasPress - m);
    // Rows step by 0.1 bar of manifold pressure from 0.2, columns by 0.1 bar of gas pressure above
    // the manifold from 0.5. Manifold 0.45 and gas 1.5 bar give m 45 and p 105: row 2, column 5.
    const int row = saturatedTrunc<int>((m - 20.0) * 0.1, 0, psiRows - 1).value_or(0);
    const int column = saturatedTrunc<int>((p - 50.0) * 0.1, 0, psiColumns - 1).value_or(0);
    const unsigned cell = t.calib.psiMap.value()[row][column];
    // Cells below 1000 count as 1.0, so the factor never reduces.
    s.psiFactor = cell >= psiUnity ? static_cast<float>(cell * 0.001) : 1.0f;

    static const tOffsetCurve zeroCurve{};
    const tOffsetCurve& curve = cx.offsetCurve ? *cx.offsetCurve : zeroCurve;
    const float pos = static_cast<float>(gasRaw * 0.01);
    const int i = saturatedTrunc<int>(pos, 0, 200).value_or(0);
    // The curve has a point every 0.1 ms: a raw time of 4250 gives 42.5, halfway between points 42
    // and 43. Index 200 is handled apart so that i + 1 stays within 200.
    if (i == 200) {
        s.offsetTime = curve[200];
    } else {
        const float fraction = static_cast<float>(pos - i);
        s.offsetTime = static_cast<float>(curve[i] + (static_cast<double>(curve[i + 1]) - curve[i]) * fraction);
    }
    if (cx.voltCorrection) {
        // The cap keeps the unsigned subtraction below from wrapping above 14.0 V. At 12.0 V the
        // offset grows by 20 * 0.01 = 0.2 times voltCoef.
        const unsigned u = std::min<unsigned>(*t.display.accuVoltage.value(), fullVoltageRaw);
        s.offsetTime = static_cast<float>(s.offsetTime + (fullVoltageRaw - u) * 0.01 * cx.voltCoef);
    }
    s.gasTime = s.gasTime - s.offsetTime;

    const unsigned type = *t.config.lambdaSensor.type.value();
    const float v = static_cast<float>(*t.display.lambda.value() / 51.0);
    if (type >= 5) {
        s.lambdaState = 0;
        s.lambdaVolts = 0.0f;
    } else {
        const float scaled = static_cast<float>(normalisedLambda(type, v));
        s.lambdaState = scaled >= 0.5f ? 1 : -1;
        s.lambdaVolts = v;
    }
    // Clears only the state; the voltage stays.
    if (cx.lambdaUnused) s.lambdaState = 0;
    return s;
}

cBehemothDriveCalib::sSnapshot* cBehemothDriveCalib::takeSnapshot() {
    // The copy lets the sample be computed without holding the lock. If the lock fails, copy_
    // still holds the previous tick's tree and the sample is made from that.
    if (in_.tree && in_.tree->lock() == errOk) {
        copy_.assign(*in_.tree);
        in_.tree->unlock();
    }
    // Both trims from one update of the record, after the tree's lock is released.
    float shortPct = 0, longPct = 0;
    if (in_.petEcu && in_.petEcu->lock() == errOk) {
        shortPct = in_.petEcu->getShortTrim();
        longPct = in_.petEcu->getLongTrim();
        in_.petEcu->unlock();
    }
    sBehemothSampleContext cx;
    cx.offsetCurve = &offsetCurve;
    cx.voltCorrection = voltCorrection;
    cx.voltCoef = voltCoef;
    cx.lambdaUnused = owner->useLambdaIndex() == 1;
    snapshots.push(behemothSnapshotOf(copy_, shortPct, longPct, cx));
    return snapshots.get(0);
}
