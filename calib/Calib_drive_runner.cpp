#include "calib/Calib_drive_runner.h"

#include "app/core/App_globals.h"
#include "calib/Calib_drive.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

// What the instruction lines say of a run whose write-back went in, when the
// run wrote nothing back by itself (the chart page's restore says
// run_interruption_text::writtenBack).
constexpr const char* resultWrittenText =
    "The controller is connected again: the result of the points found so far was written to it.";
constexpr const char* nothingToWriteText =
    "The controller is connected again: the stopped calibration had nothing to write back.";

bool programLineReady() { return gDevDaemon && gDevDaemon->isReady(); }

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
    : window_(window), factory_(std::move(factory)), lineReady_(programLineReady) {}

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
    if (interruptPending_ && !window_.questionOpen()) {
        interruptNow();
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
    if (interruptPending_ && !window_.questionOpen()) interruptNow();
}

bool cDriveCalibRunner::begin(eDriveCalibKind kind) {
    if (!factory_) return false;
    std::unique_ptr<cDriveCalib> made = factory_(kind, window_);
    if (!made) return false;
    calib_ = std::move(made);
    // A new run: what an interrupted one left waiting is given up, and the
    // lines no longer speak of it.
    pending_.drop();
    if (interruptionShown_) {
        interruptionShown_ = false;
        window_.setLabelText(eDriveLabel::CommandLL, i18n::gettext("Press 'Start' to begin"));
        window_.setLabelText(eDriveLabel::ObdCommandLL, "");
    }
    // The tree may be reset by a reconnection before the window learns of
    // it: the run's controller is taken now.
    runController_ = gDevice ? controllerIdentityOf(*gDevice) : std::nullopt;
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
    // A run cut off by the line while the box was open keeps that word.
    if (!interruptionShown_) window_.setLabelText(eDriveLabel::CommandLL, i18n::gettext("Press 'Start' to begin"));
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
    interruptPending_ = false;
    if (!calib_) return;
    calib_->abandon();
    calib_.reset();
    window_.setStartButtons(false);
}

void cDriveCalibRunner::interrupt() {
    if (!calib_) return;
    if (window_.questionOpen()) {
        interruptPending_ = true;
        return;
    }
    interruptNow();
}

void cDriveCalibRunner::interruptNow() {
    interruptPending_ = false;
    if (!calib_) return;
    // The run is kept whole but never stepped again: at the write-back its
    // own stop works on what it had when the line went, and the unified
    // run's masks follow the fuel of the controller as read again.
    std::shared_ptr<cDriveCalib> run(std::move(calib_));
    std::optional<sDriveCalibSaved> saved = std::move(saved_);
    saved_.reset();
    window_.setStartButtons(false);
    interruptionShown_ = true;
    const std::string lost = i18n::gettext(run_interruption_text::connectionLost);
    showOnInstructionLines(lost);
    // A run that began before any controller was read has nothing to give back.
    if (!runController_) return;
    const char* outcome = saved ? run_interruption_text::writtenBack
                          : run->stopWritesNow() ? resultWrittenText
                                                 : nothingToWriteText;
    writtenBackText_ = lost + "\n" + i18n::gettext(outcome);
    pending_.arm(*runController_, [run, saved] {
        run->stop();
        if (saved && gDevice) restoreDriveCalibValues(*gDevice, *saved);
    });
    // Held back by the calibration's question, the interruption may come
    // after the controller was read again.
    controllerRead();
}

void cDriveCalibRunner::controllerRead() {
    if (!pending_.isArmed() || !gDevice) return;
    if (gDevice->lock() != errOk) return;
    // Under the tree's lock a ready daemon cannot begin another pass's
    // initial read: the identity is checked on the tree as read from the
    // controller on the line, and the writes wait for that pass. A daemon
    // that is not ready yet reports its own read later.
    if (!lineReady_ || !lineReady_()) {
        gDevice->unlock();
        return;
    }
    // The write-back's own writers wake the daemon.
    const cPendingWriteBack::eOutcome outcome = pending_.onControllerRead(*gDevice);
    gDevice->unlock();
    if (outcome == cPendingWriteBack::eOutcome::writtenBack) {
        showOnInstructionLines(writtenBackText_);
        window_.reloadCalibWindow();
    } else if (outcome == cPendingWriteBack::eOutcome::otherController) {
        showOnInstructionLines(i18n::gettext(run_interruption_text::connectionLost) + "\n" +
                               i18n::gettext(run_interruption_text::otherController));
    }
}

void cDriveCalibRunner::showOnInstructionLines(const std::string& text) {
    window_.setLabelText(eDriveLabel::CommandLL, text);
    window_.setLabelText(eDriveLabel::ObdCommandLL, text);
}

void cDriveCalibRunner::stopAtExit() {
    // Its controller connected again: the write-back still goes in, and out
    // with the shutdown's flush. Otherwise nothing waits for the line.
    controllerRead();
    pending_.drop();
    if (!calib_ || window_.questionOpen()) return;
    calib_->stop();
    calib_.reset();
}
