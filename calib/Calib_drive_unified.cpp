/*
 * Collects idle and driving points on petrol and on gas, moving through numbered phases in which 0
 * stands for no phase work. start() reads the configuration under one lock, prepares the injector
 * curve and enters phase 1; after that onSample() records a snapshot on each call and, unless a
 * question is open, runs the current phase's method. The fuel is chosen with two enable masks
 * while the gas state is wanted: setFuelMode() picks them, applyFuelMasks() writes them once that
 * state is reached, and stop() writes the pair that suits the fuel then in use. Tree nodes are
 * touched only under the tree's lock, and the view is called outside it.
 */
#include "calib/Calib_drive_unified.h"

#include <string>

#include "app/core/App_globals.h"
#include "app/core/App_phase_counter.h"
#include "app/core/App_sensor_tables.h"
#include "calib/Calib_drive_unified_shared.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

using namespace unified_calib;

namespace {

// Fuel state (display.currFuel) and the petrol mask the controller runs with there.
unsigned char defaultPetMask(unsigned fuel) { return fuel == gasState ? 0 : 255; }

}  // namespace

tInjCurve unifiedCurveFromTables(const sSensorTables& tables, unsigned rail, unsigned fuelRow, unsigned revision) {
    // A rail code outside the table is looked up as rail 1. When the table has no entry for the
    // combination, the curve stays all zeros, so the caller gets a usable array in every case.
    if (rail >= sSensorTables::railCodeCount) rail = 1;
    tInjCurve curve{};
    if (const sSensorTableEntry* e = tables.entry(rail, fuelRow, revision)) curve = e->values201;
    return curve;
}

sUnifiedDriveInputs unifiedDriveInputsFromGlobals() {
    sUnifiedDriveInputs in;
    // The two pointers are taken as they stand at this call, whereas the curve function reads
    // gSensorTables each time it is called.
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
    // Reserved room, not a limit: further points are still stored, at the cost of a reallocation.
    idlePetPoints.reserve(10);
    idleGasPoints.reserve(10);
    drivePetPoints.reserve(200);
    driveGasPoints.reserve(200);
}

// ---------------------------------------------------------------- life cycle

