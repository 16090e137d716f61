#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/common/Gui_rescale.h"
#include "calib/Calib_drive.h"
#include "calib/Calib_drive_runner.h"
#include "calib/Calib_run_at_quit.h"
#include "platform/Msw_form.h"
#include "ui_Gui_calib_auto_drive.h"

class QLabel;
class QTimer;
class cChartSeries;
class cShape;

// The automatic calibration window in drive mode: a tool window created at
// start-up that lies below the calibration window's tool bar and live strip
// across the screen. It runs one drive calibration at a time: the lambda
// trace, the OBD page (bars of the points found per injection time) and the
// chart page (instruction line, status panel, point LEDs and the point map).
// The calibration writes the window through its view; the control side is
// cDriveCalibRunner. Every device daemon, the live daemon and the replay
// daemon report to it, so a replayed recording drives a calibration as live
// data do. Closing the window leaves a calibration running.
class TAutoDriveForm : public TForm, public Ui::TAutoDriveForm, public iDriveCalibWindow, public iCalibrationAtQuit {
    Q_OBJECT
public:
    explicit TAutoDriveForm(QWidget* owner = nullptr);
    // Deletes a running calibration without its stop; touches no tree (the
    // program has deleted it by then).
    ~TAutoDriveForm() override;

    void FormCreate();
    // Shows the window for a mode: 0 the chart page without the point map,
    // 1 the OBD page, 2 to 4 the chart page with the point map (4 runs the
    // combined idle-and-drive calibration): its grid the first time, later
    // the points of the run going or last run, until the next Start; then
    // the calibration window and this window again in front of it.
    void Open(int mode);
    unsigned char mode = 0;

    // The running drive calibration, none while no calibration runs.
    cDriveCalib* calib() const { return runner_.calib(); }
    // True while a calibration runs (the capture writes 0 for k then).
    bool IsCalibrating() const { return runner_.isCalibrating(); }

    // Starting and stopping: the pages' buttons (and F7), the fuel timer
    // (2000 ms), the lambda choice and the exit button.
    void StartCDBtnClick();
    void TBmaxCalibStartBtnClick();
    void SwitchFuelTMTimer();
    void UseLambdaCBChange();
    void ExitBtnClick();
    QTimer* SwitchFuelTM = nullptr;

    // The settings were read (a controller's initial read, or read again):
    // the window lays itself out for them as when it is shown (the lambda
    // axis, the lambda choice, K); a run in progress keeps its own until it
    // ends.
    void followSettingsRead();

    // Another controller may be on the line from now (a replay starts): a
    // running calibration is dropped without its stop, write or restore.
    void abandonCalibration() { runner_.abandon(); }
    // The window as the quit sees it (see iCalibrationAtQuit and
    // cDriveCalibRunner::stopAtExit): a running calibration is ended as the
    // user ends it, the cut-off runs' write-backs go in for the controller
    // served.
    std::string runAtQuitText() const override { return runner_.atQuitText(); }
    std::vector<sControllerIdentity> controllersWaiting() const override { return runner_.controllersWaiting(); }
    void holdForQuit() override { runner_.holdForQuit(); }
    void letGoAfterQuit() override { runner_.letGoAfterQuit(); }
    sRunsAtExit endAtExit() override { return runner_.stopAtExit(); }
    bool writeBackWaitsForLine() const { return runner_.writeBackWaitsForLine(); }
    // Where the calibrations come from (tests put their own in).
    void setCalibFactory(cDriveCalibRunner::tFactory factory) { runner_.setFactory(std::move(factory)); }

    // The calibration is to use the lambda signal.
    bool useLambda = true;
    // The point map: the grid and the permanent marks, and the picture shown.
    QImage gridBitmap;
    QImage chartBitmap;
    QLabel* xAxisLabels[7] = {};
    QLabel* yAxisLabels[6] = {};
    cShape* injBars[driveBarCount] = {};
    cShape* idleTopShapes[driveLedsPerRow] = {};
    cShape* driveTopShapes[driveLedsPerRow] = {};
    cShape* idleBottomShapes[driveLedsPerRow] = {};
    cShape* driveBottomShapes[driveLedsPerRow] = {};
    cChartSeries* LambdaSR = nullptr;
    cChartSeries* ShortTermTrimSR = nullptr;

