// The drive calibration window's control side when the connection is lost
// during a run: the run ends unstepped and unstopped, the instruction lines
// say so, and what a stop would write waits for the controller the run
// began on; the tree is written only while the daemon serves the tree it
// has read.

#include "drive_runner_fixture.h"

using namespace drive_runner_test;

TEST_F(DriveRunInterruption, TheRunEndsUnstoppedAndBothLinesSaySoUntilTheControllerIsBack) {
    chartRunUnderWay();
    // Writes the run asked for and the daemon has not sent yet.
    live.config.injector.enableMaskOnPet.setWriteRequest(1);
    live.calib.autoCalib.kB.setWriteRequest(1);
    live.controller.control.setWriteRequest(1);
    window.statsPanelVisible = true;
    runner->interrupt();
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(runner->calib(), nullptr);
    EXPECT_EQ(stubs.log.actions(), IrCalls{});   // neither stopped nor abandoned, nor deleted
    EXPECT_EQ(stubs.log.alive, 1);
    EXPECT_FALSE(window.running);
    EXPECT_FALSE(window.statsPanelVisible);   // the run's figures are gone
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWaiting);
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irWaiting);
    EXPECT_TRUE(runner->writeBackWaiting());
    EXPECT_TRUE(runner->writeBackWaitsForLine());
    EXPECT_FALSE(runner->saved());
    // The run's unsent writes are withdrawn: nothing goes into the tree
    // without a connection.
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_EQ(writeRequested(live), std::vector<std::string>{});

    // Not stepped, asked for fuel, nor written meanwhile, also when a read
    // is reported while the daemon does not serve the tree yet.
    live.changeEvent()->isSet();
    runner->step();
    runner->fuelTimer();
    runner->controllerRead();
    runner->interrupt();
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_EQ(window.count("fuel switch"), 0);
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_FALSE(live.changeEvent()->isSet());
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWaiting);
    EXPECT_TRUE(runner->writeBackWaiting());
}

TEST_F(DriveRunInterruption, TheControllerReadAgainGetsTheStopOnlyWhenItIsTheOneTheRunBeganOn) {
    struct Case {
        const char* name;
        unsigned serialNo, firmware;
        bool same;
        std::string toldOther;
    };
    const Case cases[] = {
        {"the same controller", 4711, 1220000, true, irOther},
        {"another serial number", 4712, 1220000, false, irOther},
        {"the same one reflashed", 4711, 1230000, false, irReflashedTo("1.23.00")},
        {"the same one reflashed with only the release part changed", 4711, 1220002, false,
         irReflashedTo("1.22.00rc2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        chartRunUnderWay();
        runner->interrupt();
        // Read again on petrol: the masks must be petrol's.
        controllerReadAgain(c.serialNo, c.firmware, 3);
        runner->controllerRead();
        if (c.same) {
            EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop"}));
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);   // the saved k
            EXPECT_EQ(*live.calib.autoCalib.tau.value(), -120);
            EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 1);
            EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
            EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0x00);
            // What the controller, just read, holds already is not written
            // again: its map, and the petrol masks it has on petrol.
            for (const cElement* held : {static_cast<cElement*>(&live.calib.userMap),
                                         static_cast<cElement*>(&live.config.injector.enableMaskOnPet)}) {
                EXPECT_EQ(held->getWriteRequest(), 0) << held->getPath();
            }
            EXPECT_TRUE(live.changeEvent()->isSet());
            EXPECT_EQ(window.count("calib window reloaded"), 1);
            // In the tree is not on the controller: written once the daemon says so.
            EXPECT_TRUE(runner->writeBackWaiting());
            EXPECT_FALSE(runner->writeBackWaitsForLine());
            EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irWriting);
            daemonWritesEverything();
            EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irRestored);
            EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "deleted"}));
        } else {
            EXPECT_EQ(stubs.log.actions(), IrCalls{});
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
            EXPECT_EQ(live.getWriteRequest(), 0);
            EXPECT_FALSE(live.changeEvent()->isSet());
            EXPECT_EQ(line(eDriveLabel::CommandLL), c.toldOther);
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), c.toldOther);
            // It waits on for its own controller, which gets it when it is back.
            EXPECT_TRUE(runner->writeBackWaitsForLine());
            controllerReadAgain(4711, 1220000, 2);
            runner->controllerRead();
            EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop"}));
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
            EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
            daemonWritesEverything();
            EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
            EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "deleted"}));
        }
        EXPECT_FALSE(runner->writeBackWaiting());
        EXPECT_EQ(stubs.log.alive, 0);
        // A second read writes nothing more.
        settle(live);
        runner->controllerRead();
        EXPECT_EQ(live.getWriteRequest(), 0);
        // A later loss: "connected" would no longer be true, and nothing waits.
        runner->interrupt();
        EXPECT_EQ(line(eDriveLabel::CommandLL), "Press 'Start' to begin");
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), "");
    }
}

