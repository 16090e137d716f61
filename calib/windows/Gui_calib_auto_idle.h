#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "calib/Calib_idle.h"
#include "calib/Calib_idle_view.h"
#include "calib/Calib_controller_identity.h"
#include "calib/Calib_run_at_quit.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_end.h"
#include "platform/Msw_form.h"
#include "ui_Gui_calib_auto_idle.h"

class QTimer;
class cChartSeries;

// The automatic calibration window in idle mode, created at start-up and
// opened by no command. It owns at most one idle calibration (calib), of
// the generation the controller's firmware calls for, feeds it the device
// daemon's reads, repeats the fuel switch while it waits for a fuel, and
// deletes it when it is done and when the window closes. A run cut off by a
// lost line or a new identification is no longer stepped; what its stop
// would put back is written once the same controller has been read again
// (another controller gets nothing). A run whose write the controller
// refuses ends with its stop at once. RunEndLL says why and what became of
// the stop until the next Start. Without a calibration it gates Start on the reducer
// temperature.
// The live view (operating point, lambda trace) follows every live sample,
// shown or not. Every device daemon, the live daemon and the replay daemon
// report to it. The calibrations write the window through its view.
class TAutoIdleForm : public TForm,
                      public Ui::TAutoIdleForm,
                      public iIdleCalibView,
                      public iCalibrationAtQuit,
                      private iRunUnderQuit {
    Q_OBJECT
public:
    explicit TAutoIdleForm(QWidget* owner = nullptr);
    // Deletes a remaining calibration without its stop: the tree is gone by
    // the time the windows are destroyed.
    ~TAutoIdleForm() override;

    void FormCreate();

    // The running idle calibration, none while no calibration runs; owned.
    cIdleCalib* calib = nullptr;
    bool IsCalibrating() const { return calib != nullptr; }

    // [0] PhasePetSH, [1..10] PhaseGas1SH..PhaseGas10SH; the labels over them.
    cShape* phaseShapes[idlePhaseCount] = {};
    QLabel* phaseTimeLabels[idlePhaseCount] = {};
    // Latch of the temperature gate: from 50 degrees until below 45.
    bool engineWarm = false;
    // The reason a run ended without a result (empty: none). It stays on the
    // instruction line in place of the gate's "Press Start to begin." until
    // the next start or the window's closing; a cold engine's warning shows
    // over it while the engine is cold.
    QString heldInfo;
    QTimer* SwitchFuelTM = nullptr;
    cChartSeries* Series = nullptr;
    cChartSeries* LambdaSR = nullptr;

    // The configuration window's rail refresh, which the current generation
    // calls at its start and after its write-back (tests count it).
    std::function<void()> railRefresh;
    // Whether a live connection exists (a ready device daemon), and the fuel
    // switch command (the shared routine, given only then). Tests answer for
    // the connection.
    std::function<bool()> connectionLive;
    std::function<void()> fuelSwitch;

    // Handlers and commands.
    void StartBtnClick();
    void OkBtnClick();
    void ExitBtnClick();
    void SwitchFuelTMTimer();
    void CheckEngineTemp();
    // A replay starts: a running calibration ends without a write of any
    // kind.
    void Reset();
    // The connection ended or a new identification began (dcFinished,
    // dcIdentifying): a running calibration ends at once without a write,
    // the window says why, and when its stop would put anything back the run
    // is kept, unstepped, for the same controller.
    void connectionLost();
    // A controller's tree has been read (dcInitialReadDone 0; also before a
    // Start and at the end): with the daemon ready, the kept run's stop goes
    // to the same controller, and is dropped for another one.
    void controllerRead();
    // The settings were read (a controller's initial read, or read again):
    // the window lays itself out for them as when it is shown (the lambda
    // axis, the page for the firmware); a run in progress keeps its own
    // until it ends.
    void followSettingsRead();
    // The daemon reported a node written (dcElementWritten): once every node
    // of the kept run's stop is in, RunEndLL says it was written.
    void elementWritten(std::intptr_t element);
    // The controller refused a write (dcElementRefused). One of the running
    // calibration's nodes: the line works, so the run ends as the user's
    // stop ends it, and what that stop puts back goes out at once, watched
    // as a kept run's write-back; RunEndLL names what was refused. A kept
    // run's own write: it drops out, and RunEndLL names it once the rest is
    // in.
    void elementRefused(std::intptr_t element);
    // What endAtExit would do to the running calibration now (the quit
    // question says it): none while none runs.
    eRunAtQuit runAtQuit() const override;
    std::string runAtQuitText() const override;
    // Held for the quit (see iCalibrationAtQuit): the run is not stepped,
    // asks for no fuel and is not ended by a refusal, and no write-back goes
    // out. Let go of the last hold: a phase that was measuring measures again
    // (cIdleCalib::goOnAfterHold), and what waited goes on now.
    void holdForQuit() override { quit_.hold(); }
    void letGoAfterQuit() override { quit_.letGo(); }
    // The program ends: a running calibration is stopped as by the user
    // while the tree and the device daemon still exist, so its writes can
    // still go out, and deleted; what its stop writes is asked in the write
    // ledger, a leaf each, so the close judges it. That only on the
    // controller it began on while the device daemon serves it
    // (endRunAtExit); otherwise it is cut off as by a lost line. Then every
    // cut-off run's write-back goes in for the controller the tree serves,
    // asked too, and the others are returned: those controllers keep what
    // the runs left. A kept stop that still goes on (the first generation's,
    // reading the controller's arrays) ends with the program, its result
    // unwritten. Nothing is kept any more.
    sRunsAtExit endAtExit() override;
    // A run kept for its controller's return, not stepped meanwhile (or its
    // stop still going on as the window's calibration).
    bool hasInterruptedRun() const;
    // The controllers cut-off runs' write-backs wait for: a quit now leaves
    // the runs' settings on them.
    std::vector<sControllerIdentity> controllersWaiting() const override { return quit_.controllersWaiting(); }
    bool writeBackWaitsForLine() const { return quit_.cutOff().writeBackWaitsForLine(); }

    // ---- the view the calibrations write through ----
    std::string numberText(double value, const char* pattern) override;
    void setStatusText(const std::string& text) override;
    void setLabelText(eIdleLabel label, const std::string& text) override;
    void setLabelVisible(eIdleLabel label, bool visible) override;
    void setProgressMin(int value) override;
    void setProgressMax(int value) override;
    void setProgressPosition(int value) override;
    void setProgressStartColour(int colour) override;
    void setProgressEndColour(int colour) override;
    void setKText(const std::string& text) override;
    void setKVisible(bool visible) override;
    void setKCaptionVisible(bool visible) override;
    void setStartCaption(const std::string& text) override;
    void setStartVisible(bool visible) override;
    void setStartBrush(int colour) override;
    void setFuelTimerEnabled(bool enabled) override;
    void showPage(eIdlePage page) override;
    void repaintChart() override;
    double chartXPixel(double rpm) override;
    double chartYPixel(double ms) override;
    void drawChartLine(int x, int colour, int width) override;
    void addSeriesPoint(double rpm, double ms, int colour) override;
    void clearSeries() override;
    void setDotBrush(int colour) override;
    sIdleDotSize dotSize() override;
    void setDotPosition(int left, int top) override;
    void showPhasePage(eIdlePhasePage page) override;
    sIdleBarFrame phaseFrame() override;
    void setPhaseShapeBounds(int index, int top, int height) override;
    void setPhaseShapeBrush(int index, int colour) override;
    void setPhaseLabelText(int index, const std::string& text) override;
    void setPhaseLabelVisible(int index, bool visible) override;
    int phaseLabelHeight(int index) override;
    void setPhaseLabelTop(int index, int top) override;
    void setInfoText(const std::string& text) override;
    void setPetKText(const std::string& text) override;
    void setPetKVisible(bool visible) override;
    void setIdleInfoText(const std::string& text) override;
    void setOkVisible(bool visible) override;
    void setIdleProgressVisible(bool visible) override;
    void setIdleProgressPosition(int position) override;
    void clearDebugOutput() override;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The operating point and the lambda trace, once per live sample.
    virtual void RefreshLive();

private:
    void connectControls();
    QLabel* labelOf(eIdleLabel label) const;
    // The lambda axis and the page for the controller in the tree.
    void layOutForController();
    // Settings were read while a run went on: laid out once it has ended.
    bool layOutDue_ = false;
    // Deletes the calibration; the fuel timer stops and Start, the
    // correction value and its caption are shown again.
    void deleteCalib();
    // The window's own start: a calibration of the firmware's generation.
    void startCalibration();
    // A write of the running calibration was refused (see elementRefused).
    void runRefused(const cElement* refused);
    // The run under the quit (iRunUnderQuit).
    bool runGoesAtQuit() const override { return calib && !keptStopGoes(); }
    void goOnAfterHold() override;
    bool endRefusedRun(const cElement* refused) override;
    void lookForController() override { controllerRead(); }
    void stopAtQuit() override { calib->stop(); }
    void stoppedAtQuit() override { deleteCalib(); }
    void cutOffAtQuit() override { connectionLost(); }
    // The running calibration is a kept run's stop that goes on.
    bool keptStopGoes() const { return going_ && going_->going == calib; }
    // The gate starts afresh; the progress, Start and the status line as
    // before a run.
    void resetControls();
    // The calibration out of the window's hands: the fuel timer stops and
    // Start, the correction value and its caption are shown again.
    std::unique_ptr<cIdleCalib> takeCalib();
    // A run cut off by the line, kept for its controller's return by the
    // write-back (which owns this).
    struct sKeptRun {
        std::unique_ptr<cIdleCalib> run;
        // The same run while its stop goes on as the window's calibration
        // (the first generation reads the controller's arrays first).
        cIdleCalib* going = nullptr;
        // Its stop wrote a result (the first generation's k and tau).
        bool gaveResult = false;
    };
    // The running calibration kept, unstepped, for its stop: what the
    // write-back of that stop needs.
    cRunCutOff::sCutOffRun keepRunForItsStop(const std::shared_ptr<sKeptRun>& kept);
    // The kept run's stop, on the same controller read again (again after a
    // line lost before its writes were in).
    void stopKeptRun(const std::shared_ptr<sKeptRun>& kept);
    // A kept run's stop that went on as calib ends with the window: the
    // write-back holds what it wrote so far.
    void endKeptStop();
    // A read handed to the calibration: to a kept run's stop that goes on,
    // under the write-back's eye.
    void stepCalibration(cElement* element);
    // RunEndLL: what became of a run cut off by the line; hidden when
    // nothing is to be said.
    void showRunEnd();
    void cutOffTextChanged();

    // The runs kept for their controllers (owned by their write-backs).
    std::vector<std::weak_ptr<sKeptRun>> keptRuns_;
    // The kept run whose stop goes on as calib, if any.
    std::shared_ptr<sKeptRun> going_;
    // The runs' part in the quit: the hold, a refusal kept until No, the
    // judge of what the run left and the controller it began on (taken at
    // its start: a window may hear of a lost line only after another
    // controller has been read into the tree), the cut-off runs'
    // write-backs.
    cRunsAtQuit quit_{*this};
};

extern TAutoIdleForm* AutoIdleForm;
