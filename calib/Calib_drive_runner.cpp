#include "calib/Calib_drive_runner.h"

#include "app/core/App_globals.h"
#include "calib/Calib_drive.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

unsigned liveFirmware() {
    if (!gDevice || gDevice->lock() != errOk) return 0;
    const unsigned firmware = *gDevice->controller.softwareVer.value();
    gDevice->unlock();
    return firmware;
}

// Sets a flag for the life of a scope, also when the scope is left by an exception.
class cFlagScope {
public:
    explicit cFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~cFlagScope() { flag_ = false; }
    cFlagScope(const cFlagScope&) = delete;
    cFlagScope& operator=(const cFlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

cDriveCalibRunner::cDriveCalibRunner(iDriveCalibWindow& window, tFactory factory)
    : window_(window), factory_(std::move(factory)) {}

cDriveCalibRunner::~cDriveCalibRunner() = default;

std::optional<eDriveCalibKind> cDriveCalibRunner::kindFor(bool chartPage, int mode) const {
    const bool petEcu = gPetEcu && gPetEcu->isConnected();
    const bool feature = gVelmora && gVelmora->feature2(VELMORA_OBD_FEATURE_CALIB);
    return driveCalibKindFor(chartPage, mode, liveFirmware(), petEcu, feature);
}

void cDriveCalibRunner::step() {
    if (!calib_) return;
    if (abandonPending_ && !window_.questionOpen()) {
        abandonNow();
        return;
    }
    // A re-entered tick while the calibration's own question is open: its
    // step has not returned yet.
    if (window_.questionOpen()) return;
    if (calib_->isDone()) {
        calib_.reset();
        window_.setStartButtons(false);
        window_.showKInCalibWindow();
        return;
    }
    calib_->onSample();
    if (abandonPending_ && !window_.questionOpen()) abandonNow();
}

bool cDriveCalibRunner::begin(eDriveCalibKind kind) {
    if (!factory_) return false;
    std::unique_ptr<cDriveCalib> made = factory_(kind, window_);
    if (!made) return false;
    calib_ = std::move(made);
    return true;
}

void cDriveCalibRunner::obdPageButton() {
    if (buttonsBlocked()) return;
    if (calib_) {
        window_.setStartButtons(false);
        calib_->stop();
        calib_.reset();
        window_.showKInCalibWindow();
        return;
    }
    const auto kind = kindFor(false, 0);
    if (!kind || !begin(*kind)) return;
    // This run saved nothing: a later "No" must not bring back the values of
    // an earlier run.
    saved_.reset();
    window_.setStartButtons(true);
    window_.resetBars();
    calib_->start();
}

void cDriveCalibRunner::chartPageButton(int mode) {
    if (buttonsBlocked()) return;
    if (calib_) {
        askToStop();
        return;
    }
    if (!gDevice) return;
    saved_ = saveDriveCalibValues(*gDevice);
    window_.setStatsPanelVisible(false);
    const auto kind = kindFor(true, mode);
    if (!kind || !begin(*kind)) return;
    if (*kind == eDriveCalibKind::unified) window_.ShowChart(true);
    window_.setStartButtons(true);
    if (window_.chartVisible()) window_.DrawChartGrid();
    window_.resetBars();
    calib_->start();
}

void cDriveCalibRunner::askToStop() {
    bool stop = false;
    {
        // A second press while the box is open would ask again inside it.
        const cFlagScope open(stopQuestionOpen_);
        stop = window_.askStopQuestion();
    }
    if (!stop) return;
    // The calibration may have ended by itself while the box was open, or
    // been dropped for another controller (which also forgot the values).
    if (calib_) {
        calib_->stop();
        calib_.reset();
    }
    if (saved_ && gDevice) restoreDriveCalibValues(*gDevice, *saved_);
    window_.setStartButtons(false);
    window_.setLabelText(eDriveLabel::CommandLL, i18n::gettext("Press 'Start' to begin"));
    window_.reloadCalibWindow();
    window_.setStatsPanelVisible(false);
}

void cDriveCalibRunner::fuelTimer() {
    if (calib_ && !calib_->isFuelReached()) window_.sendFuelSwitch();
}

void cDriveCalibRunner::abandon() {
    saved_.reset();
    if (!calib_) return;
    if (window_.questionOpen()) {
        abandonPending_ = true;
        return;
    }
    abandonNow();
}

void cDriveCalibRunner::abandonNow() {
    abandonPending_ = false;
    if (!calib_) return;
    calib_->abandon();
    calib_.reset();
    window_.setStartButtons(false);
}

void cDriveCalibRunner::stopAtExit() {
    if (!calib_ || window_.questionOpen()) return;
    calib_->stop();
    calib_.reset();
}
