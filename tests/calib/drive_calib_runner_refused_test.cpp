// The drive calibration window's control side when the controller refuses a
// write of the running calibration: the line works, so the run ends as the
// user's stop ends it and that stop goes out at once; the lines name the
// refused setting and never speak of the connection; a refusal of the
// stop's own writes drops out and ends nothing else.

#include "drive_runner_fixture.h"
#include "scoped_write_ledger.h"

using namespace drive_runner_test;

namespace {

const std::string rfStopped = "The calibration stopped: the controller refused \"kB\".";
const std::string rfWriting = rfStopped + "\nThe settings from before the calibration are being written back.";
const std::string rfRestored = rfStopped + "\nThe settings from before the calibration were written back.";
const std::string rfWritingResult =
    rfStopped + "\nThe result of the points found so far is being written to the controller.";
const std::string rfResult = rfStopped + "\nThe result of the points found so far was written to the controller.";
const std::string rfWaiting =
    rfStopped + "\nThe controller keeps the calibration's settings until it is connected again.";

class DriveRunRefusal : public DriveRunInterruption {
protected:
    // The daemon took the node into a write phase and the controller refused it.
    void daemonRefuses(cElement& node) {
        node.setWriteRequest(0);
        runner->elementRefused(reinterpret_cast<std::intptr_t>(&node));
    }
};

}  // namespace

TEST_F(DriveRunRefusal, ARefusedWriteOfTheRunEndsItWithTheUsersStopAndSaysWhyNotTheConnection) {
    struct Case {
        const char* name;
        bool chartPage, quietStop, lineReady;
        const std::string& first;
        const std::string& last;
    };
    const Case cases[] = {
        {"a chart-page run: the settings from before go back", true, false, true, rfWriting, rfRestored},
        {"an OBD-page run: its result goes out", false, false, true, rfWritingResult, rfResult},
        {"a stop that writes nothing", false, true, true, rfStopped, rfStopped},
        {"the daemon has begun another pass: its read brings the stop", true, false, false, rfWaiting, rfRestored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.chartPage) {
            chartRunUnderWay();
        } else {
            obdRunUnderWay(c.quietStop);
            if (HasFatalFailure()) return;
        }
        lineReady = c.lineReady;
        window.statsPanelVisible = true;
        daemonRefuses(live.calib.autoCalib.kB);
        EXPECT_FALSE(runner->isCalibrating());
        EXPECT_FALSE(window.running);
        EXPECT_FALSE(window.statsPanelVisible);
        EXPECT_EQ(line(eDriveLabel::CommandLL), c.first);
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), c.first);
        if (!c.lineReady) {
            EXPECT_EQ(stubs.log.actions(), IrCalls{});
            controllerReadAgain(4711, 1220000, 2);
            runner->controllerRead();
        }
        // Stopped as the user stops it, once.
        EXPECT_EQ(stubs.log.count("stop"), 1);
        if (c.chartPage) {
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);   // the saved k
            EXPECT_NE(live.calib.autoCalib.k.getWriteRequest(), 0);
        }
        daemonWritesEverything();
        EXPECT_EQ(line(eDriveLabel::CommandLL), c.last);
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), c.last);
        EXPECT_EQ(stubs.log.alive, 0);
        EXPECT_FALSE(runner->writeBackWaiting());
        // The reason stays through a brief loss of the line...
        runner->interrupt();
        settle(live);
        runner->controllerRead();
        EXPECT_EQ(line(eDriveLabel::CommandLL), c.last);
        // ...until the next Start.
        if (c.chartPage) {
            runner->chartPageButton(4);
            EXPECT_TRUE(runner->isCalibrating());
            EXPECT_EQ(line(eDriveLabel::CommandLL), "Press 'Start' to begin");
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), "");
        }
    }
}

// What the stop writes may be refused too: it drops out, the rest goes out,
// the line names it, and nothing else ends or starts; Start waits until the
// rest is in.
TEST_F(DriveRunRefusal, ARefusalOfTheStopsOwnWritesDropsOutAndEndsNothingElse) {
    chartRunUnderWay();
    lineReady = true;
    daemonRefuses(live.calib.autoCalib.kB);
    ASSERT_EQ(line(eDriveLabel::CommandLL), rfWriting);
    ASSERT_NE(live.calib.autoCalib.k.getWriteRequest(), 0);
    daemonRefuses(live.calib.autoCalib.k);
    const std::string refusedToo = rfStopped + "\nThe controller refused \"Correction value\"; the other settings from before ";
    EXPECT_EQ(line(eDriveLabel::CommandLL), refusedToo + "are being written back.");
    EXPECT_EQ(stubs.log.actions(), IrCalls{"stop"});

    runner->chartPageButton(4);
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(line(eDriveLabel::CommandLL),
              rfStopped + "\nA new calibration can start once the settings of the stopped one are written back to its "
                          "controller.");
    daemonWritesEverything();
    EXPECT_EQ(line(eDriveLabel::CommandLL), refusedToo + "were written back.");
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "deleted"}));
    runner->chartPageButton(4);
    EXPECT_TRUE(runner->isCalibrating());
}

TEST_F(DriveRunRefusal, ARefusalOfANodeNoCalibrationWritesLeavesTheRunGoing) {
    chartRunUnderWay();
    lineReady = true;
    daemonRefuses(live.config.engine.cylCount);
    EXPECT_TRUE(runner->isCalibrating());
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), "");
}

// The user's own edit of a calibration setting, made in another window
// during the run and refused there: that window tells of it, and the run,
// whose own writes the controller took, goes on.
TEST_F(DriveRunRefusal, ARefusalOfAnEditTheUserMadeInAnotherWindowLeavesTheRunGoing) {
    chartRunUnderWay();
    lineReady = true;
    cScopedWriteLedger record;
    const int workspace = 0;
    *live.calib.autoCalib.kB.value() = 77;
    record.askedAndRefused(&workspace, live.calib.autoCalib.kB);
    daemonRefuses(live.calib.autoCalib.kB);
    EXPECT_TRUE(runner->isCalibrating());
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), "");
    // The run's own write of the same node refused later ends it.
    record.ledger.refused(&live.calib.autoCalib.kB);
    daemonRefuses(live.calib.autoCalib.kB);
    EXPECT_FALSE(runner->isCalibrating());
}

TEST_F(DriveRunRefusal, HeldBackByTheCalibrationsQuestionItEndsOnceTheStepReturns) {
    cDriveCalibStub& stub = chartRunUnderWay();
    lineReady = true;
    stub.onSampleDo = [](cDriveCalibStub& s) { s.view()->askHandOver("Calibration on idle finished."); };
    window.handOverAnswer = [&](const std::string&) {
        daemonRefuses(live.calib.autoCalib.kB);
        EXPECT_TRUE(runner->isCalibrating());   // its step is still on the stack
        EXPECT_EQ(stubs.log.count("stop"), 0);
        return true;
    };
    runner->step();
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"onSample", "stop"}));
    EXPECT_EQ(line(eDriveLabel::CommandLL), rfWriting);
}
