#pragma once

#include <array>
#include <functional>
#include <vector>

#include "calib/Calib_drive.h"
#include "calib/Misc_wndbuf.h"
#include "device/Dev_tarvos.h"

class cPetEcu;

// The 201-point injector offset curve, point i at i x 0.1 ms.
using tOffsetCurve = std::array<float, 201>;

// What the current-generation calibration works on, so that tests can give
// it a tree, petrol-controller values and curves of their own: the curve of
// a rail code, fuel row (0 LPG, 1 CNG) and injector revision.
struct sBehemothDriveInputs {
    cDevTarvos* tree = nullptr;
    cPetEcu* petEcu = nullptr;   // null: no petrol controller, nothing is sampled
    std::function<tOffsetCurve(unsigned rail, unsigned fuelRow, unsigned revision)> curve;
};
// gDevice, gPetEcu and the curves of gSensorTables.
sBehemothDriveInputs behemothDriveInputsFromGlobals();

// The drive calibration of controllers from firmware 1100000 with a petrol
// controller link. While the car drives, every steady half-cycle of the
// petrol controller's short-term trim becomes a point: the petrol time
// without the trims against the net gas time at 2 bar and 333 K. Points fill
// 15 bins by petrol time; stop() searches the injector offset and fits k and
// kB to the bins, then writes k, kB, tau and resets the user map. With fewer
// than 50 points stop() writes nothing. Window thread only.
class cBehemothDriveCalib : public cDriveCalib {
public:
    struct sSnapshot {
        float petTime = 0, gasTime = 0;                    // ms; gasTime net of the offset
        float shortTrim = 0, longTrim = 0, trimSum = 0;    // fractions
        float reducerTemp = 0, gasPress = 0, manifoldPress = 0, rpm = 0;
        float lambdaVolts = 0;
        int lambdaState = 0;
        float psiFactor = 1, offsetTime = 0;
    };
    struct sCDPoint {
        float petBase = 0, gasNorm = 0, petTime = 0, gasTime = 0;
        float manifoldPress = 0, gasPress = 0, reducerTemp = 0;
        int rpm = 0;
    };
    static constexpr int binCountMax = 15;
    static constexpr int ringSize = 300;
    static constexpr float minFitPoints = 50.0f;
    static constexpr int trialCount = 201;

    cBehemothDriveCalib(iDriveCalibView* owner, sBehemothDriveInputs inputs);
    ~cBehemothDriveCalib() override = default;

    void start() override;
    void stop() override;
    void onSample() override;
    // Only with enough points for a fit.
    bool stopWritesNow() override;
    // The trims are followed afresh, as at the start: the first sample has
    // nothing before it to compare with, the first change sets the
    // direction and ends nothing, so the half-cycle under way at the hold
    // gives no point and no reversal rests on a sample from before it.
    void goOnAfterHold() override;

    // ---- the steps, open for tests ----
    sSnapshot* takeSnapshot();
    bool evaluateHalfCycle();
    void addPoint(const sCDPoint& p);
    void fitBins(float& k, float& kB, float offset, float lowestBin, float highestBin) const;
    void markPoint(float x, float y);
    void redrawChart();

    // ---- state ----
    cWndBuf<sSnapshot> snapshots{ringSize};
    std::vector<sCDPoint> points;
    float k = 0, kB = 0, tau = 0;
    float pgNom = 0.5f;
    float savedK = 0, savedKB = 0;
    sCDPoint bins[binCountMax]{};
    float binCounts[binCountMax]{};
    int trimDirection = 0;
    int sinceSwitch = ringSize;
    tOffsetCurve offsetCurve{};
    bool voltCorrection = false;
    float voltCoef = 0, pressCoef = 0;

private:
    void showProgress();

    sBehemothDriveInputs in_;
    cDevTarvos copy_;                  // the tree as it stood at the tick
    std::vector<sSnapshot> stretch_;   // the half-cycle being evaluated, newest first
};

// What one sample needs beside the tree.
struct sBehemothSampleContext {
    const tOffsetCurve* offsetCurve = nullptr;
    bool voltCorrection = false;
    float voltCoef = 0;
    bool lambdaUnused = false;
};
// One tick's sample from a copy of the tree and the petrol controller's
// trims in percent.
cBehemothDriveCalib::sSnapshot behemothSnapshotOf(cDevTarvos& copy, float shortTrimPct, float longTrimPct,
                                                  const sBehemothSampleContext& context);

// The samples of one half-cycle, newest first, as one point; false when it
// is not steady or plausible. trimDirection is the one the reversal set.
bool behemothHalfCyclePoint(const std::vector<cBehemothDriveCalib::sSnapshot>& newestFirst, int trimDirection,
                            cBehemothDriveCalib::sCDPoint& point);

// The offset curve of a run and the coefficients that come with the rail.
struct sBehemothOffset {
    tOffsetCurve curve{};
    bool voltCorrection = false;
    float voltCoef = 0, pressCoef = 0;
    float pgNom = 0.5f;
};
// From the configuration: rail code, injector revision, config.engine.pgNom
// (centibar), firmware and fuel type; the base curve comes from curveOf.
sBehemothOffset behemothOffsetFor(unsigned rail, unsigned revision, unsigned pgNomRaw, unsigned firmware,
                                  unsigned fuelType,
                                  const std::function<tOffsetCurve(unsigned, unsigned, unsigned)>& curveOf);
