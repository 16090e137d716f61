#include "calib/Calib_drive_unified.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/core/App_globals.h"
#include "app/core/App_phase_counter.h"
#include "app/core/App_sensor_tables.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

constexpr int ringCapacity = 300;
constexpr int gasState = 2;
constexpr unsigned maskFirmware = 1100000;
constexpr unsigned revisionFirmware = 1101336;
constexpr unsigned driveFirmware = 1200000;
constexpr unsigned pressureNotMeasuredBit = 0x08;
constexpr double curveShiftFactor = 0.7142857;   // about 1 / 1.4
constexpr double assumedIdleManifold = 0.325;
constexpr int idleListPoints = 5;
constexpr int idleRpmLow = 2000, idleRpmHigh = 3000;
constexpr int rpmHoldTicks = 40;   // the tick after 40 in a row moves on
constexpr int settleShort = 1000, settleLong = 5000;

// The load law: a fraction of full load for a manifold pressure in bar.
// A pressure below 0 (or not a number) counts as 0; the power has no value there.
double loadFraction(double bar) {
    if (!(bar > 0.0)) bar = 0.0;
    return std::pow(bar, 1.6) * 0.7 + 0.04;
}

const char* const accomplishedText = "Calibration accomplished successfully!";

// Fuel state (display.currFuel) and the masks the controller runs with there.
unsigned char defaultPetMask(unsigned fuel) { return fuel == gasState ? 0 : 255; }

}  // namespace

tInjCurve unifiedCurveFromTables(const sSensorTables& tables, unsigned rail, unsigned fuelRow, unsigned revision) {
    if (rail >= sSensorTables::railCodeCount) rail = 1;
    tInjCurve curve{};
    if (const sSensorTableEntry* e = tables.entry(rail, fuelRow, revision)) curve = e->values201;
    return curve;
}

sUnifiedDriveInputs unifiedDriveInputsFromGlobals() {
    sUnifiedDriveInputs in;
    in.tree = gDevice;
    in.petEcu = gPetEcu;
    in.curve = [](unsigned rail, unsigned fuelRow, unsigned revision) {
        return unifiedCurveFromTables(gSensorTables, rail, fuelRow, revision);
    };
    in.typeOffset = [](unsigned rail, int nozzle) { return cVelmora::typeOffset(rail, nozzle); };
    return in;
}

cUnifiedDriveCalib::cUnifiedDriveCalib(iDriveCalibView* owner, sUnifiedDriveInputs inputs)
    : cDriveCalib(owner), in_(std::move(inputs)) {
    idlePetPoints.reserve(10);
    idleGasPoints.reserve(10);
    drivePetPoints.reserve(200);
    driveGasPoints.reserve(200);
    (void)ringCapacity;
}

// ---------------------------------------------------------------- life cycle

bool cUnifiedDriveCalib::refused() {
    done = true;
    phase = 0;
    owner->setLabelText(eDriveLabel::CommandLL,
                        i18n::gettext("This controller cannot switch its cylinders for the automatic calibration"));
    return true;
}

