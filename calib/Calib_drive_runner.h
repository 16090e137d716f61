#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calib/Calib_drive_factory.h"
#include "calib/Calib_drive_values.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_controller_identity.h"
#include "calib/Calib_run_at_quit.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_end.h"

class cDriveCalib;
class cElement;

// What the runner needs of the drive calibration window beyond the view it
// hands to the calibrations.
class iDriveCalibWindow : public iDriveCalibView {
public:
    // Both start buttons: idle ("  F7  Start" and "Start" on black) or
    // running ("  F7  Finish" and "Finish" on yellow).
    virtual void setStartButtons(bool running) = 0;
    // The fifteen bars empty, standing on the bottom edge of DBgndSH.
    virtual void resetBars() = 0;
    // The point map with its axis labels.
    virtual void ShowChart(bool visible) = 0;
    virtual bool chartVisible() = 0;
    // The calibration window's K edit shows GetK() with two decimals.
    virtual void showKInCalibWindow() = 0;
    // The calibration window loads its controls from the tree again.
    virtual void reloadCalibWindow() = 0;
    // Asks whether the running calibration goes on (Yes/No, warning icon);
    // true when the user answered No, that is, wants it stopped.
    virtual bool askStopQuestion() = 0;
    // The fuel switch command (nothing goes out without a live connection).
    virtual void sendFuelSwitch() = 0;
};

// The drive calibration window's control side, without the window: it owns
// the running calibration, starts it from either page, steps it on the live
// ticks, asks for the fuel it wants, stops it and puts back what a run from
// the chart page may have changed. Window thread only; gDevice, gPetEcu and
// gVelmora are read as they stand.
//
// A calibration's hand-over question (the view's askHandOver) keeps the
// message loop running: while it is open the runner does not step the
// calibration and the start buttons do nothing, so the object whose step
// asked cannot be stopped or deleted under it; an abandonment or an
// interruption waits until that step has returned. The fuel timer goes on.
class cDriveCalibRunner : private iRunUnderQuit {
public:
    using tFactory = std::function<std::unique_ptr<cDriveCalib>(eDriveCalibKind, iDriveCalibView&)>;

    explicit cDriveCalibRunner(iDriveCalibWindow& window, tFactory factory = makeDriveCalib);
    // Deletes a running calibration without stopping it; touches no tree.
    ~cDriveCalibRunner() override;
    cDriveCalibRunner(const cDriveCalibRunner&) = delete;
    cDriveCalibRunner& operator=(const cDriveCalibRunner&) = delete;

    cDriveCalib* calib() const { return calib_.get(); }
    bool isCalibrating() const { return calib_ != nullptr; }
    void setFactory(tFactory factory) { factory_ = std::move(factory); }