TEST_F(DriveRunInterruption, TheRunsControllerIsTheOneAtItsStartNotTheOneReadWhenTheWindowHearsOfTheLoss) {
    chartRunUnderWay();
    // Another controller is read into the tree before the window handles the
    // loss (its reports were queued behind the new connection's work).
    controllerReadAgain(4712, 1220000, 2);
    runner->interrupt();
    runner->controllerRead();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irOther);
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_TRUE(runner->writeBackWaitsForLine());
}

TEST_F(DriveRunInterruption, ALineLostDuringTheWriteBackHasItRepeatedForTheSameControllerOnly) {
    chartRunUnderWay();
    runner->interrupt();
    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    ASSERT_EQ(line(eDriveLabel::CommandLL), irWriting);
    // The masks went out, then the line dropped: the rest never arrived.
    live.config.injector.enableMaskOnPet.setWriteRequest(0);
    runner->elementWritten(reinterpret_cast<std::intptr_t>(&live.config.injector.enableMaskOnPet));
    runner->interrupt();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLostAgain);
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irLostAgain);
    EXPECT_TRUE(runner->writeBackWaitsForLine());
    // Start is refused meanwhile.
    runner->chartPageButton(4);
    EXPECT_FALSE(runner->isCalibrating());

    // The same controller, now on petrol, gets the whole stop again, with
    // the masks for the fuel it reports now.
    controllerReadAgain(4711, 1220000, 3);
    runner->controllerRead();
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "stop"}));
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
    EXPECT_EQ(live.config.injector.enableMaskOnGas.getWriteRequest(), 0);
    // A repeat writes nothing the controller, just read, holds already.
    EXPECT_EQ(live.config.injector.enableMaskOnPet.getWriteRequest(), 0);
    EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 1);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
    daemonWritesEverything();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);

    // Lost during the repeat and back as another controller: nothing for it,
    // and the run's own controller still gets the stop after that.
    fresh();
    chartRunUnderWay();
    runner->interrupt();
    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    runner->interrupt();
    controllerReadAgain(4712, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irOther);
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop"}));
    runner->interrupt();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWaiting);
    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"stop", "stop"}));
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
}

TEST_F(DriveRunInterruption, AnOBDPageRunKeepsItsStopOnlyWhenTheStopWritesAndTheLineSaysWhat) {
    struct Case {
        const char* name;
        bool quiet;
        const std::string& cut;
        const std::string& back;
        IrCalls actions;
    };
    const Case cases[] = {{"a stop that writes a result", false, irWaiting, irResult, {"stop", "deleted"}},
                          {"a stop that writes nothing", true, irLost, irLost, {"deleted"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        obdRunUnderWay(c.quiet);
        runner->interrupt();
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), c.cut);
        EXPECT_EQ(runner->writeBackWaiting(), !c.quiet);
        controllerReadAgain(4711, 10600, 2);
        runner->controllerRead();
        if (!c.quiet) {
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irWritingResult);
            // Its k went in by its value alone; nothing of before the run is put back.
            EXPECT_EQ(live.calib.autoCalib.tau.getWriteRequest(), 0);
            live.calib.autoCalib.k.setWriteRequest(0);
            runner->elementWritten(reinterpret_cast<std::intptr_t>(&live.calib.autoCalib));
        }
        EXPECT_EQ(stubs.log.actions(), c.actions);
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), c.back);
        EXPECT_EQ(line(eDriveLabel::CommandLL), c.back);
        EXPECT_FALSE(runner->writeBackWaiting());
    }
}

TEST_F(DriveRunInterruption, HeldBackByTheCalibrationsQuestionItEndsOnceTheStepReturns) {
    cDriveCalibStub& stub = chartRunUnderWay();
    stub.onSampleDo = [](cDriveCalibStub& s) { s.view()->askHandOver("Calibration on idle finished."); };
    window.handOverAnswer = [&](const std::string&) {
        runner->interrupt();
        EXPECT_TRUE(runner->isCalibrating());   // its step is still on the stack
        // The controller is back before the user answers.
        controllerReadAgain(4711, 1220000, 2);
        runner->controllerRead();
        EXPECT_EQ(live.getWriteRequest(), 0);
        return true;
    };
    runner->step();
    EXPECT_FALSE(runner->isCalibrating());
    // The read came first: the write-back went in as the run ended.
    EXPECT_EQ(stubs.log.actions(), (IrCalls{"onSample", "stop"}));
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0x00);   // gas
    EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0xFF);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
    daemonWritesEverything();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
}

