// bench-drive-calib-step: the drive calibration window, shown offscreen on
// the live tree with its offline defaults, runs a calibration that on every
// live tick does what a calibration's step does to the window at least:
// reads k, scrolls the lambda trace by one point and writes a status line;
// the capture asks IsCalibrating for its record. Then the pending repaints.
// It prints the mean time of one tick's work as a ratio of the 100 ms tick;
// the goal is well below 0.05.

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "app/core/App_vis_daemon.h"
#include "calib/Calib_drive.h"
#include "calib/Calib_drive_view.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_application.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTicks = 2000;
constexpr double kTickSeconds = 0.100;

// A live daemon that never runs: the window only asks whether data are live.
class cAlwaysLive : public cVisDaemon {
public:
    ~cAlwaysLive() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

// A calibration that never ends and touches the window as a step does.
class cTouchingCalib : public cDriveCalib {
public:
    using cDriveCalib::cDriveCalib;
    void start() override {}
    void stop() override {}
    void onSample() override {
        ++n_;
        const float k = owner->GetK();
        owner->pushStrip(eDriveStrip::LambdaSR, 0.1 * (n_ % 9));
        owner->setLabelText(eDriveLabel::MultLL, owner->numberText(k * (1.0 + 0.001 * (n_ % 50)), "0.00"));
    }

private:
    int n_ = 0;
};

class cBenchDriveForm : public TAutoDriveForm {
public:
    void tick() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
};

const char kUsage[] =
    "usage: bench-drive-calib-step\n"
    "  The drive calibration window, offscreen, doing a run's work on every live tick: the mean time\n"
    "  of one tick's work as a ratio of the 100 ms tick (goal well below 0.05).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    cDevTarvos live;
    setTreeDefaults(live);
    cVelmora velmora;
    cAlwaysLive vis;
    gDevice = &live;
    gVelmora = &velmora;
    gVisDaemon = &vis;

    double seconds = 0;
    int calibrating = 0;
    {
        cBenchDriveForm form;
        form.setCalibFactory(
            [](eDriveCalibKind, iDriveCalibView& view) { return std::make_unique<cTouchingCalib>(&view); });
        form.Open(4);
        form.TBmaxCalibStartBtnClick();
        QCoreApplication::processEvents();
        for (int i = 0; i < kTicks; ++i) {
            const auto t0 = Clock::now();
            form.tick();
            calibrating += form.IsCalibrating();
            QCoreApplication::processEvents();
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    gDevice = nullptr;
    gVelmora = nullptr;
    gVisDaemon = nullptr;

    const double perTick = seconds / kTicks;
    std::printf("drive calibration step: %.3f ms per tick (%d of %d ticks calibrating), ratio to the 100 ms tick %.4f "
                "(goal well below 0.05)\n",
                perTick * 1e3, calibrating, kTicks, perTick / kTickSeconds);
    return 0;
}
