// A replay marks the petrol-controller link only while it plays: a
// calibration started after it finds no link and lets the controller
// calibrate.

#include <gtest/gtest.h>

#include "../app/core/daemons/vis_daemon_fixture.h"
#include "app/core/App_sim_vis_daemon.h"
#include "calib/Calib_idle_obsolete.h"
#include "capture_file_builder.h"
#include "idle_calib_view_recorder.h"

using namespace vis_test;

using IdleAfterReplay = VisDaemonFixture;

TEST_F(IdleAfterReplay, AfterAReplayAnIdleCalibrationFindsNoLink) {
    TempCaptureFile file;
    CaptureFileBuilder b;
    sCaptureSample s;
    s.currFuel = 3;
    s.rpm = 800;
    s.shortTrim = 2;
    s.longTrim = -1;
    b.header();
    for (int i = 0; i < 3; ++i) {
        s.timeMs = i * 10;
        b.record(s);
    }
    ASSERT_TRUE(b.writeTo(file.path()));
    startVisDaemon(new cSimVisDaemon(file.path()), {window.handle()});
    ASSERT_TRUE(waitForCode(dcFinished));
    EXPECT_FALSE(idleTrimsAvailable());

    *tree.controller.softwareVer.value() = 10950;
    cIdleCalibViewRecorder view;
    cObsoleteIdleCalib calib(&view);
    calib.start();
    EXPECT_EQ(calib.way(), cObsoleteIdleCalib::eWay::controllerSide);
    EXPECT_EQ(*tree.config.injector.typeOfAlgorithm.value(), 2);
}