bool cUnifiedDriveCalib::refused() {
    // Ends the run before it has begun. start() gets here before it has changed any node, so there
    // is nothing to undo in the tree, and phase 0 keeps runPhase() from doing any phase work.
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
    // Everything the run needs from the tree is read under this one hold, so the values belong
    // together; the view is updated after the unlock.
    const unsigned firmware = *tree->controller.softwareVer.value();
    const unsigned hardware = *tree->controller.hardwareVer.value();
    const unsigned cylinders = *tree->config.engine.cylCount.value();
    // Without the enable masks the run could not move the engine between
    // fuels and would report a ratio of about 1 as a success.
    if (firmware < maskFirmware || (hardware >= 3 && (cylinders < 2 || cylinders > 8))) {
        // Each exit after a successful lock has to release it, and here that comes before the view
        // is told.
        tree->unlock();
        refused();
        return;
    }
    const unsigned rail = *tree->config.injector.type.value();
    // The tree holds k and tau in thousandths and the nominal pressure in hundredths: a stored k
    // of 1250 becomes 1.25, a stored pressure of 110 becomes 1.1.
    startK = static_cast<float>(*tree->calib.autoCalib.k.value() * 0.001);
    tauMs = static_cast<float>(*tree->calib.autoCalib.tau.value() * 0.001);
    displacement = static_cast<float>(*tree->config.engine.displacement.value());
    pgNomBar = static_cast<float>(*tree->config.engine.pgNom.value() * 0.01);
    // Takes the pressure as read; the floor of 0.5 applied further down changes pgNomBar only.
    pressure = pgNomBar;
    // The revision node is read only from revisionFirmware on. Older firmware counts as revision
    // 0, and so does a value above 3 once the lock is released.
    unsigned revision = firmware >= revisionFirmware ? *tree->config.injector.rev.value() : 0;
    *tree->calib.autoCalib.kB.value() = 0;
    // The zero goes out to the controller as well. stop() writes only the masks, so it does not
    // bring the earlier kB back.
    tree->calib.autoCalib.kB.setWriteRequest(1);
    const bool notMeasured = (*tree->config.engine.sensorEmulation.value() & pressureNotMeasuredBit) != 0;
    const unsigned fuelType = *tree->config.injector.fuelType.value();
    tree->unlockAndNotify();

    // Driving points need both a recent enough firmware and a measured pressure; if either is
    // missing, the run is limited to idle.
    idleOnly = !(firmware >= driveFirmware && !notMeasured);
    owner->setLabelText(eDriveLabel::MultLL, owner->numberText(startK, "0.00"));
    owner->setLabelText(eDriveLabel::OffsetLL, owner->numberText(tauMs, "0.00"));
    if (revision > 3) revision = 0;
    // The tables are asked for row 0 or 1 only: fuel type 0 uses row 0, and 1 or anything higher
    // uses row 1.
    const unsigned fuelRow = fuelType > 1 ? 1 : fuelType;
    const tInjCurve curve = in_.curve ? in_.curve(rail, fuelRow, revision) : tInjCurve{};
    if (pgNomBar < 0.5f) pgNomBar = 0.5f;
    float shift = 0;
    // Only rails 2 and 3 have their curve corrected for pressure; for the others shift stays 0 and
    // the curve is copied unchanged. The correction is zero at 1.1 and reaches its lower bound at
    // 0.8, since 0.8 - 1.1 = -0.3. The upper bound of 0.5 is in the curve's own units and is not
    // scaled by curveShiftFactor.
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
    // Selects the petrol injectors for phase 1. This only stores the masks; nothing is sent until
    // applyFuelMasks() finds the gas state reached.
    setFuelMode(0);
    phaseDuration = settleShort;
}

// Derives both masks from the fuel the controller reports now, not from the phase the run was in.
// In the gas state petrol gets 0 and gas 255; in any other state petrol gets 255 and gas 0. The
// gas mask is the complement of the petrol mask just set, so the petrol value must be assigned
// first. Without a tree or its lock nothing is written.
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
    // The run counts as done even when the masks could not be written, because writeDefaultMasks()
    // reports no failure.
    done = true;
    writeDefaultMasks();
    phase = 0;
    phaseCounter = 0;
}

void cUnifiedDriveCalib::goOnAfterHold() {
    // Time spent in the hold must not count as measuring time, so a running timer starts afresh
    // and the stability counters go back to zero. A timer that was not running stays off. The ring
    // keeps its snapshots; its present count is noted to mark where the hold ended.
    if (timer.isRunning()) timer.start();
    stableCount = 0;
    rpmStableTicks = 0;
    heldFirstSample = ring.count();
}

bool cUnifiedDriveCalib::isFuelReached() {
    cDevTarvos* tree = in_.tree;
    // No tree or no lock counts as not reached. The runner's fuelTimer() then sends the switch
    // command again, and applyFuelMasks() writes nothing.
    if (!tree || tree->lock() != errOk) return false;
    const int fuel = *tree->display.currFuel.value();
    tree->unlock();
    return fuel == wantedFuel;
}

void cUnifiedDriveCalib::setFuelMode(int mode) {
    // Gas is the wanted state in both modes: the petrol measurement also runs there, with the
    // petrol injectors enabled by mask. It is set before the lock, so it holds even when the tree
    // cannot be read; in that case the masks and masksActive keep their earlier values.
    wantedFuel = gasState;
    cDevTarvos* tree = in_.tree;
    if (!tree || tree->lock() != errOk) return;
    const unsigned firmware = *tree->controller.softwareVer.value();
    const unsigned hardware = *tree->controller.hardwareVer.value();
    const unsigned cylinders = *tree->config.engine.cylCount.value();
    tree->unlock();
    masksActive = firmware >= maskFirmware;
    if (!masksActive) return;
    // Same condition as in start(), checked again on the tree's present values. With masksActive
    // false, applyFuelMasks() leaves the controller's masks alone.
    if (hardware >= 3 && (cylinders < 2 || cylinders > 8)) {
        multFactor = 1.0f;
        masksActive = false;
        return;
    }
    multFactor = 1.0f;
    // Mode 0 gives petrol 255 and gas 0; any other mode gives the reverse. One of the two is
    // always fully on, so the engine is never left without injectors by this choice.
    petMask = mode == 0 ? 255 : 0;
    gasMask = mode == 0 ? 0 : 255;
}

