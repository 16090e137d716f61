// The idle calibration window when the line is lost mid-run: the run ends
// without a write and is no longer stepped, the window says so, and once a
// controller has been read again the same one gets what the run's stop puts
// back while another gets nothing. On a live tree of the test's own.

#include "idle_window_fixture.h"

using namespace idle_window_test;

TEST_F(IdleWindowInterrupted, TheLostLineEndsTheRunWithoutAWriteAndSaysSo) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    *live.config.injector.enableMaskOnPet.value() = 0x00;   // a request the daemon has not sent
    live.config.injector.enableMaskOnPet.setWriteRequest(1);
    lineLost();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_TRUE(form->hasInterruptedRun());
    EXPECT_FALSE(form->SwitchFuelTM->isActive());
    EXPECT_TRUE(writeRequestsOf(live).empty());
    EXPECT_EQ(runEnd(), idleWaiting);
    EXPECT_EQ(form->StartBtn->text().toStdString(), "Start");
    EXPECT_TRUE(form->writeBackWaitsForLine());

    // Not stepped while the line is down: reads change nothing.
    form->display(&live.display);
    EXPECT_TRUE(writeRequestsOf(live).empty());
    // Further reports of the reconnection keep the run and the text.
    form->tree(dcIdentifying);
    form->tree(dcFinished);
    EXPECT_TRUE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), idleWaiting);
    // A read that failed is no read of the controller.
    form->tree(dcInitialReadDone, -3);
    EXPECT_TRUE(form->hasInterruptedRun());
}

// The serial number and firmware taken at the start decide, not the tree as
// a reconnection left it.
TEST_F(IdleWindowInterrupted, TheSameControllerGetsTheStopsWriteBackAnotherNothing) {
    const struct {
        const char* name;
        unsigned serial;
        unsigned firmware;
        bool same;
        const std::string& toldOther;
    } cases[] = {
        {"the same controller", runSerial, behemothFw, true, idleOther},
        {"another serial number", runSerial + 1, behemothFw, false, idleOther},
        {"the same one reflashed, only its release part changed", runSerial, behemothFw + 1, false, idleReflashed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controllerAsBefore(behemothFw);
        settleTree();
        behemothRunMovedK();
        if (HasFatalFailure()) return;
        lineLost();
        readAgain(c.serial, c.firmware);
        EXPECT_FALSE(form->IsCalibrating());
        if (c.same) {
            EXPECT_EQ(writeRequestsOf(live), behemothWriteBack);
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
            EXPECT_EQ(*live.calib.autoCalib.tau.value(), 77);
            EXPECT_EQ(*live.config.engine.nozzleDiameter.value(), 20);
            EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
            EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0x00);
            EXPECT_EQ(*live.controller.control.value() & 0x01, 0x01);   // on gas: back to petrol
            // In the tree is not on the controller: written once the daemon says so.
            EXPECT_EQ(runEnd(), idleWriting);
            EXPECT_TRUE(form->hasInterruptedRun());
            daemonWritesEverything();
            EXPECT_EQ(runEnd(), idleWritten);
        } else {
            EXPECT_TRUE(writeRequestsOf(live).empty());
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1300);
            EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0xFF);
            EXPECT_EQ(runEnd(), c.toldOther);
            // The run waits on for its own controller, and gets it then.
            EXPECT_TRUE(form->hasInterruptedRun());
            EXPECT_TRUE(form->writeBackWaitsForLine());
            lineLost();
            EXPECT_EQ(runEnd(), idleWaiting);
            readAgain(runSerial, behemothFw);
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
            EXPECT_EQ(runEnd(), idleWriting);
            daemonWritesEverything();
            EXPECT_EQ(runEnd(), idleWritten);
        }
        EXPECT_FALSE(form->hasInterruptedRun());
        // Once only: a next read of the same controller writes nothing.
        settleTree();
        form->tree(dcInitialReadDone, 0);
        EXPECT_TRUE(writeRequestsOf(live).empty());
        // A later loss: "connected" would no longer be true.
        lineLost();
        EXPECT_EQ(runEnd(), "");
    }
}

