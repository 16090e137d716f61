// Whether an idle calibration's stop would put anything back on the
// controller: what the window keeps an interrupted run for.

#include <gtest/gtest.h>

#include "calib/Calib_idle_behemoth.h"
#include "idle_obsolete_rig.h"

namespace {

class IdleStopPutsBackFirstGeneration : public IdleObsoleteRig {};

}  // namespace

// A controller-side run has the controller calibrating: its stop tells it to
// stop. A PC-side stop writes nothing, so nothing is owed.
TEST_F(IdleStopPutsBackFirstGeneration, OnlyAControllerSideRunOwesTheController) {
    EXPECT_FALSE(calib->stopPutsBack());   // not started
    const struct {
        unsigned firmware;
        bool link;
        bool owes;
    } cases[] = {{10700, false, true}, {10901, false, true}, {10901, true, false}, {1099999, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        setFirmware(c.firmware);
        setLink(c.link);
        calib->start();
        EXPECT_EQ(calib->stopPutsBack(), c.owes);
    }
}

namespace {

class IdleStopPutsBackCurrentGeneration : public ::testing::Test {
protected:
    void SetUp() override {
        *live.controller.softwareVer.value() = 1220000;
        *live.controller.hardwareVer.value() = 3;
        *live.config.engine.cylCount.value() = 4;
        *live.calib.autoCalib.k.value() = 1000;
        *live.display.currFuel.value() = 3;
        *live.display.rpm.value() = 800;
    }
    cDevTarvos live;
    cIdleCalibViewRecorder view;
};

}  // namespace

// From its start a run owes the settings it saved; once it is back on its
// way to petrol with its results in, only written masks are owed.
TEST_F(IdleStopPutsBackCurrentGeneration, TheSavedSettingsAndWrittenMasksAreOwed) {
    sBehemothIdleInputs in;
    in.tree = &live;
    cBehemothIdleCalib run(&view, in);
    EXPECT_FALSE(run.stopPutsBack());   // not started
    run.start();
    EXPECT_TRUE(run.stopPutsBack());
    run.abandon();                      // the state stays for a later stop
    EXPECT_TRUE(run.stopPutsBack());
}