void cUnifiedDriveCalib::applyFuelMasks() {
    // isFuelReached() takes and releases the lock itself, so it has to run before the lock below.
    // It is also false without a tree, which is why tree is used afterwards without a null check.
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
    // The trim is a fraction and the strip shows percent: 0.05 is drawn as 5.
    owner->pushStrip(eDriveStrip::ShortTermTrimSR, static_cast<double>(rec->trimSum) * 100.0);
    owner->pushStrip(eDriveStrip::LambdaSR, rec->lambdaVolts);
    // Ticks keep coming while the hand-over question is open: they are
    // recorded, but the run waits for the answer.
    if (questionOpen) return;
    runPhase();
}

void cUnifiedDriveCalib::runPhase() {
    owner->clearDebugOutput();
    // The status is painted before the phase method runs, so it shows the phase this tick began
    // with, and a text the phase method sets afterwards stands.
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
    // The status needs at least 11 snapshots. With fewer, the two texts are cleared; in phase 0
    // with enough snapshots they keep their last wording while the panel is hidden.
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

    // Writes the verdict and its colour and returns true only when the value is in range. Both
    // limits belong to the range: a value equal to low or high is OK.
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
    // At idle no load range applies, so the load always reads OK.
    case 1: case 3: case 4: case 5:
        owner->setLabelText(eDriveLabel::LoadStatusLL, i18n::gettext("OK"));
        owner->setLabelColour(eDriveLabel::LoadStatusLL, drive_colour::windowText);
        break;
    case 6: case 7: case 10: case 11:
        // status() stands first in the condition so that the load text is refreshed on every tick,
        // also after "Drive" has been shown. driveShown lets that prompt through once, when load
        // and engine speed are both in range, so later instructions are not overwritten on each
        // tick.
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
    // Each row lights one LED per point up to driveLedsPerRow, the rest white. The drive rows
    // count the good points while the labels below count all drive points: with 3 good petrol
    // points out of 12, three LEDs are red and the label says 12.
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
    // The points are drawn into the grid bitmap, so the grid must come first, and the copy to the
    // chart must follow the last point or the repaint would miss it. Gas points are drawn after
    // petrol points and cover them where they overlap.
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
    // The map spans 150 units of load across and 24 of petrol time upwards, with y turned over
    // because bitmap rows count down. On a 600 by 240 chart the scales are 4 and 10, so the point
    // (75, 6) lands at x 300, y 240 - 60 = 180, and its dot covers 296 to 304 by 176 to 184.
    const float sx = static_cast<float>(size.width) / 150.0f;
    const float sy = static_cast<float>(size.height) / 24.0f;
    // Far-off points land far outside the bitmap, where nothing is drawn;
    // the bound keeps the rectangle's arithmetic within int.
    constexpr int far = 1000000;
    // A coordinate for which the conversion yields no value is placed at -far, off the bitmap,
    // instead of at a spot that would look like a real point.
    const int px = saturatedTrunc<int>(static_cast<double>(x) * sx, -far, far).value_or(-far);
    const int py = saturatedTrunc<int>(size.height - static_cast<double>(y) * sy, -far, far).value_or(-far);
    owner->fillEllipse(eDriveBitmap::grid, px - 4, py - 4, px + 4, py + 4, petrol ? drive_colour::red : drive_colour::lime);
}