void cUnifiedDriveCalib::start() {
    phaseCounter = 0;
    owner->resetStrip(eDriveStrip::ShortTermTrimSR);
    owner->resetStrip(eDriveStrip::LambdaSR);
    owner->setLabelText(eDriveLabel::DrivePetPointsCntLL, "0");
    owner->setLabelText(eDriveLabel::DriveGasPointsCntLL, "0");
    minPoints = 5;
    idlePetPoints.clear();
    idleGasPoints.clear();
    drivePetPoints.clear();
    driveGasPoints.clear();

    cDevTarvos* tree = in_.tree;
    if (!tree || tree->lock() != errOk) {
        refused();
        return;
    }
    const unsigned firmware = *tree->controller.softwareVer.value();
    const unsigned hardware = *tree->controller.hardwareVer.value();
    const unsigned cylinders = *tree->config.engine.cylCount.value();
    // Without the enable masks the run could not move the engine between
    // fuels and would report a ratio of about 1 as a success.
    if (firmware < maskFirmware || (hardware >= 3 && (cylinders < 2 || cylinders > 8))) {
        tree->unlock();
        refused();
        return;
    }
    const unsigned rail = *tree->config.injector.type.value();
    startK = static_cast<float>(*tree->calib.autoCalib.k.value() * 0.001);
    tauMs = static_cast<float>(*tree->calib.autoCalib.tau.value() * 0.001);
    displacement = static_cast<float>(*tree->config.engine.displacement.value());
    pgNomBar = static_cast<float>(*tree->config.engine.pgNom.value() * 0.01);
    pressure = pgNomBar;
    unsigned revision = firmware >= revisionFirmware ? *tree->config.injector.rev.value() : 0;
    *tree->calib.autoCalib.kB.value() = 0;
    tree->calib.autoCalib.kB.setWriteRequest(1);
    const bool notMeasured = (*tree->config.engine.sensorEmulation.value() & pressureNotMeasuredBit) != 0;
    const unsigned fuelType = *tree->config.injector.fuelType.value();
    tree->unlockAndNotify();

    idleOnly = !(firmware >= driveFirmware && !notMeasured);
    owner->setLabelText(eDriveLabel::MultLL, owner->numberText(startK, "0.00"));
    owner->setLabelText(eDriveLabel::OffsetLL, owner->numberText(tauMs, "0.00"));
    if (revision > 3) revision = 0;
    const unsigned fuelRow = fuelType > 1 ? 1 : fuelType;
    const tInjCurve curve = in_.curve ? in_.curve(rail, fuelRow, revision) : tInjCurve{};
    if (pgNomBar < 0.5f) pgNomBar = 0.5f;
    float shift = 0;
    if (rail == 2 || rail == 3) {
        shift = static_cast<float>((pgNomBar - 1.1) * curveShiftFactor);
        const float lowest = static_cast<float>(-0.3 * curveShiftFactor);
        if (lowest > shift) shift = lowest;
        if (shift > 0.5f) shift = 0.5f;
    }
    for (std::size_t j = 0; j < injCurve.size(); ++j) injCurve[j] = curve[j] - shift;
    owner->setLabelText(eDriveLabel::CurrentKLL, owner->numberText(owner->GetK(), "0.000"));
    owner->setLabelText(eDriveLabel::PointCountLL, "0");
    owner->setPanelColour(eDrivePanel::IdlePointsBgndSH, drive_colour::blue);
    owner->setPanelColour(eDrivePanel::DrivePointsBgndSH, drive_colour::blue);
    phase = 1;
    setFuelMode(0);
    phaseDuration = settleShort;
}

void cUnifiedDriveCalib::writeDefaultMasks() {
    cDevTarvos* tree = in_.tree;
    if (!tree || tree->lock() != errOk) return;
    auto& inj = tree->config.injector;
    *inj.enableMaskOnPet.value() = defaultPetMask(*tree->display.currFuel.value());
    inj.enableMaskOnPet.setWriteRequest(1);
    *inj.enableMaskOnGas.value() = static_cast<unsigned char>(~*inj.enableMaskOnPet.value());
    inj.enableMaskOnGas.setWriteRequest(1);
    tree->unlockAndNotify();
}

void cUnifiedDriveCalib::stop() {
    done = true;
    writeDefaultMasks();
    phase = 0;
    phaseCounter = 0;
}

bool cUnifiedDriveCalib::isFuelReached() {
    cDevTarvos* tree = in_.tree;
    if (!tree || tree->lock() != errOk) return false;
    const int fuel = *tree->display.currFuel.value();
    tree->unlock();
    return fuel == wantedFuel;
}

void cUnifiedDriveCalib::setFuelMode(int mode) {
    wantedFuel = gasState;
    cDevTarvos* tree = in_.tree;
    if (!tree || tree->lock() != errOk) return;
    const unsigned firmware = *tree->controller.softwareVer.value();
    const unsigned hardware = *tree->controller.hardwareVer.value();
    const unsigned cylinders = *tree->config.engine.cylCount.value();
    tree->unlock();
    masksActive = firmware >= maskFirmware;
    if (!masksActive) return;
    if (hardware >= 3 && (cylinders < 2 || cylinders > 8)) {
        multFactor = 1.0f;
        masksActive = false;
        return;
    }
    multFactor = 1.0f;
    petMask = mode == 0 ? 255 : 0;
    gasMask = mode == 0 ? 0 : 255;
}