    // ---- the view the calibrations write through ----
    void setLabelText(eDriveLabel label, const std::string& text) override;
    void setLabelColour(eDriveLabel label, int colour) override;
    std::string numberText(double value, const char* pattern) override;
    void setStatsPanelVisible(bool visible) override;
    void setPanelColour(eDrivePanel panel, int colour) override;
    void setLed(eDriveLedRow row, int index, int colour) override;
    void clearDebugOutput() override;
    sDriveBarFrame barFrame() override;
    void setBar(int index, int colour, int top, int height) override;
    void resetStrip(eDriveStrip strip) override;
    void pushStrip(eDriveStrip strip, double y) override;
    bool debugView() override { return debugView_; }
    sDriveChartSize chartSize() override;
    void DrawChartGrid() override;
    void copyGridToChart() override;
    void PaintChart() override;
    void showGridRect(int left, int top, int right, int bottom) override;
    void fillRect(eDriveBitmap bitmap, int left, int top, int right, int bottom, int colour) override;
    void fillEllipse(eDriveBitmap bitmap, int left, int top, int right, int bottom, int colour) override;
    void drawLine(eDriveBitmap bitmap, int x0, int y0, int x1, int y1, int colour, int width) override;
    void ResetView() override;
    float GetK() override;
    void SetK(float k) override;
    float GetKB() override;
    void SetKB(float kB) override;
    void SetTau(float tauMs) override;
    float GetBMax() override;
    void SetBMax(float bMax) override;
    int useLambdaIndex() override;
    int maxDeltaIndex() override;

    // ---- what the runner needs besides ----
    void setStartButtons(bool running) override;
    void resetBars() override;
    void ShowChart(bool visible) override;
    bool chartVisible() override;
    void showKInCalibWindow() override;
    void reloadCalibWindow() override;
    bool askStopQuestion() override;
    void sendFuelSwitch() override;

protected:
    void FormShow() override;
    // Escape closes the window; F7 is the visible page's start button.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    // Swallows every key.
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    // A new identification interrupts a running calibration; a controller
    // read again gets what the interrupted run's stop would write, when it
    // is the one the run began on. A refused write of the run's ends it with
    // its stop on the line that works.
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // Advances a running calibration, once per live tick while live data flow.
    virtual void StepCalibration();

    bool showHandOverQuestion(const std::string& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void layOutAxisLabels();
    QLabel* labelOf(eDriveLabel label) const;
    cChartSeries* seriesOf(eDriveStrip strip) const;
    QImage& bitmapOf(eDriveBitmap bitmap) { return bitmap == eDriveBitmap::grid ? gridBitmap : chartBitmap; }
    void ChartPBPaint();
    // Both instruction lines fitted to their texts now (they fit
    // themselves before they are painted as well).
    void fitCommandLine();
    // Across the screen below the calibration window's strip: the frame's
    // top (a window manager's caption included) right below it, the bottom
    // no lower than the screen's.
    void placeBelowCalibStrip();
    void moveEvent(QMoveEvent* event) override;

    // Gives the debug controls their visibility; false in this program.
    bool debugView_ = false;
    // Settings were read while a run went on: the window follows them once
    // it has ended.
    bool layOutDue_ = false;
    // The point map's grid has been drawn: what a run drew on it since stays.
    bool pointMapDrawn_ = false;
    int designHeight_ = 0, designPagesHeight_ = 0;
    int placedFrameHeight_ = 0;   // the frame's height the place allowed for
    sScreenMetrics placedOn_{};   // the screen the window was made for
    cDriveCalibRunner runner_;
};

extern TAutoDriveForm* AutoDriveForm;
