#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/App_asked_edits.h"
#include "app/core/App_phase_counter.h"
#include "device/Dev_tarvos.h"
#include "files/Misc_capture_format.h"
#include "files/Misc_line_file.h"
#include "gui/display/core/App_console_leds.h"
#include "gui/display/core/App_display_scaling.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_form.h"
#include "ui_Gui_display.h"
#include "widgets/Wg_navigator.h"

// The visualisation workspace: a full-screen, borderless, maximised window
// created at start-up. It shows the live data as meters, labels, the
// controller's console and a rolling lambda chart, fits its meters to the
// controller after every initial read and when shown, carries the fuel
// switch (button and F12), the phase mark (Space) and the capture keys (F7),
// and shares the workspaces' tool bar. The device daemons and the live and
// replay daemons report to it; closing it only hides it.
class TDisplayForm : public TForm, public Ui::TDisplayForm {
    Q_OBJECT
public:
    explicit TDisplayForm(QWidget* owner = nullptr);
    ~TDisplayForm() override;

    void FormCreate();
    // Fits the meters to the controller now in the live tree, from the
    // window's own copy of it; writes nothing to the tree. Any number of
    // calls, shown or hidden, connected or not, leave the same result.
    void SetupMeters();
    // The copy of the live tree that the last set-up or live pass read.
    const cDevTarvos& treeSnapshot() const { return device_; }

    // Every live widget back to its placeholder; reads no tree.
    void ClearLive();

    // The lambda chart's one series: the latest 150 samples that had a lambda.
    cChartSeries* LambdaSR = nullptr;

    // True from the end of FormShow to FormClose: only then does a live pass
    // update the meters, labels and console.
    bool shown = false;

    // The fuel switch: button "Gas / Petrol" and F12, asked through the
    // write ledger; WriteOutcomeLL says when the controller refused it or
    // never got it.
    void ConsoleBtnClick(QObject* sender);

    // ---- tool bar ----
    void VrHyperButton1Click(QObject* sender = nullptr);
    void ConfigBtnClick(QObject* sender = nullptr);
    void CalibBtnClick(QObject* sender = nullptr);
    void DiagnBtnClick(QObject* sender = nullptr);
    void ExitBtnClick(QObject* sender = nullptr);
    void layOutToolBar();

    // The hidden raw-value controls: clicks do nothing.
    void RawGasPressLLClick(QObject* sender = nullptr) { (void)sender; }

    // ---- capture and replay ----
    // What the capture and replay controls are doing.
    enum CaptureState : unsigned char { csReplaying = 0, csRecording = 1, csLive = 2 };
    CaptureState captureState = csLive;
    // The capture being recorded (open while recording); F7 stops it when
    // open and starts one otherwise.
    cLineFile captureStream;
    // The feed of the external charting tool (open while it is on).
    cLineFile scopeStream;
    // Milliseconds between two capture records, and the tick of the last one.
    std::uint32_t logInterval = 100;
    std::uint32_t lastLogTick = 0;
    // The time base both files count from: the wall-clock start (days since
    // 30 December 1899, local time) and the tick at that moment. The times
    // written are ticks since startTick, so a change of the wall clock never
    // moves them.
    double startTime = 0;
    std::uint32_t startTick = 0;

    // The recording to replay, and the file of a new capture.
    TOpenDialog OpenDlg{this};
    TSaveDialog SaveDlg{this};
    // The folder the last capture went to, offered for the next one.
    QString lastCaptureFolder;

    // One live sample to the capture and feed files: on every pass, shown or
    // not, after the lambda step (it reads lastLambda). Writes at most one
    // capture record and one feed record, and shows the phase and duration.
    virtual void LogSample(const cDevTarvos& snapshot);
    // F7, "Capture" and the player's record: asks for a file, the interval
    // and a comment, then records (live state only).
    virtual void btnCaptureClick(QObject* sender = nullptr);
    // The oscilloscope switch of the hidden status group: on, a fresh feed
    // file and the charting tool started on it; off, the file closed.
    void GrapherBtnClick(QObject* sender = nullptr);
    // Whether the controller's vehicle passport is complete (a warning only).
    bool IsPassportComplete() const;
    // The header lines of a capture file, as bytes.
    std::string WriteConfigImage() const;
    std::string WriteCaptureComments(const QString& comment) const;
    static std::string WriteCommentText(const QString& text);
    // The texts of the fourteen controls that head the feed file.
    std::vector<std::string> scopeLabelTexts() const;

    // The player: play replays a chosen capture file in place of the live
    // data (live state only): the live daemon and the device daemon are
    // stopped and deleted first, and the replay daemon reports to eight
    // windows. Stop acts as btnStopClick. Other buttons do nothing.
    void VrNavigator1oldButtonClick(QObject* sender, cNavigator::ButtonType button);
    // Stop: closes the capture file and resets the phase counter and its
    // labels; after a replay the live daemon runs again as at start-up and a
    // connection attempt follows.
    void btnStopClick(QObject* sender = nullptr);

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    // The tool bar follows the window's width, as the main window's does.
    void FormResize() override;
    // Space marks a phase, F7 starts or stops a capture, F12 switches the
    // fuel, whatever the modifiers; nothing else.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    // A connection's end or a new identification: the placeholders; the
    // fuel switch's outcome.
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    // A live tick, while the data are live: one live pass.
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // One live pass: the lambda chart and the capture always, the rest only
    // while shown.
    virtual void RefreshLive();

private:
    void applyDesign();
    void connectControls();
    void fillLambdaSeries();
    void rollLambda(float volts);
    void showSample(const sShownSample& sample);
    void setConsoleLeds(const sConsoleLeds& leds);
    sConsoleLeds consoleLeds() const;

    void playRecording();
    void startCapture();
    // The record's values from outside the tree.
    sCaptureContext captureContext(std::uint32_t elapsedMs) const;
    // A write that failed: the file closed, a message, the live state.
    void captureWriteFailed();
    // Another controller read into the tree: the same, for its reason.
    void captureControllerChanged();
    void showPhaseAndDuration(std::uint32_t elapsedMs);
    // A recording belongs to the controller it started with: controllers of
    // one model and firmware differ by their serial numbers.
    struct sControllerIdentity {
        unsigned softwareVer = 0;
        unsigned char id = 0;
        unsigned char hardwareVer = 0;
        unsigned serialNo = 0;
        bool operator==(const sControllerIdentity&) const = default;
    };
    static sControllerIdentity identityOf(const cDevTarvos& snapshot);
    sControllerIdentity captureIdentity_;
    // The feed file of the last switch-on, removed at the next one.
    std::string scopeFileName_;
    // One line being formatted, reused from record to record.
    std::string line_;
    // The live state as at start-up: the live daemon with its windows and a
    // connection attempt on the chosen interface.
    void resumeLive();

    // What became of the fuel switches pressed here.
    void takeWriteOutcomes();
    cWriteOutcomeLines outcomeLines_{2};

    cDevTarvos device_;
};

extern TDisplayForm* DisplayForm;


// The live pass's state, kept for the program's run and never reset: the
// lambda of the current sample as the capture writer reads it (unclamped,
// 0 when the sample has none), the rpm rings and the console's blink counter.
extern float lastLambda;
extern sRpmRings displayRpmRings;
extern std::int32_t displayGasLedBlinkCount;
