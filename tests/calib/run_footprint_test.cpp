// What a calibration run may have left on its controller, and what a run
// cut off that left nothing owes it: no write-back, no word of settings
// kept.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calib/Calib_run_footprint.h"
#include "calib_form_tree.h"
#include "device/Dev_tarvos.h"
#include "drive_runner_fixture.h"

namespace {

constexpr sControllerIdentity footprintController{4711, 1220000};

struct sFootprintCase {
    const char* name;
    // What the run did at each step, each noted after it.
    std::vector<std::function<void(cDevTarvos&)>> steps;
    bool served;   // the daemon served the run's controller at the looks
    bool leftSomething;
};

}  // namespace

TEST(RunFootprint, ARunLeftSomethingUnlessItsControllerHoldsAllItsNodesAsBefore) {
    using tStep = std::function<void(cDevTarvos&)>;
    const auto k = [](unsigned raw) -> tStep { return [raw](cDevTarvos& t) { *t.calib.autoCalib.k.value() = raw; }; };
    const tStep nothing = [](cDevTarvos&) {};
    const tStep mask = [](cDevTarvos& t) { *t.config.injector.enableMaskOnGas.value() = 0xFF; };
    const tStep mapCell = [](cDevTarvos& t) { t.calib.userMap.value()[7][2] = 3; };
    const sFootprintCase cases[] = {
        {"no step noted: not known", {}, true, true},
        {"steps that changed nothing", {nothing, nothing}, true, false},
        {"k moved", {nothing, k(1300)}, true, true},
        {"k moved and back", {k(1300), k(1000)}, true, false},
        {"a mask moved", {mask}, true, true},
        {"a map cell moved", {mapCell}, true, true},
        // The tree was not the run's controller's at the looks: nothing noted.
        {"k moved, the line not ready", {k(1300)}, false, true},
        {"nothing moved, the line not ready", {nothing}, false, true},
    };
    for (const sFootprintCase& c : cases) {
        SCOPED_TRACE(c.name);
        cDevTarvos tree;
        setFirmware(tree, footprintController.firmware);
        *tree.controller.serialNo.value() = footprintController.serialNo;
        *tree.calib.autoCalib.k.value() = 1000;
        settle(tree);
        cRunFootprint footprint;
        footprint.begin(tree);
        for (const tStep& step : c.steps) {
            step(tree);
            footprint.noteStep(tree, [&c] { return c.served; }, footprintController);
        }
        EXPECT_EQ(footprint.leftSomething(), c.leftSomething);
    }
    // Another controller in the tree: its values are not the run's controller's.
    cDevTarvos tree;
    setFirmware(tree, footprintController.firmware);
    *tree.controller.serialNo.value() = 4712;
    settle(tree);
    cRunFootprint footprint;
    footprint.begin(tree);
    footprint.noteStep(tree, [] { return true; }, footprintController);
    EXPECT_TRUE(footprint.leftSomething());
}

namespace {

using namespace drive_runner_test;

class RunFootprintCutOff : public DriveRunInterruption {};

}  // namespace

// A run cut off whose steps left its controller as it was owes it nothing:
// nothing waits for it, the quit names nobody, and the line says only that
// the connection was lost. One whose steps moved a setting keeps its
// write-back.
TEST_F(RunFootprintCutOff, ARunThatLeftNothingOwesItsControllerNoWriteBack) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "a step moved k" : "the steps moved nothing");
        fresh();
        lineReady = true;
        runner->chartPageButton(4);
        ASSERT_TRUE(runner->isCalibrating());
        cDriveCalibStub& stub = *stubs.last;
        stub.onSampleDo = [this, moved](cDriveCalibStub&) {
            if (moved) setDriveK(live, 0.5f);
        };
        for (int i = 0; i < 3; ++i) runner->step();
        lineReady = false;
        runner->interrupt();
        EXPECT_FALSE(runner->isCalibrating());
        EXPECT_EQ(runner->writeBackWaiting(), moved);
        EXPECT_EQ(runner->controllersWaiting().size(), moved ? 1u : 0u);
        EXPECT_EQ(line(eDriveLabel::CommandLL), moved ? irWaiting : irLost);
    }
}