// A line lost while the stop's writes go out: the same controller gets the
// whole stop again when it is back, another one nothing, and the window
// says at each step what is true.
TEST_F(IdleWindowInterrupted, ALineLostDuringTheWriteBackHasItRepeatedForTheSameControllerOnly) {
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same);
        controllerAsBefore(behemothFw);
        settleTree();
        behemothRunMovedK();
        if (HasFatalFailure()) return;
        lineLost();
        readAgain(runSerial, behemothFw);
        ASSERT_EQ(runEnd(), idleWriting);
        // The petrol mask went out, then the line dropped.
        live.config.injector.enableMaskOnPet.setWriteRequest(0);
        form->tree(dcElementWritten, reinterpret_cast<std::intptr_t>(&live.config.injector.enableMaskOnPet));
        lineLost();
        EXPECT_EQ(runEnd(), idleLostAgain);
        EXPECT_TRUE(form->hasInterruptedRun());
        EXPECT_TRUE(form->writeBackWaitsForLine());
        connected = false;
        form->StartBtnClick();
        EXPECT_FALSE(form->IsCalibrating());
        connected = true;

        if (!same) {
            readAgain(runSerial + 1, behemothFw);
            EXPECT_TRUE(writeRequestsOf(live).empty());
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 1300);
            EXPECT_EQ(runEnd(), idleOther);
            EXPECT_TRUE(form->hasInterruptedRun());
            lineLost();
        }
        // Its own controller gets the stop again: what it does not hold.
        readAgain(runSerial, behemothFw);
        EXPECT_EQ(writeRequestsOf(live), behemothWriteBack);
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
        EXPECT_EQ(*live.config.injector.enableMaskOnPet.value(), 0xFF);
        EXPECT_EQ(runEnd(), idleWriting);
        daemonWritesEverything();
        EXPECT_EQ(runEnd(), idleWritten);
        EXPECT_FALSE(form->hasInterruptedRun());
    }
}

TEST_F(IdleWindowInterrupted, NoWriteBackWithoutALiveConnection) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    lineLost();
    connected = false;
    readAgain(runSerial, behemothFw);
    EXPECT_TRUE(writeRequestsOf(live).empty());
    EXPECT_TRUE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), idleWaiting);
    connected = true;
    form->tree(dcInitialReadDone, 0);
    EXPECT_EQ(writeRequestsOf(live), behemothWriteBack);
}

// The text stays over the gate's reads and the window's closing until the
// next Start. Start settles a cut-off run first and is refused until its
// write-back is in: the new run saves the controller's own settings, not
// what the other left.
TEST_F(IdleWindowInterrupted, StartIsRefusedUntilTheWriteBackIsIn) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    form->Show();
    lineLost();
    for (int i = 0; i < 3; ++i) form->display(&live.display);
    form->Close();
    form->Show();
    EXPECT_EQ(runEnd(), idleWaiting);

    // The controller is back, but its read has not been reported yet.
    setFirmware(live, behemothFw);
    *live.calib.autoCalib.k.value() = 1300;
    settleTree();
    form->StartBtnClick();
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), idleStartRefused);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    daemonWritesEverything();
    EXPECT_EQ(runEnd(), idleWritten);

    form->StartBtnClick();
    ASSERT_TRUE(form->IsCalibrating());
    EXPECT_FALSE(form->hasInterruptedRun());
    EXPECT_EQ(runEnd(), "");
    *live.calib.autoCalib.k.value() = 1500;
    form->StartBtnClick();   // the user's stop puts back what the new run saved
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    form->Close();
}

