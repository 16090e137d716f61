/*
 * Runs the idle calibration in one of two ways, which start() chooses from the firmware and the
 * petrol controller's trims. On the controller side the device measures by itself: step switches
 * it on and off, and the reported phase drives the window. On the PC side the samples are
 * processed here. Each display report requests autoCalib, and its arrival runs tick(), so the
 * device's answers set the pace. stop() follows the way chosen at the start; on newer firmware it
 * first waits for three drive arrays. The live tree is locked for each access.
 */
#include "calib/Calib_idle_obsolete.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/Calib_idle_view.h"
#include "calib/Calib_saturate.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

// Firmware versions where the calibration changes its ways.
constexpr unsigned olderTableUpTo = 10607;     // older phase table up to here
constexpr unsigned driveArraysFrom = 10800;    // a stop reads the drive arrays back
constexpr unsigned thousandthsFrom = 10900;    // k in 1/1000 from here, 1/1024 below
constexpr unsigned algorithmTypeFrom = 10901;  // typeOfAlgorithm written; PC side possible

void hideValueLabels(iIdleCalibView* view) {
    view->setLabelVisible(eIdleLabel::Label24, false);
    view->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
    view->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
}

// The state colour on the marker and both ends of the progress bar.
void showStateColour(iIdleCalibView* view, int colour) {
    view->setDotBrush(colour);
    view->setProgressStartColour(colour);
    view->setProgressEndColour(colour);
}

std::string speedText(unsigned rpm) { return std::to_string(rpm) + " " + i18n::gettext("rpm"); }

}  // namespace

bool idleTrimsAvailable() {
    if (!gPetEcu) return false;
    // One lock covers the three questions, so that the answer describes a single moment. Both
    // trims are needed; one alone counts as not available.
    gPetEcu->lock();
    const bool available = gPetEcu->isConnected() && gPetEcu->hasShortTrim() && gPetEcu->hasLongTrim();
    gPetEcu->unlock();
    return available;
}

// The ring holds 300 samples, so a window may not be longer than 30 s at 10 Hz.
cObsoleteIdleCalib::cObsoleteIdleCalib(iIdleCalibView* owner, int sampleRate)
    : cIdleCalib(owner), sampleRate(std::clamp(sampleRate, 1, 10)) {}

cObsoleteIdleCalib::~cObsoleteIdleCalib() = default;

// ---------------------------------------------------------------- life cycle

void cObsoleteIdleCalib::start() {
    done = false;
    cDevTarvos* live = gDevice;
    // Stays 0 when there is no tree or it cannot be locked. That is below all the version limits,
    // so the run then takes the controller side.
    unsigned firmware = 0;
    if (live && live->lock() == errOk) {
        firmware = *live->controller.softwareVer.value();
        live->unlock();
    }
    owner->showPage(eIdlePage::ObsTS);
    // Asked once and used for both decisions below, so that the algorithm type written to the
    // device (3 with trims, 2 without) matches the way the run takes.
    const bool link = idleTrimsAvailable();
    if (firmware >= algorithmTypeFrom && live && live->lock() == errOk) {
        *live->config.injector.typeOfAlgorithm.value() = link ? 3 : 2;
        live->unlockAndNotify();
    }

    // Firmware 10900 goes to the controller side even with trims; 10901 goes to the PC side if the
    // trims are there.
    if (firmware < algorithmTypeFrom || !link) {
        way_ = eWay::controllerSide;
        // The controller side asks for no fuel, so isFuelReached() answers true for the whole run.
        wantedFuel = idleFuelNone;
        // setControllerStep() takes the lock itself, which is why it stands between the locked
        // blocks and not inside one.
        setControllerStep(1);
        // A neutral correction map while the controller measures; the device
        // daemon finds the changed cells by comparing with its image.
        if (live && live->lock() == errOk) {
            auto* rows = live->calib.coeffs.value();
            for (int r = 0; r < 15; ++r)
                for (int c = 0; c < 6; ++c) rows[r][c] = 100;
            live->unlock();
        }
        owner->setStartCaption(i18n::gettext("Stop"));
        owner->setStatusText(i18n::gettext("Waiting for a point..."));
        owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
        owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
        pointsPlotted = 0;
        owner->clearSeries();
        owner->setProgressMax(100);
        // Here the run cannot be stopped at first: showControllerState() brings the button back
        // once two points are on the chart.
        if (firmware >= algorithmTypeFrom) {
            owner->setKVisible(false);
            owner->setKCaptionVisible(false);
            owner->setStartVisible(false);
        }
        return;
    }

    way_ = eWay::pcSide;
    owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
    owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
    // Cleared here and again in stop(), so that no run averages in values of an earlier one.
    kAvg = 0;
    kCount = 0;
    owner->setStartCaption(i18n::gettext("Stop"));
    owner->setStatusText(i18n::gettext("Waiting for a point..."));
    // Runs only on the PC side; stop() switches it off again.
    owner->setFuelTimerEnabled(true);
    resetMeasurement();
}

