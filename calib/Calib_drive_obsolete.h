#pragma once

#include <vector>

#include "calib/Calib_drive.h"
#include "calib/Misc_wndbuf.h"
#include "device/Dev_tarvos.h"

class cPetEcu;

// What the first-generation calibration works on, so that tests can give it
// a tree and petrol-controller values of their own.
struct sObsoleteDriveInputs {
    cDevTarvos* tree = nullptr;
    cPetEcu* petEcu = nullptr;   // null: no petrol controller, nothing is sampled
};
// gDevice and gPetEcu.
sObsoleteDriveInputs obsoleteDriveInputsFromGlobals();

// The drive calibration of controllers below firmware 1100000. While the
// car drives on gas, every steady stretch between two reversals of the
// petrol controller's short-term trim becomes a point: the petrol time
// without the trims against the gas time at 60 degrees. Points are binned by
// petrol time; once the bins span 2 ms, k and bMax are fitted on a grid and
// written after every point. The run never ends by itself and stop() writes
// nothing more. Window thread only.
class cObsoleteDriveCalib : public cDriveCalib {
public:
    struct sSnapshot {
        float petTime = 0, gasTime = 0;   // ms
        float shortTrim = 0, longTrim = 0, trimSum = 0;   // fractions
        float reducerTemp = 0;            // degrees Celsius
        float gasPress = 0;               // bar
        float rpm = 0;
        float lambdaVolts = 0;
        int lambdaState = 0;              // +1, -1, or 0: not used
    };
    struct sCDPoint {
        float petTime = 0, gasTime = 0, press = 0;
        int rpm = 0;
    };
    static constexpr int binCountMax = 15;
    static constexpr int ringSize = 300;

    cObsoleteDriveCalib(iDriveCalibView* owner, sObsoleteDriveInputs inputs);
    ~cObsoleteDriveCalib() override = default;

    void start() override;
    void stop() override {}
    bool stopWritesNow() override { return false; }
    // The trims are followed afresh, as at the start: the first sample has
    // nothing before it to compare with, the first change sets the
    // direction and ends nothing, so the stretch under way at the hold
    // gives no point and no reversal rests on a sample from before it.
    void goOnAfterHold() override;
    void onSample() override;

    // ---- the steps, open for tests ----
    sSnapshot* takeSnapshot();
    bool evaluateStretch();
    void addPoint(const sCDPoint& p);
    void fitGrid(float kLow, float kHigh, float bMaxLow, float bMaxHigh);
    void drawCurve(float bMax, int colour);
    void drawBins();
    void drawPoint(float petrolMs, float gasMs);

    // ---- state ----
    cWndBuf<sSnapshot> snapshots{ringSize};
    std::vector<sCDPoint> points;
    float pdMaxBar = 0, pgNomBar = 0;
    float coefA = 0.6f, coefB = 0.4f;
    float curK = 0, curBMax = 0;
    float binGasSum[binCountMax]{}, binPetSum[binCountMax]{}, binPressSum[binCountMax]{};
    int binCount[binCountMax]{};
    int trimDirection = 0;
    int samplesSinceReversal = ringSize;

private:
    void showProgress();

    sObsoleteDriveInputs in_;
    cDevTarvos copy_;                  // the tree as it stood at the tick
    std::vector<sSnapshot> stretch_;   // the stretch being evaluated, newest first
};

// The snapshot of one tick from a copy of the tree and the petrol
// controller's trims in percent (scaled to fractions here).
cObsoleteDriveCalib::sSnapshot obsoleteSnapshotOf(cDevTarvos& copy, float shortTrimPct, float longTrimPct,
                                                  bool lambdaUnused);

// The samples of one stretch, newest first, as one point; false when the
// stretch is not steady or plausible. trimDirection is the direction the
// reversal just set.
bool obsoleteStretchPoint(const std::vector<cObsoleteDriveCalib::sSnapshot>& newestFirst, float pgNomBar,
                          int trimDirection, cObsoleteDriveCalib::sCDPoint& point);
