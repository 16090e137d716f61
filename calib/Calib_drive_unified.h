#pragma once

#include <array>
#include <functional>
#include <vector>

#include "calib/Calib_drive.h"
#include "calib/Calib_timer.h"
#include "calib/Misc_wndbuf.h"
#include "device/Dev_tarvos.h"

class cPetEcu;
struct sSensorTables;

// The 201-point injector curve a run uses, point i at i x 0.1 ms.
using tInjCurve = std::array<float, 201>;

// What the unified calibration works on, so that tests can drive it with a
// tree and values of their own: the live tree, the petrol controller's
// values (null: it has none), the curve of a rail code, fuel row (0 LPG,
// 1 CNG) and injector revision, and the rail's offset in ms by rail code and
// nozzle code.
struct sUnifiedDriveInputs {
    cDevTarvos* tree = nullptr;
    cPetEcu* petEcu = nullptr;
    std::function<tInjCurve(unsigned rail, unsigned fuelRow, unsigned revision)> curve;
    std::function<float(unsigned rail, int nozzle)> typeOffset;
};

// The curve of the sensor tables for a rail code: codes 7 and above use
// rail 1's table, a missing entry reads as zeros.
tInjCurve unifiedCurveFromTables(const sSensorTables& tables, unsigned rail, unsigned fuelRow, unsigned revision);
// The program's inputs: gDevice, gPetEcu, gSensorTables and the model's
// rail offsets.
sUnifiedDriveInputs unifiedDriveInputsFromGlobals();

// The combined idle-and-drive calibration. With the controller held in its
// gas state, the enable masks move the engine between petrol and gas; the
// petrol controller's injection time on gas against that on petrol, at the
// same load, shows how far the gas multiplier is off. The idle part (phases
// 1-5) sets k, bMax and the pressure-off table; the drive part (6-11), when
// the gas pressure is measured and the user agrees, fits kB and the final k.
// Window thread only; each tree access is one short hold of the tree's lock.
class cUnifiedDriveCalib : public cDriveCalib {
public:
    // One sample record, made on every tick.
    struct sSnapshot {
        float petTime = 0, gasTime = 0, gasTimeRef = 0, gasTimeNet = 0;
        float shortTrim = 0, longTrim = 0, trimSum = 0;
        float densityFactor = 0, reducerTemp = 0, gasPress = 0, manifoldPress = 0, rpm = 0;
        float lambdaVolts = 0;
        int lambdaState = 0;
        float pressFactor = 0, curveTime = 0, mpow = 0, obdMap = 0, load = 0;
    };
    // One averaged point.
    struct sCDPoint {
        float rpm = 0, gasTimeRef = 0, petTime = 0, gasTime = 0, mpow = 0, obdMap = 0, load = 0;
        float reducerTemp = 0, gasPress = 0, gasTimeNet = 0, densityFactor = 0, shortTrim = 0;
    };
    using tPoints = std::vector<sCDPoint>;

    cUnifiedDriveCalib(iDriveCalibView* owner, sUnifiedDriveInputs inputs);
    ~cUnifiedDriveCalib() override = default;

    void start() override;
    void stop() override;
    void onSample() override;
    bool isFuelReached() override;
    float multiplierFactor() override { return multFactor; }
    // A settling wait starts again, a run of steady ticks (a point's, the
    // idle speed's) is counted anew, and the rules that read the newest
    // samples (the steadiness, a point's average, the trim correction) read
    // only those taken from here.
    void goOnAfterHold() override;

    // ---- the steps of a run, open so that tests can take them one at a time ----
    void setFuelMode(int mode);
    void applyFuelMasks();
    void runPhase();
    void showStatus();
    void showPointCounts();
    sSnapshot* takeSnapshot();
    void drawPointMap();
    void drawPoint(float x, float y, bool petrol);

    void phasePetIdleSetup();
    void phaseRpmHold();
    void phasePetIdlePoints();
    void phaseGasIdleSetup();
    void phaseGasIdlePoints();
    void phasePetDriveSetup();
    void phasePetDrivePoints();
    void phaseGasCheckSetup();
    void phaseGasCheckPoint();
    void phaseGasDriveSetup();
    void phaseGasDrivePoints();

    bool isStable();
    bool collectPoint(int fallback, sCDPoint& out, unsigned n);
    static void averagePoints(const tPoints& list, sCDPoint& out);
    bool correctFromTrim();
    void evaluateIdle();
    void filterPetPoints();
    void filterGasPoints();
    // True when the kB estimate was accepted; delta is then its change.
    bool fitMultiplier(float& delta);
    void finalMultiplier();

    // ---- state ----
    bool questionOpen = false;
    unsigned char petMask = 255;
    unsigned char gasMask = 0;
    float multFactor = 1.0f;
    bool masksActive = false;
    int wantedFuel = 2;
    float startK = 0, tauMs = 0, idleK = 0;
    float rpmLow = 0, rpmHigh = 0;
    float loadLow = 0, loadHigh = 100000;
    sCDPoint idlePetRef, idleGasRef, pendingPoint;
    float idleLoadRef = 0;
    int rpmStableTicks = 0;
    bool idleOnly = false;
    bool driveShown = false;
    int fitCount = 0;
    float pressure = 0;
    int minPoints = 5;
    float displacement = 0;
    float pgNomBar = 0;
    cWndBuf<sSnapshot> ring{300};
    // The ring's count at the last let-go after a hold.
    int heldFirstSample = 0;
    // The samples taken since the start or the last let-go.
    int freshSamples() const { return ring.count() - heldFirstSample; }
    tPoints idlePetPoints, idleGasPoints, drivePetPoints, driveGasPoints, goodPetPoints, goodGasPoints;
    int phaseDuration = 1000;
    int phase = 0;
    int stableCount = 0;
    cCalibTimer timer;
    tInjCurve injCurve{};

private:
    // Obd: the petrol controller supplies mpow or a manifold pressure.
    bool hasObdValues();
    // The masks the controller runs with by itself in its fuel state.
    void writeDefaultMasks();
    // The node value x as raw at a scale, into its node with a write request.
    template <typename Node>
    void storeScaled(Node& node, float x, double scale);
    void filterPoints(const tPoints& drive, const sCDPoint& ref, tPoints& good);
    void showMult(float k);
    bool refused();

    sUnifiedDriveInputs in_;
    cDevTarvos copy_;   // the tree as it stood at the tick, made anew on each one
};
