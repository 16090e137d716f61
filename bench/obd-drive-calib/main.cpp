// The drive calibrations from the petrol controller's trims, as shares of
// the 100 ms live tick: the current generation's stop (201 fits over 15
// bins, goal 0.1 or less), the first generation's fit (four grids of 100
// pairs, goal 0.1 or less) and the per-tick step of each (goal 0.01 or less).

#include <chrono>
#include <cstdio>
#include <functional>

#include "calib/Calib_drive_behemoth.h"
#include "calib/Calib_drive_obsolete.h"
#include "calib/Calib_drive_view.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_program_usage.h"

namespace {

// A window that shows nothing and answers No.
class cQuietView : public iDriveCalibView {
public:
    // The setters drop what they are given and the getters return constants, so nothing a
    // calibration writes here comes back to it: GetK() is 1.0 even after SetK(). Each timed call
    // therefore reads the same settings from the view, and no drawing cost enters the figures.
    void setLabelText(eDriveLabel, const std::string&) override {}
    void setLabelColour(eDriveLabel, int) override {}
    std::string numberText(double, const char*) override { return "0"; }
    void setStatsPanelVisible(bool) override {}
    void setPanelColour(eDrivePanel, int) override {}
    void setLed(eDriveLedRow, int, int) override {}
    void clearDebugOutput() override {}
    sDriveBarFrame barFrame() override { return {}; }
    void setBar(int, int, int, int) override {}
    void resetStrip(eDriveStrip) override {}
    void pushStrip(eDriveStrip, double) override {}
    bool debugView() override { return false; }
    sDriveChartSize chartSize() override { return {240, 240}; }
    void DrawChartGrid() override {}
    void copyGridToChart() override {}
    void PaintChart() override {}
    void showGridRect(int, int, int, int) override {}
    void fillRect(eDriveBitmap, int, int, int, int, int) override {}
    void fillEllipse(eDriveBitmap, int, int, int, int, int) override {}
    void drawLine(eDriveBitmap, int, int, int, int, int, int) override {}
    void ResetView() override {}
    float GetK() override { return 1.0f; }
    void SetK(float) override {}
    float GetKB() override { return 0.0f; }
    void SetKB(float) override {}
    void SetTau(float) override {}
    float GetBMax() override { return 30.0f; }
    void SetBMax(float) override {}
    int useLambdaIndex() override { return 0; }
    int maxDeltaIndex() override { return 5; }

protected:
    // Answers at once, so a timed call that asks never waits for a person.
    bool showHandOverQuestion(const std::string&) override { return false; }
};

}  // namespace

namespace {

// Divides each mean into a share of the tick: 5 ms gives 0.05.
constexpr double tickMs = 100.0;

// Mean milliseconds of fn over n runs.
double meanMs(int n, const std::function<void(int)>& fn) {
    double total = 0;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn(i);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / n;
}

// Both generations get the same readings, written straight through the value pointers; only the
// firmware number differs.
void steadyTree(cDevTarvos& tree, unsigned firmware) {
    tree.setVersion(firmware);
    *tree.controller.softwareVer.value() = firmware;
    *tree.config.engine.pgNom.value() = 100;
    *tree.config.engine.pdMax.value() = 800;
    *tree.config.lambdaSensor.type.value() = 6;
    *tree.display.reducerTemp.value() = 60;
    *tree.display.rpm.value() = 2500;
    *tree.display.gasPress.value() = 100;
    *tree.display.petInjTime.value() = 5000;
    *tree.display.gasInjTime.value() = 6000;
}

// Declares both trims present, though only the short one is given values in this benchmark.
void linkUp(cPetEcu& ecu) {
    ecu.setConnected(true);
    ecu.setHasShortTrim(true);
    ecu.setHasLongTrim(true);
}

const char kUsage[] =
    "usage: bench-obd-drive-calib\n"
    "  The drive calibrations from the petrol controller's trims, as shares of the 100 ms live tick:\n"
    "  the current generation's stop and the first generation's fit (goal 0.1 or less each), and the\n"
    "  step of each (goal 0.01 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    cQuietView view;
    cPetEcu ecu;
    linkUp(ecu);
    // Indexed by i % 4, so every step sets a trim other than the step before it did, and a full
    // cycle sums to zero.
    static const float swing[] = {-2, 0, 2, 0};

    // Current generation: bins 0..14 filled, then stop.
    cDevTarvos current;
    steadyTree(current, 1220000);
    // Holds plain pointers, so the tree and the controller are declared before the calibration and
    // outlive it.
    sBehemothDriveInputs in;
    in.tree = &current;
    in.petEcu = &ecu;
    in.curve = [](unsigned, unsigned, unsigned) { return tOffsetCurve{}; };
    cBehemothDriveCalib behemoth(&view, in);
    behemoth.start();
    // Six points a bin, at b + 0.3 to b + 0.8, clear of the whole numbers. The second value
    // follows a slightly bent curve: 10.3 gives 1.2 * 10.3 * 1.206 + 0.3, about 15.2. Filling
    // happens before the clock starts.
    for (int b = 0; b < 15; ++b) {
        for (int i = 0; i < 6; ++i) {
            cBehemothDriveCalib::sCDPoint p;
            p.petBase = static_cast<float>(b + 0.3 + 0.1 * i);
            p.gasNorm = static_cast<float>(1.2 * p.petBase * (1 + 0.02 * p.petBase) + 0.3);
            behemoth.addPoint(p);
        }
    }
    const double stopMs = meanMs(50, [&](int) { behemoth.stop(); });
    // Setting the trim is inside the timed call, so its cost counts towards the step. The last
    // index, 2999, leaves the shared controller's short trim at 0 for the first generation.
    const double behemothStepMs = meanMs(3000, [&](int i) {
        ecu.setShortTrim(swing[i % 4]);
        behemoth.onSample();
    });

    // First generation: the point that brings a fit, on 15 filled bins.
    cDevTarvos first;
    steadyTree(first, 10901);
    cObsoleteDriveCalib obsolete(&view, {&first, &ecu});
    obsolete.start();
    for (int b = 1; b < 15; ++b) obsolete.addPoint({static_cast<float>(b + 0.5), static_cast<float>(b * 1.1), 1.0f, 2500});
    // The first values cycle through 3.5 to 10.5, places the loop above has already filled, but
    // with other second values: i = 9 adds 4.5 with 5.0, where the loop added 4.4.
    const double fitMs = meanMs(200, [&](int i) {
        obsolete.addPoint({static_cast<float>(3.5 + (i % 8)), static_cast<float>(4.0 + (i % 8)), 1.0f, 2500});
    });
    // A fresh calibration, so the steps don't carry the points added for the fit.
    cObsoleteDriveCalib stepping(&view, {&first, &ecu});
    stepping.start();
    const double obsoleteStepMs = meanMs(3000, [&](int i) {
        ecu.setShortTrim(swing[i % 4]);
        stepping.onSample();
    });

    // The goals are printed beside the figures, not enforced: the exit code is 0 whatever the
    // shares are.
    std::printf("current generation stop / live tick: %.5f (goal <= 0.1)\n", stopMs / tickMs);
    std::printf("first generation fit / live tick: %.5f (goal <= 0.1)\n", fitMs / tickMs);
    std::printf("current generation step / live tick: %.5f (goal <= 0.01)\n", behemothStepMs / tickMs);
    std::printf("first generation step / live tick: %.5f (goal <= 0.01)\n", obsoleteStepMs / tickMs);
    return 0;
}
