// Mean cost of one step of the unified drive calibration (the tree copy, the
// sample record and the phase) on a synthetic idle engine, as a share of the
// 100 ms live tick. Goal: 0.01 or less.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "calib/Calib_drive_unified.h"
#include "calib/Calib_drive_view.h"
#include "framework/Bs_tick.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/base/Msw_program_usage.h"

namespace {

// A window that shows nothing and answers No.
class cQuietView : public iDriveCalibView {
public:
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
    float GetBMax() override { return 0.0f; }
    void SetBMax(float) override {}
    int useLambdaIndex() override { return 0; }
    int maxDeltaIndex() override { return 5; }

protected:
    bool showHandOverQuestion(const std::string&) override { return false; }
};

const char kUsage[] =
    "usage: bench-unified-calib-step\n"
    "  One step of the unified drive calibration on a synthetic engine, as a share of the 100 ms live\n"
    "  tick (goal 0.01 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    // At 100 ms a step, 3000 steps cover 300 s of simulated time, however short the run really is.
    constexpr int steps = 3000;
    constexpr double tickMs = 100.0;
    cDevTarvos tree;
    tree.setVersion(1199999);
    *tree.controller.softwareVer.value() = 1199999;
    *tree.config.engine.cylCount.value() = 4;
    *tree.config.engine.pgNom.value() = 100;
    *tree.calib.autoCalib.k.value() = 1000;
    *tree.display.currFuel.value() = 2;
    *tree.display.reducerTemp.value() = 60;
    cPetEcu ecu;
    cQuietView view;
    // The loop advances this variable by hand. The tick source captures it by reference, so each
    // change is seen at the next reading of the clock.
    std::uint32_t now = 100000;
    cScopedTickSource clock([&] { return now; });

    double totalMs = 0;
    int measured = 0;
    // Runs start again when one ends, so every phase of the idle part is timed.
    cUnifiedDriveCalib* calib = nullptr;
    sUnifiedDriveInputs in;
    // The inputs carry plain pointers, so tree and ecu must outlive each calibration object; the
    // last one is deleted before main returns.
    in.tree = &tree;
    in.petEcu = &ecu;
    in.curve = [](unsigned, unsigned, unsigned) { return tInjCurve{}; };
    in.typeOffset = [](unsigned, int) { return 0.0f; };
    for (int i = 0; i < steps; ++i) {
        // The first pass has no object yet, and deleting null does nothing. A later pass gets here
        // only after a run has reported itself done.
        if (!calib || calib->isDone()) {
            delete calib;
            calib = new cUnifiedDriveCalib(&view, in);
            calib->start();
        }
        // Alternating samples give the engine a small ripple around a steady mean: 2480 and 2520
        // rpm average 2500.
        const bool odd = i % 2 != 0;
        // Read again at each step, because the injection time must follow the fuel in the mask:
        // 255 gives 2450 or 2550, mean 2500, and other values give 2700 or 2800, mean 2750.
        const bool petrol = *tree.config.injector.enableMaskOnPet.value() == 255;
        *tree.display.rpm.value() = odd ? 2520 : 2480;
        *tree.display.petInjTime.value() = petrol ? (odd ? 2550 : 2450) : (odd ? 2800 : 2700);
        // Only onSample() lies between the two clock readings. Construction, start(), deletion and
        // the engine's new values stay out of the mean.
        const auto t0 = std::chrono::steady_clock::now();
        calib->onSample();
        const auto t1 = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        ++measured;
        // No device takes writes from this tree, so the request is cleared before the next step.
        tree.setWriteRequest(0);
        now += 100;
    }
    delete calib;
    // A total of 30 ms over 3000 steps is 0.01 ms a step, which prints as 0.00010. The ratio does
    // not affect the exit code.
    const double ratio = totalMs / measured / tickMs;
    std::printf("unified calibration step / live tick: %.5f (goal <= 0.01)\n", ratio);
    return 0;
}