    // A live tick: a calibration that is done is deleted (without its stop;
    // the buttons go idle and the calibration window's K edit shows k),
    // otherwise it takes its sample.
    void step();
    // The OBD page's button: stops and deletes a running calibration (no
    // question, nothing restored), else starts the calibration the firmware
    // calls for.
    void obdPageButton();
    // The chart page's button: with a calibration running, the stop
    // question, and on No the stop and the restore of what was saved; else
    // saves the values and starts the calibration for the mode.
    void chartPageButton(int mode);
    // Every 2000 ms: the fuel switch command while the running calibration
    // waits for its fuel.
    void fuelTimer();
    // A replay starts (another car's data may come): the run is dropped
    // without its stop, without a write and without a restore, and the saved
    // values are forgotten. A write-back waiting from a lost line stays.
    void abandon();
    // The connection was lost or a controller is identified anew: the run
    // ends here, unstepped and unstopped, its unsent writes withdrawn, and
    // the instruction lines say so. What a user's stop would write at this
    // point (the run's stop, and for a run from the chart page the restore
    // of what it saved) waits for the controller the run began on; see
    // controllerRead. A write-back on its way waits for it again.
    void interrupt();
    // The device daemon has read a controller (its initial read ended well):
    // a waiting write-back goes into the tree when it is the controller the
    // run began on, and is dropped for another one; the lines say which.
    // Nothing happens while the daemon is not ready, so the tree the
    // identity is checked on is the one just read, and the writes go out on
    // that connection.
    void controllerRead();
    // The device daemon reported a node written (dcElementWritten): once every
    // node of a write-back is in, the lines say it was written.
    void elementWritten(std::intptr_t element);
    // The controller refused a write (dcElementRefused). One of the running
    // calibration's nodes: the line works, so the run ends as the user's
    // stop ends it (on the chart page with the restore of what it saved),
    // and that stop goes out at once as a write-back; the lines name what
    // was refused. Held back by the calibration's question like an
    // interruption. A write-back's own write: it drops out, and the lines
    // name it once the rest is in.
    void elementRefused(std::intptr_t element);
    // What stopAtExit would do to the running calibration now (the quit
    // question says it): none while none runs or its own question is open.
    eRunAtQuit atQuit() const;
    // The quit question's sentence for it (translated); empty while none runs.
    std::string atQuitText() const;
    // Held for the quit (see iCalibrationAtQuit): the run is not stepped,
    // asks for no fuel and is not ended by a refusal, and no write-back goes
    // out. Let go of the last hold: the run measures again what it was
    // measuring (cDriveCalib::goOnAfterHold), and what waited goes on now (a
    // refusal that ends the run, a write-back for the controller on the
    // line).
    void holdForQuit() { quit_.hold(); }
    void letGoAfterQuit() { quit_.letGo(); }
    // The program ends while the tree and the device daemon still exist: a
    // running calibration ends as the user ends it (from the chart page as
    // the stop question answered No: its stop, then the saved values written
    // back; from the OBD page its stop) and is deleted, so that those writes
    // go out with the shutdown's flush. Its writes besides its masks are
    // asked in the write ledger, so the close names any the controller does
    // not take. That only on the controller it began on while the device
    // daemon serves it (endRunAtExit); otherwise it is cut off as by a lost
    // line. Not while its own question is open. Then every cut-off run's
    // write-back goes in for the controller the tree serves, asked too, and
    // the others are returned: those controllers keep what the runs left.
    // Nothing is kept any more.
    sRunsAtExit stopAtExit();
    // Whether the device daemon has read the tree and serves it (the
    // program's daemon by default); asked with the tree's lock held.
    void setLineReady(std::function<bool()> ready) { quit_.setLineReady(std::move(ready)); }

    // What the chart page saved at its last start, while it may be restored.
    const std::optional<sDriveCalibSaved>& saved() const { return saved_; }
    // An interrupted run's write-back waits for its controller or is on its
    // way out; Start is refused on that controller meanwhile.
    bool writeBackWaiting() const { return quit_.cutOff().writeBackWaiting(); }
    // The controllers whose write-backs wait for them: quitting now leaves
    // the runs' settings on them.
    std::vector<sControllerIdentity> controllersWaiting() const { return quit_.controllersWaiting(); }
    bool writeBackWaitsForLine() const { return quit_.cutOff().writeBackWaitsForLine(); }

private:
    bool buttonsBlocked() const { return stopQuestionOpen_ || window_.questionOpen() || quit_.held(); }
    // The run under the quit (iRunUnderQuit).
    bool runGoesAtQuit() const override { return calib_ && !window_.questionOpen(); }
    eRunAtQuit runAtQuit() const override { return atQuit(); }
    void goOnAfterHold() override;
    bool endRefusedRun(const cElement* refused) override;
    void lookForController() override { controllerRead(); }
    void stopAtQuit() override;
    void stoppedAtQuit() override;
    void cutOffAtQuit() override { interruptNow(); }
    // Creates and starts a calibration; false when the kind is not built.
    bool begin(eDriveCalibKind kind);
    // False while a cut-off run's write-back waits (the lines say why).
    bool mayStart();
    void askToStop();
    void abandonNow();
    void interruptNow();
    void refusedNow(const cElement* refused);
    // The running calibration out of the runner's hands, with what its stop
    // would write (the restore of what the chart page saved included).
    cRunCutOff::sCutOffRun takeRunForItsStop();
    // The window shows that no run goes: the start buttons idle, the
    // subtitle the window's title's ("CALIBRATION DRIVE").
    void showNoRun();
    // Both instruction lines (the chart page's and the OBD page's) say what
    // became of a cut-off run, or what they say without one.
    void showCutOffText();
    std::optional<eDriveCalibKind> kindFor(bool chartPage, int mode) const;

    iDriveCalibWindow& window_;
    tFactory factory_;
    std::unique_ptr<cDriveCalib> calib_;
    std::optional<sDriveCalibSaved> saved_;
    bool stopQuestionOpen_ = false;
    bool abandonPending_ = false;
    bool interruptPending_ = false;
    // The runs' part in the quit: the hold, a refusal kept until the run may
    // end (after its question, or the quit's No), the judge of what the run
    // left, the cut-off runs' write-backs.
    cRunsAtQuit quit_{*this};
};