TEST_F(DriveRunInterruption, ANoToTheStopQuestionAfterTheLineWentRestoresNothingAndKeepsTheWord) {
    chartRunUnderWay();
    window.stopAnswer = [&] {
        runner->interrupt();
        return true;   // No: stop
    };
    runner->chartPageButton(4);
    EXPECT_EQ(stubs.log.actions(), IrCalls{});
    EXPECT_EQ(live.getWriteRequest(), 0);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 500);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWaiting);
    EXPECT_TRUE(runner->writeBackWaiting());

    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWriting);
}

TEST_F(DriveRunInterruption, StartIsRefusedUntilTheWriteBackIsInAndTheLinesSayWhy) {
    struct Case {
        const char* name;
        bool chartPage;
    };
    for (const Case& c : {Case{"the chart page", true}, Case{"the OBD page", false}}) {
        SCOPED_TRACE(c.name);
        fresh();
        chartRunUnderWay();
        runner->interrupt();
        const auto press = [&] { c.chartPage ? runner->chartPageButton(4) : runner->obdPageButton(); };
        // While the line is down, and while the write-back is on its way.
        for (const bool back : {false, true}) {
            if (back) {
                controllerReadAgain(4711, 1220000, 2);
                runner->controllerRead();
            }
            press();
            EXPECT_FALSE(runner->isCalibrating());
            EXPECT_EQ(stubs.log.count("start"), 0);
            EXPECT_EQ(line(eDriveLabel::CommandLL), irStartRefused);
            EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irStartRefused);
            // Nothing was saved over the values the write-back puts back.
            EXPECT_FALSE(runner->saved());
        }
        daemonWritesEverything();
        EXPECT_EQ(line(eDriveLabel::CommandLL), irRestored);
        press();
        // (The OBD page's kind needs a petrol controller this test lacks.)
        EXPECT_EQ(runner->isCalibrating(), c.chartPage);
        EXPECT_EQ(line(eDriveLabel::CommandLL), "Press 'Start' to begin");
        EXPECT_EQ(line(eDriveLabel::ObdCommandLL), "");
        if (c.chartPage) {
            ASSERT_TRUE(runner->saved());
            EXPECT_EQ(runner->saved()->k, 1234);   // the controller's own k, not the cut-off run's
        }
    }
}

TEST_F(DriveRunInterruption, AReplayLeavesAWaitingWriteBackForItsController) {
    chartRunUnderWay();
    runner->interrupt();
    runner->abandon();
    EXPECT_TRUE(runner->writeBackWaiting());
    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
}

TEST_F(DriveRunInterruption, AtExitAWriteBackGoesInOnlyWithItsControllerConnected) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        fresh();
        chartRunUnderWay();
        runner->interrupt();
        if (connected) controllerReadAgain(4711, 1220000, 2);
        runner->stopAtExit();
        EXPECT_FALSE(runner->writeBackWaiting());
        EXPECT_EQ(stubs.log.alive, 0);
        EXPECT_EQ(stubs.log.count("stop"), connected ? 1 : 0);
        EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), connected ? 1 : 0);
    }
}

TEST_F(DriveRunInterruption, ARunBegunBeforeAnyControllerWasReadLeavesNothingWaiting) {
    setFirmware(live, 0);
    runner->chartPageButton(4);
    ASSERT_TRUE(runner->isCalibrating());
    runner->interrupt();
    EXPECT_FALSE(runner->writeBackWaiting());
    EXPECT_EQ(stubs.log.alive, 0);
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLost);
}

// The daemon reports each attempt to find the controller again: Start's
// reason and "lost again" stay on the lines through them, long enough to be
// read; only a text that spoke of a connection goes with it.
TEST_F(DriveRunInterruption, StartsReasonAndLostAgainStayThroughEachAttemptToFindTheController) {
    chartRunUnderWay();
    runner->interrupt();
    runner->chartPageButton(4);
    ASSERT_EQ(line(eDriveLabel::CommandLL), irStartRefused);
    for (int attempt = 0; attempt < 3; ++attempt) runner->interrupt();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irStartRefused);
    EXPECT_EQ(line(eDriveLabel::ObdCommandLL), irStartRefused);

    controllerReadAgain(4711, 1220000, 2);
    runner->controllerRead();
    ASSERT_EQ(line(eDriveLabel::CommandLL), irWriting);
    runner->interrupt();
    ASSERT_EQ(line(eDriveLabel::CommandLL), irLostAgain);
    for (int attempt = 0; attempt < 3; ++attempt) runner->interrupt();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irLostAgain);

    // Another controller answers, then goes: "connected" is no longer true.
    controllerReadAgain(4712, 1220000, 2);
    runner->controllerRead();
    ASSERT_EQ(line(eDriveLabel::CommandLL), irOther);
    runner->interrupt();
    EXPECT_EQ(line(eDriveLabel::CommandLL), irWaiting);
}
