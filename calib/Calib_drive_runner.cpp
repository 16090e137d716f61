#include "calib/Calib_drive_runner.h"

#include <string>

#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "calib/Calib_drive.h"
#include "calib/Calib_nodes.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_translation.h"

namespace {

bool programLineReady() { return gDevDaemon && gDevDaemon->isReady(); }

unsigned liveFirmware() {
    if (!gDevice || gDevice->lock() != errOk) return 0;
    const unsigned firmware = *gDevice->controller.softwareVer.value();
    gDevice->unlock();
    return firmware;
}

// Runs writes as one hold of the tree's lock whose changes are asked for in
// the write ledger (under the asked edit that is open).
void askedHold(cDevTarvos& tree, const std::function<void()>& writes) {
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    writes();
    asked.ask();
    tree.unlockAndNotify();
}

// What the user's stop writes: the run's own stop (its masks, unasked:
// they are the run's own), then from the chart page the settings it saved
// back; from the OBD page the stop writes its result. Asked for where an
// asked edit is open (the program's end); elsewhere the holds cost nothing.
void stopAsTheUserDoes(cDriveCalib& run, const std::optional<sDriveCalibSaved>& saved) {
    if (!gDevice) return;
    if (saved) {
        run.stop();
        askedHold(*gDevice, [&saved] { restoreDriveCalibValues(*gDevice, *saved); });
    } else {
        askedHold(*gDevice, [&run] { run.stop(); });
    }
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
    : window_(window), factory_(std::move(factory)) {
    quit_.setLineReady(programLineReady);
}

cDriveCalibRunner::~cDriveCalibRunner() = default;

std::optional<eDriveCalibKind> cDriveCalibRunner::kindFor(bool chartPage, int mode) const {
    const bool petEcu = gPetEcu && gPetEcu->isConnected();
    const bool feature = gVelmora && gVelmora->feature2(VELMORA_OBD_FEATURE_CALIB);
    return driveCalibKindFor(chartPage, mode, liveFirmware(), petEcu, feature);
}

void cDriveCalibRunner::step() {
    // Held for the quit question: Yes finds the run as the question said it.
    if (!calib_ || quit_.held()) return;
    if (abandonPending_ && !window_.questionOpen()) {
        abandonNow();
        return;
    }
    if (interruptPending_ && !window_.questionOpen()) {
        interruptNow();
        return;
    }
    if (quit_.refusalKept() && !window_.questionOpen()) {
        refusedNow(quit_.takeRefusal());
        return;
    }
    // A re-entered tick while the calibration's own question is open: its
    // step has not returned yet.
    if (window_.questionOpen()) return;
    if (calib_->isDone()) {
        calib_.reset();
        showNoRun();
        window_.showKInCalibWindow();
        return;
    }
    calib_->onSample();
    if (abandonPending_ && !window_.questionOpen()) abandonNow();
    if (interruptPending_ && !window_.questionOpen()) interruptNow();
    if (quit_.refusalKept() && !window_.questionOpen()) refusedNow(quit_.takeRefusal());
}

bool cDriveCalibRunner::begin(eDriveCalibKind kind) {
    if (!factory_) return false;
    std::unique_ptr<cDriveCalib> made = factory_(kind, window_);
    if (!made) return false;
    calib_ = std::move(made);
    // Taken at the start: a window may hear of a lost line only after
    // another controller has been read into the tree.
    quit_.runStarts(gDevice);
    return true;
}

bool cDriveCalibRunner::mayStart() {
    const bool told = !quit_.cutOff().text().empty();
    if (!quit_.cutOff().mayStart(gDevice)) {
        showCutOffText();
        return false;
    }
    // The lines no longer speak of a cut-off run.
    if (told) showCutOffText();
    return true;
}

void cDriveCalibRunner::obdPageButton() {
    if (buttonsBlocked()) return;
    if (calib_) {
        showNoRun();
        calib_->stop();
        calib_.reset();
        window_.showKInCalibWindow();
        return;
    }
    if (!mayStart()) return;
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
    // Refused while a cut-off run's write-back waits: the values saved now
    // would be that run's, not the controller's own.
    if (!mayStart()) return;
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
    showNoRun();
    // A run cut off by the line while the box was open keeps that word.
    if (quit_.cutOff().text().empty()) window_.setLabelText(eDriveLabel::CommandLL, i18n::gettext("Press 'Start' to begin"));
    window_.reloadCalibWindow();
    window_.setStatsPanelVisible(false);
}

void cDriveCalibRunner::fuelTimer() {
    if (calib_ && !quit_.held() && !calib_->isFuelReached()) window_.sendFuelSwitch();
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
    quit_.forgetRefusal();
    if (!calib_) return;
    calib_->abandon();
    calib_.reset();
    showNoRun();
}

void cDriveCalibRunner::interrupt() {
    // A write-back on its way when the line went waits for its controller again.
    if (quit_.cutOff().lineLost()) showCutOffText();
    if (!calib_) return;
    if (window_.questionOpen()) {
        interruptPending_ = true;
        return;
    }
    interruptNow();
}

void cDriveCalibRunner::interruptNow() {
    interruptPending_ = false;
    quit_.forgetRefusal();
    if (!calib_) return;
    quit_.cutOff().runCutOff(gDevice, takeRunForItsStop());
    showCutOffText();
    // Held back by the calibration's question, the interruption may come
    // after the controller was read again.
    controllerRead();
}

cRunCutOff::sCutOffRun cDriveCalibRunner::takeRunForItsStop() {
    // The run is kept whole but never stepped again: its own stop works on
    // what it had when it ended, and the unified run's masks follow the fuel
    // of the controller as read when the stop goes out.
    std::shared_ptr<cDriveCalib> run(std::move(calib_));
    std::optional<sDriveCalibSaved> saved = std::move(saved_);
    saved_.reset();
    showNoRun();
    // Its figures are no longer what the controller holds.
    window_.setStatsPanelVisible(false);
    cRunCutOff::sCutOffRun cut;
    cut.controller = quit_.runController();
    cut.stopWouldWrite = saved || run->stopWritesNow();
    cut.leftSomething = quit_.judge().leftSomething();
    cut.start = quit_.judge().start();
    cut.kind = saved ? cRunCutOff::eWriteBack::settingsBefore : cRunCutOff::eWriteBack::result;
    cut.stop = [run, saved] { stopAsTheUserDoes(*run, saved); };
    return cut;
}

void cDriveCalibRunner::refusedNow(const cElement* refused) {
    if (!calib_) return;
    cRunCutOff::sCutOffRun cut = takeRunForItsStop();
    // A stop that writes nothing, or a run whose controller is not known,
    // is stopped here as the user stops it: nothing to wait for.
    if (!cut.stopWouldWrite || !cut.controller) {
        cut.stop();
        cut.stop = nullptr;
    }
    quit_.cutOff().runRefused(gDevice, std::move(cut), refused, quit_.lineReady());
    showCutOffText();
    window_.reloadCalibWindow();
}

void cDriveCalibRunner::controllerRead() {
    // Held for the quit question: Yes writes it, asked, so that the close
    // judges it; letting go has the runner look again.
    if (quit_.held() || !quit_.cutOff().controllerRead(gDevice, quit_.lineReady())) return;
    showCutOffText();
    // The tree holds what the controller has (or is being given) now.
    window_.reloadCalibWindow();
}

void cDriveCalibRunner::elementWritten(std::intptr_t element) {
    if (quit_.cutOff().elementWritten(gDevice, element)) showCutOffText();
}

void cDriveCalibRunner::elementRefused(std::intptr_t element) {
    if (quit_.cutOff().elementRefused(gDevice, element)) showCutOffText();
    const auto* refused = reinterpret_cast<const cElement*>(element);
    if (!calib_ || !gDevice || !isCalibrationNode(*gDevice, refused)) return;
    // An edit of the user's in another window: that window tells of it, and
    // the run goes on with what it wrote itself.
    if (gWriteLedger && gWriteLedger->refusalAskedBy(refused)) return;
    // The first refusal ends the run; those of the same phase that follow
    // are its stop's business.
    if (quit_.refusalKept()) return;
    // Its stop would write: not while a question is open.
    if (quit_.keepRefusal(refused, window_.questionOpen())) return;
    refusedNow(refused);
}

void cDriveCalibRunner::goOnAfterHold() {
    if (calib_) calib_->goOnAfterHold();
}

bool cDriveCalibRunner::endRefusedRun(const cElement* refused) {
    if (window_.questionOpen()) return false;
    refusedNow(refused);
    return true;
}

void cDriveCalibRunner::showNoRun() {
    window_.setStartButtons(false);
    // The run's stage ("Drive") goes with the run: the subtitle is the
    // window's own again, also when the window is shown later.
    window_.setLabelText(eDriveLabel::LabelStatus, i18n::gettext("CALIBRATION DRIVE"));
}

void cDriveCalibRunner::showCutOffText() {
    const std::string& text = quit_.cutOff().text();
    window_.setLabelText(eDriveLabel::CommandLL, text.empty() ? i18n::gettext("Press 'Start' to begin") : text);
    window_.setLabelText(eDriveLabel::ObdCommandLL, text);
}

eRunAtQuit cDriveCalibRunner::atQuit() const {
    if (!calib_ || window_.questionOpen()) return eRunAtQuit::none;
    if (saved_) return eRunAtQuit::settingsBefore;
    return calib_->stopWritesNow() ? eRunAtQuit::result : eRunAtQuit::keepsSettings;
}

std::string cDriveCalibRunner::atQuitText() const {
    switch (atQuit()) {
    case eRunAtQuit::settingsBefore:
        return i18n::gettext("A drive calibration is running: Yes stops it and writes the settings from before it back "
                             "to the controller.");
    case eRunAtQuit::result:
        return i18n::gettext("A drive calibration is running: Yes stops it and writes the result of the points found "
                             "so far to the controller.");
    case eRunAtQuit::keepsSettings:
    case eRunAtQuit::controllerStops:
        return i18n::gettext("A drive calibration is running: Yes stops it, and the controller keeps the settings it "
                             "holds now.");
    case eRunAtQuit::none: break;
    }
    return {};
}

sRunsAtExit cDriveCalibRunner::stopAtExit() { return quit_.endAtExit(gDevice); }

void cDriveCalibRunner::stopAtQuit() { stopAsTheUserDoes(*calib_, saved_); }

void cDriveCalibRunner::stoppedAtQuit() {
    calib_.reset();
    saved_.reset();
    showNoRun();
}