void cObsoleteIdleCalib::showWaitingTexts() {
    // stop() uses this on the two exits that have no drive arrays to wait for: the tree not
    // available, and firmware below 10800.
    owner->setProgressPosition(0);
    owner->setStartCaption(i18n::gettext("Start"));
    hideValueLabels(owner);
    owner->setStatusText(i18n::gettext("Press Start to begin."));
}

// The way start chose decides, never the link as it is now: a PC-side run
// whose link dropped must not read stale drive arrays over the k it wrote,
// and a controller-side run must be told to stop calibrating.
void cObsoleteIdleCalib::stop() {
    // No run has chosen a way, so there is nothing to undo in the window or the device.
    if (way_ == eWay::none) {
        done = true;
        return;
    }
    // The PC side ends at once and writes nothing to the controller here; only the window and the
    // averages are cleared.
    if (way_ == eWay::pcSide) {
        owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, false);
        owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, false);
        kAvg = 0;
        kCount = 0;
        owner->setStartCaption(i18n::gettext("Start"));
        owner->setStatusText(i18n::gettext("Press Start to begin."));
        owner->setFuelTimerEnabled(false);
        clearChart();
        done = true;
        return;
    }

    cDevTarvos* live = gDevice;
    if (!live || live->lock() != errOk) {
        showWaitingTexts();
        done = true;
        return;
    }
    const unsigned firmware = *live->controller.softwareVer.value();
    if (firmware < driveArraysFrom) {
        // Released first, because setControllerStep() below locks the tree again.
        live->unlock();
        showWaitingTexts();
        // Nothing to read back, but the controller must stop calibrating.
        setControllerStep(0);
        done = true;
        return;
    }
    *live->calib.autoCalib.step.value() = 0;
    // The requests go out in the same locked section that sets step to 0, so the stop and the
    // read-back reach the device side together.
    live->drivePetrol.setReadRequest(1);
    live->driveGas.setReadRequest(1);
    live->driveRpm.setReadRequest(1);
    // The flags are set up before the notification, so that an array arriving after it is counted
    // for this stop. The run is not done yet: onTreeChange() goes on when all three are in.
    drivePetrolIn = driveGasIn = driveRpmIn = false;
    awaitingDriveArrays = true;
    live->unlockAndNotify();
}

void cObsoleteIdleCalib::onTreeChange(cElement* element) {
    cDevTarvos* live = gDevice;
    if (!element || !live) return;
    // A display report only asks for autoCalib; the tick runs when that arrives, so the step,
    // phase and k shown are freshly read.
    if (element == &live->display && live->lock() == errOk) {
        live->calib.autoCalib.setReadRequest(1);
        live->unlockAndNotify();
    }
    if (element == &live->calib.autoCalib) tick();
    // Arrays read at any other time are ignored. After a stop they may arrive in any order.
    if (!awaitingDriveArrays) return;
    if (element == &live->drivePetrol) drivePetrolIn = true;
    if (element == &live->driveGas) driveGasIn = true;
    if (element == &live->driveRpm) driveRpmIn = true;
    if (drivePetrolIn && driveGasIn && driveRpmIn) {
        // Cleared before the evaluation, so that a later report of the same arrays does not start
        // it a second time.
        drivePetrolIn = driveGasIn = driveRpmIn = false;
        awaitingDriveArrays = false;
        evaluateDriveArrays();
    }
}

