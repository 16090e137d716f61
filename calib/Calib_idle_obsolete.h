#pragma once

#include <vector>

#include "calib/Calib_idle.h"
#include "calib/Misc_wndbuf.h"

class cDevTarvos;

// The idle calibration of controllers up to firmware 1099999. start()
// chooses one of two ways and records it; every later step follows that
// record, never a fresh look at the firmware or the link:
//
// - controller side: the controller calibrates itself (calib.autoCalib.step
//   1); each read of calib.autoCalib shows its progress. A stop on firmware
//   10800 or newer reads the three drive arrays back and evaluates them.
// - PC side (firmware 10901 or newer with the petrol controller's trims):
//   the program measures a petrol window and a gas window of steady idle
//   and writes the gas multiplier k after each pair, until stopped.
//
// One tick per read of calib.autoCalib, which is requested after every read
// of display. Window thread only.
class cObsoleteIdleCalib : public cIdleCalib {
public:
    // One PC-side sample.
    struct sICSnapshot {
        float petMs = 0;         // petrol injection time, ms
        float gasMs = 0;         // gas injection time, ms
        float shortTrim = 0;     // petrol controller's trims as fractions, 0 without them
        float longTrim = 0;
        float trimSum = 0;
        float reducerTemp = 0;   // degrees Celsius
        float gasPressCopy = 0;  // bar, the same value as gasPress
        float gasPress = 0;      // bar
        float tempFactor = 0;    // sqrt(333.15) / sqrt(reducer temperature in K)
        float rpm = 0;
        int lambdaState = 0;     // 1 rich, -1 lean, 0 no usable probe
    };
    // A point read from the drive arrays.
    struct sCIPoint {
        float injTime = 0;   // ms
        int rpm = 0;
    };
    // A gas point with the petrol time the petrol points give at its speed.
    struct sCIPair {
        float petInjTime = 0;   // ms
        float gasInjTime = 0;   // ms
        int rpm = 0;
    };

    enum class eWay { none, controllerSide, pcSide };

    // sampleRate: live ticks per second (1 to 10), from which the window
    // lengths follow; the window uses 10, tests may shorten the windows.
    explicit cObsoleteIdleCalib(iIdleCalibView* owner, int sampleRate = 10);
    ~cObsoleteIdleCalib() override;

    void start() override;
    void stop() override;
    void onTreeChange(cElement* element) override;
    bool isFuelReached() override;

    eWay way() const { return way_; }
    // A controller-side run: its stop tells the controller to stop
    // calibrating (and from firmware 10800 evaluates its drive arrays). A
    // PC-side stop writes nothing.
    bool stopPutsBack() const override { return way_ == eWay::controllerSide; }
    // PC side: the window of steady idle under way is counted anew, on
    // samples from here only: the steadiness looks at none from before the
    // hold, and the filtered speed starts from the first one after it. The
    // controller's own run goes on inside the controller.
    void goOnAfterHold() override;

    // ---- the steps, public for their tests ----
    void tick();
    // Controller side: the controller's progress.
    void showControllerState(cDevTarvos& tree);
    // PC side (also known as beginPcCalibration, clearRpmWindow, sampleStep).
    void resetMeasurement();
    void clearChart();
    void processSample();
    const sICSnapshot* takeSnapshot();
    void checkStability();
    bool isWindowComplete();
    void finishPetrolPhase();
    void finishGasPhase();
    void restartPoint();
    // Drive arrays.
    void evaluateDriveArrays();
    void pairPoints(const std::vector<sCIPoint>& petrolPoints, const std::vector<sCIPoint>& gasPoints);
    void computeMultiplier(const std::vector<sCIPair>& pairs);
    // Chart (addChartPoint also known as addPoint, drawRpmMarks as drawRpmWindow).
    void placeDot(float rpm, float ms);
    void addChartPoint(const float& rpm, const float& ms);
    void drawRpmMarks(float lo, float hi);
    void setControllerStep(int step);

    // ---- members, in the order of their use ----
    const int sampleRate;                       // live ticks per second
    const int minSamples = 30 * sampleRate;     // steady ticks a window needs at least
    const int maxSamples = 30 * sampleRate;     // steady ticks that end a window in any case
    const int averageSamples = 2 * sampleRate;  // newest samples averaged at a window's end
    bool pointPending = false;
    bool marksDrawn = false;
    int wantedFuel = idleFuelNone;
    cWndBuf<sICSnapshot> snapshots{300};
    float avgRpm = 0;
    // The next sample is the first after a hold: the filtered speed starts there.
    bool avgRpmAfresh = false;
    int stableCount = 0;
    float kAvg = 0;
    int kCount = 0;
    int pointsPlotted = 0;
    int markRpm = 0;
    bool marksShown = false;
    bool marksWanted = false;
    float pdMaxValue = 0;
    float pgNomValue = 0;
    float petMs = 0, petRpm = 0, petLongTrim = 0, petShortTrim = 0;
    float gasPetMs = 0, gasRpm = 0, gasMs = 0, gasPressFactor = 0, gasTempFactor = 0, gasLongTrim = 0,
          gasShortTrim = 0;
    bool drivePetrolIn = false, driveGasIn = false, driveRpmIn = false;
    bool awaitingDriveArrays = false;
    // The evaluation of the drive arrays wrote k and tau.
    bool multiplierWritten = false;

private:
    // The i-th newest sample; one never pushed reads as zeros, which the
    // stability test takes as unsteady.
    const sICSnapshot& sampleAt(int i) const;
    void showWaitingTexts();

    eWay way_ = eWay::none;
};

// Order of points by engine speed, for the stable sorts of the evaluation.
bool pointRpmLess(const cObsoleteIdleCalib::sCIPoint& a, const cObsoleteIdleCalib::sCIPoint& b);

// Whether the petrol controller's trims can be used: a link up and both
// trims valid, read as one set under its lock.
bool idleTrimsAvailable();