// The first generation's controller-side run: its stop tells the controller
// to stop calibrating (and from firmware 10800 reads and evaluates its drive
// arrays, and writes the result they give); nothing of it goes out while the
// line is down, and the window says what the stop did only once it is done
// and its writes are in.
TEST_F(IdleWindowInterrupted, AControllerSideRunIsToldToStopOnTheSameControllerAndSaysWhatItDid) {
    const struct {
        const char* name;
        unsigned firmware;
        bool arrays;   // the stop reads the drive arrays
        bool points;   // they hold points that give k and tau
        const std::string& said;
    } cases[] = {
        {"before the drive arrays", 10700, false, false, idleStopped},
        {"arrays without points", 10950, true, false, idleStopped},
        {"arrays with points", 10950, true, true, idleStoppedWithResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controllerAsBefore(c.firmware);
        settleTree();
        form->StartBtnClick();
        auto* obsolete = dynamic_cast<cObsoleteIdleCalib*>(form->calib);
        ASSERT_NE(obsolete, nullptr);
        ASSERT_EQ(obsolete->way(), cObsoleteIdleCalib::eWay::controllerSide);
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 1);

        lineLost();
        EXPECT_FALSE(form->IsCalibrating());
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 1);   // no stop while the line is down
        EXPECT_EQ(live.drivePetrol.getReadRequest(), 0);

        setFirmware(live, c.firmware);
        *live.calib.autoCalib.k.value() = 1000;
        settleTree();
        form->tree(dcInitialReadDone, 0);
        EXPECT_EQ(*live.calib.autoCalib.step.value(), 0);
        EXPECT_EQ(runEnd(), idleStopping);
        daemonWritesEverything();
        if (c.arrays) {
            // The arrays are asked for; the run takes the reads until they
            // are in, and the stop is not over before.
            EXPECT_EQ(runEnd(), idleStopping);
            EXPECT_TRUE(form->hasInterruptedRun());
            EXPECT_TRUE(form->IsCalibrating());
            EXPECT_NE(live.drivePetrol.getReadRequest(), 0);
            EXPECT_EQ(form->readReports(), eReadReports::prompt);
            // The controller's arrays: petrol, gas and speed per entry, the
            // first all-zero entry ends them.
            const unsigned short entries[][3] = {{3000, 0, 1500}, {4000, 0, 2500}, {0, 3600, 2000}};
            for (int i = 0; i < 75; ++i) {
                const bool point = c.points && i < 3;
                live.drivePetrol.value()[i] = point ? entries[i][0] : 0;
                live.driveGas.value()[i] = point ? entries[i][1] : 0;
                live.driveRpm.value()[i] = point ? entries[i][2] : 0;
            }
            form->display(&live.drivePetrol);
            form->display(&live.driveGas);
            form->display(&live.driveRpm);
            EXPECT_FALSE(form->IsCalibrating());
            if (c.points) {
                // k and tau are in the tree, not on the controller yet.
                EXPECT_EQ(*live.calib.autoCalib.k.value(), 828);   // (3.6 - 0.7) / 3.5
                EXPECT_NE(*live.calib.autoCalib.tau.value(), 0);
                EXPECT_EQ(runEnd(), idleStopping);
                daemonWritesEverything();
            }
        }
        EXPECT_EQ(runEnd(), c.said);
        EXPECT_FALSE(form->hasInterruptedRun());
        EXPECT_FALSE(form->writeBackWaitsForLine());
    }
}

// Lost once the arrays gave their result but before it was written: the
// same controller gets that result when it is back, and only then does the
// window say it was written.
TEST_F(IdleWindowInterrupted, AControllerSideResultLostBeforeItWasWrittenGoesOutOnTheReturn) {
    controllerAsBefore(10950);
    settleTree();
    ASSERT_NO_FATAL_FAILURE(controllerSideRunStoppedOnItsReturn());
    const unsigned short entries[][3] = {{3000, 0, 1500}, {4000, 0, 2500}, {0, 3600, 2000}};
    for (int i = 0; i < 3; ++i) {
        live.drivePetrol.value()[i] = entries[i][0];
        live.driveGas.value()[i] = entries[i][1];
        live.driveRpm.value()[i] = entries[i][2];
    }
    form->display(&live.drivePetrol);
    form->display(&live.driveGas);
    form->display(&live.driveRpm);
    ASSERT_FALSE(form->IsCalibrating());
    ASSERT_EQ(*live.calib.autoCalib.k.value(), 828);

    lineLost();
    EXPECT_EQ(runEnd(), idleLostAgain);
    EXPECT_TRUE(form->hasInterruptedRun());
    // Back with the controller's own k: the result goes in again.
    setFirmware(live, 10950);
    *live.calib.autoCalib.k.value() = 1000;
    settleTree();
    form->tree(dcInitialReadDone, 0);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 828);
    EXPECT_NE(live.calib.autoCalib.k.getWriteRequest(), 0);
    EXPECT_FALSE(form->IsCalibrating());
    EXPECT_EQ(runEnd(), idleStopping);
    daemonWritesEverything();
    EXPECT_EQ(runEnd(), idleStoppedWithResult);
    EXPECT_FALSE(form->hasInterruptedRun());
}

TEST_F(IdleWindowInterrupted, TheEndDoesNotWaitForAControllerThatIsNotConnected) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    lineLost();
    connected = false;
    form->endAtExit();
    EXPECT_FALSE(form->hasInterruptedRun());
    connected = true;
    readAgain(runSerial, behemothFw);
    EXPECT_TRUE(writeRequestsOf(live).empty());
}

TEST_F(IdleWindowInterrupted, TheEndWritesBackToTheSameControllerReadButNotReported) {
    behemothRunMovedK();
    if (HasFatalFailure()) return;
    lineLost();
    setFirmware(live, behemothFw);
    settleTree();
    form->endAtExit();
    EXPECT_FALSE(form->hasInterruptedRun());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    const auto paths = writeRequestsOf(live);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "calib.autoCalib.k"), paths.end());
}