bool cObsoleteIdleCalib::isFuelReached() {
    if (wantedFuel == idleFuelNone) return true;
    cDevTarvos* live = gDevice;
    // Unknown counts as not reached, so a caller goes on waiting while the tree cannot be read.
    if (!live || live->lock() != errOk) return false;
    const int fuel = *live->display.currFuel.value();
    live->unlock();
    return fuel == wantedFuel;
}

// ---------------------------------------------------------------- the tick

void cObsoleteIdleCalib::tick() {
    cDevTarvos tree;
    // Without a copy of the tree the whole tick is dropped and the window keeps what it shows. The
    // copy lets the rest work without holding the lock.
    if (!snapshotLiveTree(tree)) return;
    const float ms = static_cast<float>(*tree.display.petInjTime.value() * 0.001);
    // The marker follows the engine on both ways, whatever the state of the calibration.
    placeDot(static_cast<float>(*tree.display.rpm.value()), ms);
    if (way_ == eWay::pcSide)
        processSample();
    else
        showControllerState(tree);
}

void cObsoleteIdleCalib::showControllerState(cDevTarvos& tree) {
    const unsigned firmware = *tree.controller.softwareVer.value();
    const unsigned rawRpm = *tree.display.rpm.value();
    const float rpm = static_cast<float>(rawRpm);
    const float ms = static_cast<float>(*tree.display.petInjTime.value() * 0.001);

    // The same raw value means different multipliers: 1024 is 1.00 up to firmware 10899, but 1.02
    // from 10900 on.
    const double kScale = firmware >= thousandthsFrom ? 1000.0 : 1024.0;
    owner->setKText(owner->numberText(*tree.calib.autoCalib.k.value() / kScale, "0.00"));

    // The controller is not calibrating, so its phase is not looked at; the status text and labels
    // stay as they are.
    if (*tree.calib.autoCalib.step.value() == 0) {
        owner->setProgressPosition(0);
        owner->setDotBrush(idle_colour::yellow);
        owner->repaintChart();
        return;
    }
    const unsigned phase = *tree.calib.autoCalib.phase.value();
    const std::string petAvgText =
        owner->numberText(static_cast<float>(*tree.calib.autoCalib.petAvg1.value() * 0.001), "0.00") + " ms";

    // The two tables number the phases differently, so a phase must be read with the table of its
    // firmware. marksDrawn and pointPending carry over from tick to tick, because a phase is
    // usually reported more than once.
    if (firmware > olderTableUpTo) {
        switch (phase) {
            case 0:
                owner->setStatusText(i18n::gettext("Waiting for a point..."));
                hideValueLabels(owner);
                owner->setProgressPosition(0);
                showStateColour(owner, idle_colour::yellow);
                // Lets the next phase 1 draw its marks again.
                marksDrawn = false;
                owner->repaintChart();
                break;
            case 1:
                owner->setStatusText(i18n::gettext("Petrol inj. time:"));
                hideValueLabels(owner);
                // Only on the first tick of the phase: at 850 rpm the marks stand at 500 (350
                // raised to the limit) and 1350. The label text is set along with them, so it
                // keeps the speed the marks belong to while the engine speed moves on.
                if (!marksDrawn) {
                    // Signed, so that a speed below 500 gives 500, not a wrap.
                    int low = static_cast<int>(rawRpm) - 500;
                    if (low < 500) low = 500;
                    const int high = static_cast<int>(rawRpm) + 500;
                    drawRpmMarks(static_cast<float>(low), static_cast<float>(high));
                    owner->setLabelText(eIdleLabel::Label_RPM_Adapt, speedText(rawRpm));
                    marksDrawn = true;
                }
                owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, true);
                owner->setLabelVisible(eIdleLabel::Label24, true);
                showStateColour(owner, idle_colour::red);
                owner->setProgressPosition(33);
                // Promises one point for this pass; phase 7 redeems it.
                pointPending = true;
                break;
            case 2:
                owner->setProgressPosition(66);
                owner->setLabelText(eIdleLabel::Label_Petrol_idle_Low, petAvgText);
                owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, true);
                break;
            case 7:
                owner->repaintChart();
                owner->setProgressPosition(100);
                // Phase 7 may be reported several times, but the flag lets only the first report
                // add a point. The point takes the speed and petrol time of this tick, not the
                // average shown in phase 2.
                if (pointPending) {
                    addChartPoint(rpm, ms);
                    ++pointsPlotted;
                    pointPending = false;
                }
                // The button hidden by start() from firmware 10901 on returns with the second
                // point.
                if (pointsPlotted > 1) owner->setStartVisible(true);
                showStateColour(owner, idle_colour::lime);
                hideValueLabels(owner);
                owner->setStatusText(i18n::gettext("Waiting for a point..."));
                break;
            default:
                break;
        }
        return;
    }

    switch (phase) {
        case 0:
            owner->setStatusText(i18n::gettext("Waiting for a point..."));
            hideValueLabels(owner);
            owner->setProgressPosition(0);
            showStateColour(owner, idle_colour::yellow);
            owner->repaintChart();
            break;
        case 1:
            owner->setStatusText(i18n::gettext("Waiting for a point..."));
            hideValueLabels(owner);
            showStateColour(owner, idle_colour::yellow);
            owner->setProgressPosition(15);
            owner->repaintChart();
            break;
        case 2:
            // Shown like phases 3 and 4, which end at 45.
            owner->setProgressPosition(30);
            [[fallthrough]];
        case 3:
        case 4:
            // Cleared on each tick of phases 2 to 4, so that the next phase 5 draws marks for its
            // own speed.
            marksDrawn = false;
            owner->setStatusText(i18n::gettext("Petrol inj. time:"));
            owner->setLabelVisible(eIdleLabel::Label24, true);
            owner->setLabelVisible(eIdleLabel::Label_Petrol_idle_Low, true);
            owner->setLabelText(eIdleLabel::Label_Petrol_idle_Low, petAvgText);
            owner->setLabelText(eIdleLabel::Label_RPM_Adapt, speedText(rawRpm));
            owner->setLabelVisible(eIdleLabel::Label_RPM_Adapt, true);
            showStateColour(owner, idle_colour::red);
            owner->setProgressPosition(45);
            break;
        case 5:
            owner->setProgressPosition(75);
            if (!marksDrawn) {
                // The marks stand 15 % either side here, so 800 rpm gives 680 and 920.
                drawRpmMarks(static_cast<float>(rawRpm * 0.85), static_cast<float>(rawRpm * 1.15));
                marksDrawn = true;
            }
            pointPending = true;
            break;
        case 6:
            owner->setProgressPosition(90);
            break;
        case 7:
            owner->setProgressPosition(100);
            // One point per pass, as in the newer table. The points are not counted, since start()
            // does not hide the button for this firmware.
            if (pointPending) {
                addChartPoint(rpm, ms);
                pointPending = false;
            }
            showStateColour(owner, idle_colour::lime);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- chart and step

void cObsoleteIdleCalib::placeDot(float rpm, float ms) {
    const sIdleDotSize size = owner->dotSize();
    // Half the marker's size is taken off so that its centre, not its corner, lies on the point:
    // pixel 100 with a width of 9 gives 95. A position that cannot be converted becomes 0.
    const int left = saturatedTrunc<int>(owner->chartXPixel(rpm) - size.width / 2.0).value_or(0);
    const int top = saturatedTrunc<int>(owner->chartYPixel(ms) - size.height / 2.0).value_or(0);
    owner->setDotPosition(left, top);
}

void cObsoleteIdleCalib::addChartPoint(const float& rpm, const float& ms) {
    owner->addSeriesPoint(rpm, ms, idle_colour::lime);
}

void cObsoleteIdleCalib::drawRpmMarks(float lo, float hi) {
    owner->drawChartLine(saturatedTrunc<int>(owner->chartXPixel(lo)).value_or(0), idle_colour::lime, 2);
    owner->drawChartLine(saturatedTrunc<int>(owner->chartXPixel(hi)).value_or(0), idle_colour::lime, 2);
}

void cObsoleteIdleCalib::setControllerStep(int step) {
    cDevTarvos* live = gDevice;
    // Returns without a word when the tree is not available, so start() and stop() still bring the
    // window into its new state.
    if (!live || live->lock() != errOk) return;
    *live->calib.autoCalib.step.value() = static_cast<unsigned char>(step & 0xFF);
    live->unlockAndNotify();
}