void cUnifiedDriveCalib::applyFuelMasks() {
    if (!isFuelReached() || !masksActive) return;
    cDevTarvos* tree = in_.tree;
    if (tree->lock() != errOk) return;
    auto& inj = tree->config.injector;
    *inj.enableMaskOnPet.value() = petMask;
    inj.enableMaskOnPet.setWriteRequest(1);
    *inj.enableMaskOnGas.value() = gasMask;
    inj.enableMaskOnGas.setWriteRequest(1);
    tree->unlockAndNotify();
}

void cUnifiedDriveCalib::onSample() {
    const sSnapshot* rec = takeSnapshot();
    owner->pushStrip(eDriveStrip::ShortTermTrimSR, static_cast<double>(rec->trimSum) * 100.0);
    owner->pushStrip(eDriveStrip::LambdaSR, rec->lambdaVolts);
    // Ticks keep coming while the hand-over question is open: they are
    // recorded, but the run waits for the answer.
    if (questionOpen) return;
    runPhase();
}

void cUnifiedDriveCalib::runPhase() {
    owner->clearDebugOutput();
    showStatus();
    switch (phase) {
    case 1: phasePetIdleSetup(); break;
    case 2: phaseRpmHold(); break;
    case 3: phasePetIdlePoints(); break;
    case 4: phaseGasIdleSetup(); break;
    case 5: phaseGasIdlePoints(); break;
    case 6: phasePetDriveSetup(); break;
    case 7: phasePetDrivePoints(); break;
    case 8: phaseGasCheckSetup(); break;
    case 9: phaseGasCheckPoint(); break;
    case 10: phaseGasDriveSetup(); break;
    case 11: phaseGasDrivePoints(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- view

void cUnifiedDriveCalib::showStatus() {
    if (ring.count() <= 10 || phase == 0) {
        if (ring.count() <= 10) {
            owner->setLabelText(eDriveLabel::RpmStatusLL, "");
            owner->setLabelText(eDriveLabel::LoadStatusLL, "");
        }
        owner->setStatsPanelVisible(false);
        owner->setPanelColour(eDrivePanel::IdlePointsBgndSH, drive_colour::blue);
        owner->setPanelColour(eDrivePanel::DrivePointsBgndSH, drive_colour::blue);
        return;
    }
    const sSnapshot& s = *ring.get(0);
    owner->setStatsPanelVisible(true);
    owner->setPanelColour(eDrivePanel::IdlePointsBgndSH, drive_colour::teal);
    owner->setPanelColour(eDrivePanel::DrivePointsBgndSH, drive_colour::blue);

    const auto status = [this](eDriveLabel label, float value, float low, float high) {
        if (value < low) {
            owner->setLabelText(label, i18n::gettext("too low"));
            owner->setLabelColour(label, drive_colour::red);
            return false;
        }
        if (value > high) {
            owner->setLabelText(label, i18n::gettext("too high"));
            owner->setLabelColour(label, drive_colour::red);
            return false;
        }
        owner->setLabelText(label, i18n::gettext("OK"));
        owner->setLabelColour(label, drive_colour::windowText);
        return true;
    };
    status(eDriveLabel::RpmStatusLL, s.rpm, rpmLow, rpmHigh);
    switch (phase) {
    case 1: case 3: case 4: case 5:
        owner->setLabelText(eDriveLabel::LoadStatusLL, i18n::gettext("OK"));
        owner->setLabelColour(eDriveLabel::LoadStatusLL, drive_colour::windowText);
        break;
    case 6: case 7: case 10: case 11:
        if (status(eDriveLabel::LoadStatusLL, s.petTime, loadLow, loadHigh) && !driveShown && s.rpm >= rpmLow &&
            s.rpm <= rpmHigh) {
            driveShown = true;
            owner->setLabelText(eDriveLabel::LabelStatus, i18n::gettext("Drive"));
            owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext("Drive"));
        }
        break;
    default:
        break;   // 2, 8 and 9 keep the last text
    }
}

void cUnifiedDriveCalib::showPointCounts() {
    const struct {
        eDriveLedRow row;
        std::size_t count;
        int colour;
    } rows[] = {
        {eDriveLedRow::idleTop, idlePetPoints.size(), drive_colour::red},
        {eDriveLedRow::idleBottom, idleGasPoints.size(), drive_colour::lime},
        {eDriveLedRow::driveTop, goodPetPoints.size(), drive_colour::red},
        {eDriveLedRow::driveBottom, goodGasPoints.size(), drive_colour::lime},
    };
    for (const auto& r : rows) {
        for (int i = 0; i < driveLedsPerRow; ++i) {
            owner->setLed(r.row, i, static_cast<std::size_t>(i) < r.count ? r.colour : drive_colour::white);
        }
    }
    owner->setLabelText(eDriveLabel::DrivePetPointsCntLL, std::to_string(drivePetPoints.size()));
    owner->setLabelText(eDriveLabel::DriveGasPointsCntLL, std::to_string(driveGasPoints.size()));
}

void cUnifiedDriveCalib::showMult(float k) { owner->setLabelText(eDriveLabel::MultLL, owner->numberText(k, "0.00")); }

void cUnifiedDriveCalib::drawPointMap() {
    owner->DrawChartGrid();
    for (const sCDPoint& p : idlePetPoints) drawPoint(p.load, p.petTime, true);
    for (const sCDPoint& p : drivePetPoints) drawPoint(p.load, p.petTime, true);
    for (const sCDPoint& p : idleGasPoints) drawPoint(p.load, p.petTime, false);
    for (const sCDPoint& p : driveGasPoints) drawPoint(p.load, p.petTime, false);
    owner->copyGridToChart();
    owner->PaintChart();
}

void cUnifiedDriveCalib::drawPoint(float x, float y, bool petrol) {
    const sDriveChartSize size = owner->chartSize();
    const float sx = static_cast<float>(size.width) / 150.0f;
    const float sy = static_cast<float>(size.height) / 24.0f;
    // Far-off points land far outside the bitmap, where nothing is drawn;
    // the bound keeps the rectangle's arithmetic within int.
    constexpr int far = 1000000;
    const int px = saturatedTrunc<int>(static_cast<double>(x) * sx, -far, far).value_or(-far);
    const int py = saturatedTrunc<int>(size.height - static_cast<double>(y) * sy, -far, far).value_or(-far);
    owner->fillEllipse(eDriveBitmap::grid, px - 4, py - 4, px + 4, py + 4, petrol ? drive_colour::red : drive_colour::lime);
}

// ---------------------------------------------------------------- sampling

cUnifiedDriveCalib::sSnapshot* cUnifiedDriveCalib::takeSnapshot() {
    static const float root333 = std::sqrt(333.0f);
    sSnapshot s;
    cDevTarvos& t = copy_;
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
    float fullLoad = bMaxRaw == 0 ? 15.0f : static_cast<float>(bMaxRaw * 0.001);
    fullLoad = std::clamp(fullLoad, 8.0f, 20.0f);
    const double trimDivisor = 1.0 + s.trimSum;
    const float corrected = static_cast<float>(trimDivisor == 0.0 ? s.petTime : s.petTime / trimDivisor);
    const bool turbo = (*t.config.engine.engineType.value() & 1) != 0;
    if (turbo) {
        s.manifoldPress = static_cast<float>((1.83 - s.rpm * 0.66 / 6000) * corrected / fullLoad + 0.1);
        if (s.manifoldPress > 1.5f) s.manifoldPress = 1.5f;
    } else {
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
        const double d = static_cast<double>(displacement) * s.rpm * 0.00001;
        if (d > 0) s.load = static_cast<float>(s.mpow / d * 100.0);
    } else {
        double x;
        if (hasMap) {
            x = s.obdMap * 0.01;
        } else if (phase >= 6) {
            x = static_cast<double>(s.gasPress) - pressure;
        } else {
            x = assumedIdleManifold;
            s.manifoldPress = static_cast<float>(assumedIdleManifold);
        }
        s.load = static_cast<float>(loadFraction(static_cast<float>(x)) * 100.0);
    }

    const float m = 100.0f * s.manifoldPress;
    const float r = 100.0f * s.gasPress - m;
    const int row = saturatedTrunc<int>((m - 20.0f) * 0.1, 0, 13).value_or(0);
    const int column = saturatedTrunc<int>((r - 50.0f) * 0.1, 0, 10).value_or(0);
    const unsigned v = t.calib.psiMap.value()[row][column];
    s.pressFactor = v >= 1000 ? static_cast<float>(v * 0.001) : 1.0f;

    // Both terms in 0.1 ms: the offset is held in ms.
    const float pos = static_cast<float>(*t.display.gasInjTime.value() * 0.01 - static_cast<double>(tauMs) * 10.0);
    const int i = saturatedTrunc<int>(pos, 0, 200).value_or(0);
    if (i == 200) {
        s.curveTime = injCurve[200];
    } else {
        s.curveTime = static_cast<float>(injCurve[i] + (static_cast<double>(injCurve[i + 1]) - injCurve[i]) * (pos - i));
    }
    s.gasTimeNet = s.gasTime - s.curveTime;

    const double p = s.gasPress > 0 ? s.gasPress : 2.0;
    const double q = 2.0 / p;
    s.densityFactor = static_cast<float>(std::sqrt(s.reducerTemp + 273.0f) / static_cast<double>(root333) * q);
    const double divisor = s.densityFactor == 0 ? 1.0 : s.densityFactor;
    s.gasTimeRef = static_cast<float>((static_cast<double>(s.gasTime) - tauMs - s.curveTime) / divisor);
    s.gasTimeRef = static_cast<float>(s.gasTimeRef / static_cast<double>(s.pressFactor));

    const unsigned probe = *t.config.lambdaSensor.type.value();
    const double volts = *t.display.lambda.value() / 51.0;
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

    ring.push(s);
    return ring.get(0);
}

// ---------------------------------------------------------------- points

bool cUnifiedDriveCalib::hasObdValues() {
    cPetEcu* ecu = in_.petEcu;
    if (!ecu || ecu->lock() != errOk) return false;
    const bool obd = ecu->hasMpow() || ecu->hasObdMap();
    ecu->unlock();
    return obd;
}

bool cUnifiedDriveCalib::isStable() {
    if (ring.count() <= 10) {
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
    node.setWriteRequest(1);
}

bool cUnifiedDriveCalib::correctFromTrim() {
    cPetEcu* ecu = in_.petEcu;
    if (!ecu || ecu->lock() != errOk) return false;
    const bool hasTrim = ecu->hasShortTrim();
    ecu->unlock();
    if (!hasTrim || ring.count() < 50) return false;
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
    if (measured && hasMap) {
        pressure = static_cast<float>(G.gasPress - G.obdMap * 0.01);
    } else if (measured) {
        pressure = static_cast<float>(G.gasPress - assumedIdleManifold);
        P.obdMap = G.obdMap = static_cast<float>(assumedIdleManifold);
        G.load = P.load = static_cast<float>(loadFraction(assumedIdleManifold) * 100.0);
    } else {
        pressure = n;
    }
    if (!(pressure >= 0.9f)) pressure = 0.9f;
    if (pressure > 1.5f) pressure = 1.5f;

    float t = b;
    if (hasMpow) {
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
    if (G.load != 0 && P.load != 0) r = static_cast<float>(static_cast<double>(P.petTime) / P.load);
    idleLoadRef = static_cast<float>(static_cast<double>(r) * G.load);
    if (idleLoadRef != 0) k = static_cast<float>(G.petTime / static_cast<double>(idleLoadRef) * k);
    if (!(k >= 0.2f)) k = 0.2f;
    if (k > 3.0f) k = 3.0f;
    idleK = k;

    if (tree.lock() != errOk) return;
    storeScaled(tree.calib.autoCalib.bMax, t, 1000.0);
    storeScaled(tree.calib.autoCalib.k, k, 1000.0);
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

// ---------------------------------------------------------------- phases

void cUnifiedDriveCalib::phasePetIdleSetup() {
    setFuelMode(0);
    applyFuelMasks();
    timer.stop();
    owner->setLabelText(eDriveLabel::CommandLL, i18n::gettext("Stabilize 2500 RPM on idle"));
    rpmLow = 0;
    rpmHigh = 1000;
    if (!isFuelReached()) return;
    drawPointMap();
    phase = 2;
    rpmStableTicks = 0;
    stableCount = 0;
    idlePetPoints.clear();
    idleGasPoints.clear();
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
        if (!hasObdValues()) {
            p.gasPress = static_cast<float>(pressure + assumedIdleManifold);
            p.load = static_cast<float>(loadFraction(assumedIdleManifold) * 100.0);
        }
        idlePetPoints.push_back(p);
        ++phaseCounter;
        drawPointMap();
        showPointCounts();
        if (idlePetPoints.size() >= idleListPoints) {
            phase = 4;
            timer.setDuration(static_cast<std::uint32_t>(phaseDuration), true);
            averagePoints(idlePetPoints, idlePetRef);
        }
    }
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
    phaseDuration = settleLong;
    timer.setDuration(settleLong, true);
    showPointCounts();
}

void cUnifiedDriveCalib::phaseGasIdlePoints() {
    setFuelMode(1);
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
            if (!hasObdValues()) {
                idlePetRef.mpow = idleGasRef.mpow;
                idlePetRef.obdMap = idleGasRef.obdMap;
                idlePetRef.load = idleGasRef.load;
                idlePetRef.gasPress = idleGasRef.gasPress;
            }
            fitCount = 0;
            evaluateIdle();
            bool cng = false;
            float k = 0;
            if (in_.tree->lock() == errOk) {
                cng = *in_.tree->config.injector.fuelType.value() == 1;
                k = static_cast<float>(*in_.tree->calib.autoCalib.k.value() * 0.001);
                in_.tree->unlock();
            }
            if (cng) {
                idleOnly = true;
            } else {
                // While the box is open the ticks only record samples (onSample),
                // so nothing ends or moves the run before the answer.
                questionOpen = true;
                const bool yes = owner->askHandOver(
                    "Mult: " + owner->numberText(k, "0.00") +
                    i18n::gettext("\nCalibration on idle finished.\nDo you want continue calibration on drive?"));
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
            if (goodPetPoints.size() >= static_cast<std::size_t>(minPoints)) phase = 10;
        }
    } else if (p.rpm > 2000 && p.petTime > 4 * idlePet) {
        filterPetPoints();
        drawPointMap();
        showPointCounts();
        ++phaseCounter;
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
    if (!collectPoint(6, p, 1)) return;
    if (p.rpm > 2000 && p.petTime > 4 * idlePetRef.petTime) {
        bool turbo = false;
        if (in_.tree->lock() == errOk) {
            turbo = (*in_.tree->config.engine.engineType.value() & 1) != 0;
            in_.tree->unlock();
        }
        pendingPoint.load = turbo ? 135.0f : 74.0f;
        pendingPoint.gasPress = turbo ? 2.5f : 2.0f;
        pendingPoint.petTime = static_cast<float>(pendingPoint.petTime * 0.95);
        drivePetPoints.push_back(pendingPoint);
        goodPetPoints.clear();
        goodPetPoints.push_back(pendingPoint);
        drawPointMap();
        showPointCounts();
        ++phaseCounter;
        phase = 10;
    }
    stableCount = 0;
}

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
        if (goodGasPoints.empty() && driveGasPoints.size() >= 10) {
            driveGasPoints.clear();
        } else if (goodGasPoints.size() >= static_cast<std::size_t>(minPoints)) {
            phase = 10;
            ++fitCount;
            float delta = 0;
            // Only an accepted estimate can have converged; a rejected one
            // stepped k and needs another collection.
            const bool accepted = fitMultiplier(delta);
            goodGasPoints.clear();
            driveGasPoints.clear();
            if ((accepted && std::fabs(delta * 1000.0) <= owner->maxDeltaIndex()) || fitCount >= 3) {
                finalMultiplier();
            }
            owner->ResetView();
        }
    }
    stableCount = 0;
}
