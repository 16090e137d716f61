// The drive calibration window's control side against a recording stub
// calibration and a recording window: starts from either page, the step of
// every live tick, the end by itself, the stops, the restore, the fuel
// timer, a new identification, and the calibration's own question.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/App_globals.h"
#include "calib/Calib_drive_runner.h"
#include "calib_form_tree.h"
#include "device/Dev_velmora.h"
#include "drive_calib_stub.h"
#include "drive_calib_view_recorder.h"
#include "obd/Obd_petrol_ecu.h"

namespace {

using K = eDriveCalibKind;
using Calls = std::vector<std::string>;

// Fixture that points the device, petrol controller and model globals at its own objects, then
// drives one runner with a recording window and a stub factory. What the calibration is told lands
// in stubs.log, what the window is told lands in window.events, and most checks compare those two
// lists whole, so an extra call fails as a missing one does.
class DriveRunner : public ::testing::Test {
protected:
    // The globals are kept before they are replaced, so TearDown can hand them back to whatever
    // test follows. The raw k of 1234 and tau of -120 are the values a later restore has to bring
    // back. settle comes last, so these first assignments don't count as changes in a test that
    // looks at the change event or at write requests.
    void SetUp() override {
        savedDevice_ = gDevice;
        savedPetEcu_ = gPetEcu;
        savedVelmora_ = gVelmora;
        gDevice = &live;
        gPetEcu = &petEcu;
        gVelmora = &velmora;
        setFirmware(live, 1220000);
        *live.calib.autoCalib.k.value() = 1234;
        *live.calib.autoCalib.tau.value() = -120;
        settle(live);
    }
    void TearDown() override {
        // The runner goes first because it deletes a calibration that is still running, and that
        // should happen while the globals still point at this fixture's objects.
        runner.reset();
        gDevice = savedDevice_;
        gPetEcu = savedPetEcu_;
        gVelmora = savedVelmora_;
    }

    // The model with or without the calibration from the petrol controller's
    // values (a type 3 controller on new firmware lacks it).
    void obdCalibration(bool allowed) {
        if (allowed) {
            velmora.update(1100000, 0x00, 0, 3);
        } else {
            velmora.update(1220000, 0x30, 0, 3);
        }
    }

    // A run started from the chart page in mode 4.
    cDriveCalibStub& started() {
        // Mode 4 gives the unified run on any firmware, so this start works without a petrol
        // controller. Both logs are emptied afterwards, so a test sees just what follows the
        // start. The returned reference is good until the runner deletes the calibration.
        runner->chartPageButton(4);
        // An ASSERT can't be used here: it returns without a value, and this function has to
        // return a reference.
        EXPECT_NE(stubs.last, nullptr);
        window.events.clear();
        stubs.log.calls.clear();
        return *stubs.last;
    }

    cDevTarvos live;
    cPetEcu petEcu;
    cVelmora velmora;
    cDriveCalibViewRecorder window{&live};
    sDriveCalibStubFactory stubs;
    // Optional so that a test can replace the runner in the middle or destroy it early. It is
    // declared after the window and the factory it works with, so it is also destroyed before
    // them.
    std::optional<cDriveCalibRunner> runner{std::in_place, window, stubs.make()};

private:
    cDevTarvos* savedDevice_ = nullptr;
    cPetEcu* savedPetEcu_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
};

}  // namespace

TEST_F(DriveRunner, AStartMakesTheKindTheWindowAndTheControllerCallFor) {
    struct Case {
        const char* name;
        bool chartPage;
        int mode;
        unsigned firmware;
        bool petEcu, feature;
        std::vector<K> built;   // empty: every kind
        std::optional<K> asked;
        bool runs;
    };
    // Read the rows in pairs around firmware 1100000: at 1099999 the chart page in mode 2 starts
    // the obsolete kind with no petrol controller, while from 1100000 on the behemoth kind needs
    // both a connected petrol controller and a model with the feature. If either is missing, the
    // factory isn't even asked.
    const Case cases[] = {
        {"mode 4 always the unified run", true, 4, 10500, false, false, {}, K::unified, true},
        {"mode 4 on the current firmware", true, 4, 1220000, false, false, {}, K::unified, true},
        {"chart page, first generation", true, 2, 1099999, false, false, {}, K::obsolete, true},
        {"chart page, petrol controller", true, 0, 1220000, true, true, {}, K::behemoth, true},
        {"chart page, no petrol controller", true, 3, 1220000, false, true, {}, std::nullopt, false},
        {"chart page, model without it", true, 2, 1100000, true, false, {}, std::nullopt, false},
        {"OBD page, first generation", false, 4, 10600, false, false, {}, K::obsolete, true},
        {"OBD page, petrol controller", false, 1, 1100000, true, true, {}, K::behemoth, true},
        {"OBD page, no petrol controller", false, 1, 1220000, false, true, {}, std::nullopt, false},
        {"a kind not built yet", true, 4, 1220000, false, false, {K::obsolete}, K::unified, false},
        {"another kind not built yet", false, 1, 10600, false, false, {K::unified}, K::obsolete, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // emplace destroys the previous case's runner, and a run it still holds, before the new
        // one is built. The log is cleared after that, or the old run's "deleted" would count
        // against this case.
        runner.emplace(window, stubs.make());
        stubs.log = {};
        stubs.built = c.built;
        window.events.clear();
        window.running = false;
        window.chartShown = false;
        setFirmware(live, c.firmware);
        obdCalibration(c.feature);
        // Checks the setup itself: if the model didn't take the feature from the update, the case
        // would test another row than its name says.
        ASSERT_EQ(velmora.feature2(VELMORA_OBD_FEATURE_CALIB), c.feature);
        petEcu.setConnected(c.petEcu);

        if (c.chartPage) {
            runner->chartPageButton(c.mode);
        } else {
            runner->obdPageButton();
        }

        // The kind asked for is compared apart from whether a run began. With only the obsolete
        // kind built, mode 4 still asks for the unified one, gets nothing, and so no start, no
        // running buttons and no chart may follow.
        EXPECT_EQ(stubs.log.kindsMade, c.asked ? std::vector<K>{*c.asked} : std::vector<K>{});
        EXPECT_EQ(runner->isCalibrating(), c.runs);
        EXPECT_EQ(stubs.log.actions(), c.runs ? Calls{"start"} : Calls{});
        EXPECT_EQ(window.running, c.runs);
        // The chart page saves and hides the status panel whether or not a
        // run begins; the OBD page saves nothing.
        EXPECT_EQ(runner->saved().has_value(), c.chartPage);
        EXPECT_EQ(window.count("stats hidden"), c.chartPage ? 1 : 0);
        EXPECT_EQ(window.chartShown, c.runs && c.asked == K::unified);
        EXPECT_EQ(window.count("grid"), c.runs && c.asked == K::unified ? 1 : 0);
        EXPECT_EQ(window.count("bars reset"), c.runs ? 1 : 0);
    }
}

TEST_F(DriveRunner, AChartStartSavesFirstAndStartsLast) {
    // The hook reaches the stub before its start is called and writes that start into the window's
    // list. One list then holds both sides, which is what lets the order between window and
    // calibration be checked.
    stubs.prepare = [&](cDriveCalibStub& stub) {
        stub.onStart = [&](cDriveCalibStub&) { window.events.push_back("calib start"); };
    };
    runner->chartPageButton(4);
    EXPECT_EQ(window.events, (Calls{"stats hidden", "chart shown", "buttons running", "grid", "bars reset",
                                    "calib start"}));
    ASSERT_TRUE(runner->saved());
    EXPECT_EQ(runner->saved()->k, 1234);
    EXPECT_EQ(runner->saved()->tau, -120);
    EXPECT_EQ(stubs.last->view(), &window);   // the calibration writes through the window
}

TEST_F(DriveRunner, EachTickStepsTheCalibrationUntilItIsDone) {
    runner->step();   // nothing runs: nothing happens
    EXPECT_TRUE(window.events.empty());

    cDriveCalibStub& stub = started();
    // The third sample makes the calibration done, but the runner asks isDone before each sample,
    // not after it. So the run still counts as going after three ticks, and the fourth tick finds
    // it done and deletes it.
    stub.endAfterSamples = 3;
    for (int t = 0; t < 3; ++t) runner->step();
    EXPECT_EQ(stubs.log.calls, (Calls{"isDone", "onSample", "isDone", "onSample", "isDone", "onSample"}));
    EXPECT_TRUE(runner->isCalibrating());

    // Done: the next tick deletes it without its stop, and the calibration
    // window's K edit shows k with two decimals.
    setDriveK(live, 1.5f);
    runner->step();
    EXPECT_EQ(stubs.log.actions(), (Calls{"onSample", "onSample", "onSample", "deleted"}));
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(window.events, (Calls{"buttons idle", "label 1 CALIBRATION DRIVE", "K shown 1.50"}));
    // Nothing is restored.
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1500);

    // A tick after the end must find no calibration left to ask or delete again.
    runner->step();
    EXPECT_EQ(stubs.log.alive, 0);
}

TEST_F(DriveRunner, TheOBDPageStopsAtOnceAndRestoresNothing) {
    // Firmware 10600 gives the OBD page the obsolete kind, which needs no petrol controller. It
    // also puts k on the 1/1024 scale, so the 2.0 set below is stored as 2048.
    setFirmware(live, 10600);
    runner->obdPageButton();
    ASSERT_TRUE(runner->isCalibrating());
    window.events.clear();
    setDriveK(live, 2.0f);

    runner->obdPageButton();
    EXPECT_FALSE(runner->isCalibrating());
    // The log still holds "start" because this run was begun by the button itself and not through
    // started(), which clears it.
    EXPECT_EQ(stubs.log.actions(), (Calls{"start", "stop", "deleted"}));
    // No question; the subtitle is the window's own again.
    EXPECT_EQ(window.events, (Calls{"buttons idle", "label 1 CALIBRATION DRIVE", "K shown 2.00"}));
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 2048);
}

TEST_F(DriveRunner, TheChartPageAsksAndNoRestoresEverythingSaved) {
    struct Case {
        const char* name;
        bool answerNo;
    };
    for (const Case& c : {Case{"Yes goes on", false}, Case{"No stops and restores", true}}) {
        SCOPED_TRACE(c.name);
        runner.emplace(window, stubs.make());
        stubs.log = {};
        // On this firmware 1.234 is stored as 1233: the float lies just below 1.234 and the
        // product is cut off, not rounded. That is why the restore is checked against 1233 and not
        // 1234.
        setDriveK(live, 1.234f);
        live.calib.userMap.value()[3][2] = 100;
        started();
        setDriveK(live, 0.875f);   // what the run changed
        live.calib.userMap.value()[3][2] = 77;
        // Clears the traces of the changes just made, so the write requests and the set change
        // event checked at the end can come only from the stop and its restore.
        settle(live);
        // The box returns true for "No", the answer that stops the run, and false for "Yes", which
        // lets it go on.
        window.stopAnswer = [&] { return c.answerNo; };

        runner->chartPageButton(4);
        if (!c.answerNo) {
            EXPECT_TRUE(runner->isCalibrating());
            EXPECT_TRUE(window.running);
            EXPECT_EQ(window.events, Calls{"stop question"});
            EXPECT_EQ(stubs.log.actions(), Calls{});
            EXPECT_EQ(*live.calib.autoCalib.k.value(), 875);
            continue;
        }
        EXPECT_FALSE(runner->isCalibrating());
        EXPECT_EQ(stubs.log.actions(), (Calls{"stop", "deleted"}));
        EXPECT_EQ(window.events, (Calls{"stop question", "buttons idle", "label 1 CALIBRATION DRIVE",
                                        "label 0 Press 'Start' to begin",
                                        "calib window reloaded", "stats hidden"}));
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 1233);
        EXPECT_EQ(live.calib.userMap.value()[3][2], 100);
        // Putting the old values into the tree isn't enough: each restored node must also carry a
        // write request, and the change event must be set.
        EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 1);
        EXPECT_EQ(live.calib.userMap.getWriteRequest(), 1);
        EXPECT_TRUE(live.changeEvent()->isSet());
    }
}

TEST_F(DriveRunner, NoAfterTheCalibrationEndedDuringTheQuestionStillRestores) {
    cDriveCalibStub& stub = started();
    stub.endAfterSamples = 1;
    setDriveK(live, 2.5f);
    // While the box is open, ticks arrive: the calibration ends by itself and
    // is deleted.
    window.stopAnswer = [&] {
        // The first tick takes the one sample that makes the calibration done, the second deletes
        // it. When the answer comes back, the button's code is therefore still under way with its
        // calibration gone, and it has to look again before it calls stop.
        runner->step();
        runner->step();
        EXPECT_FALSE(runner->isCalibrating());
        return true;
    };
    runner->chartPageButton(4);
    EXPECT_EQ(stubs.log.actions(), (Calls{"onSample", "deleted"}));   // never stopped after its deletion
    // The restore depends on the saved values and not on a calibration still being there, so k
    // goes from 2500 back to the 1234 of SetUp.
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_FALSE(window.running);
    EXPECT_EQ(window.labels[eDriveLabel::CommandLL], "Press 'Start' to begin");
}

TEST_F(DriveRunner, ThePagesButtonsDoNothingWhileTheStopQuestionIsOpen) {
    started();
    int questions = 0;
    // The answer presses both buttons again from inside the open question. A nested press that
    // asked once more would come straight back here, so the count of one also shows that the
    // nesting ends.
    window.stopAnswer = [&] {
        ++questions;
        runner->chartPageButton(4);
        runner->obdPageButton();
        return false;
    };
    runner->chartPageButton(4);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(runner->isCalibrating());
    EXPECT_EQ(stubs.log.actions(), Calls{});
}

TEST_F(DriveRunner, TheFuelTimerAsksForFuelOnlyWhileTheCalibrationWaitsForIt) {
    runner->fuelTimer();   // nothing runs
    EXPECT_EQ(window.count("fuel switch"), 0);

    bool reached = false;
    // The stub reads the local flag by reference, so the test can let the fuel arrive in the
    // middle of the run without touching the stub again.
    stubs.prepare = [&](cDriveCalibStub& stub) { stub.fuelReached = [&] { return reached; }; };
    started();
    for (int t = 0; t < 3; ++t) runner->fuelTimer();
    // The request is repeated on every timer tick, three ticks giving three requests, and it stops
    // with the first tick after the fuel is reached.
    EXPECT_EQ(window.count("fuel switch"), 3);
    reached = true;
    runner->fuelTimer();
    EXPECT_EQ(window.count("fuel switch"), 3);

    // A calibration that keeps the base's answer never asks.
    runner.emplace(window, stubs.make());
    // Without this the new stub would get the hook again, and the base's own answer would not be
    // tested.
    stubs.prepare = {};
    window.events.clear();
    started();
    for (int t = 0; t < 3; ++t) runner->fuelTimer();
    EXPECT_EQ(window.count("fuel switch"), 0);
}

TEST_F(DriveRunner, ANewIdentificationDropsTheRunWithoutStopWriteOrRestore) {
    cDriveCalibStub& stub = started();
    // A trap: if abandon went through stop, k would become 3000 instead of staying at the 800 set
    // next.
    stub.onStop = [&](cDriveCalibStub&) { setDriveK(live, 3.0f); };
    setDriveK(live, 0.8f);
    settle(live);

    runner->abandon();
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(stubs.log.actions(), (Calls{"abandon", "deleted"}));
    // Compared with a normal end, the "K shown" entry is missing, and compared with "No", so are
    // the reload and the restore.
    EXPECT_EQ(window.events, (Calls{"buttons idle", "label 1 CALIBRATION DRIVE"}));
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 800);
    EXPECT_FALSE(live.changeEvent()->isSet());
    EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 0);
    // The saved values belonged to the other controller.
    EXPECT_FALSE(runner->saved());

    runner->abandon();   // nothing runs: nothing happens
    EXPECT_EQ(window.events, (Calls{"buttons idle", "label 1 CALIBRATION DRIVE"}));
}

TEST_F(DriveRunner, NoAfterAnAbandonDuringTheQuestionRestoresNothing) {
    started();
    setDriveK(live, 0.8f);
    // Here the run is abandoned under the open question, which also drops the saved values. The
    // "No" that follows finds nothing to stop and nothing to put back, so k stays at 800, unlike
    // after a run that ended by itself.
    window.stopAnswer = [&] {
        runner->abandon();
        return true;
    };
    runner->chartPageButton(4);
    EXPECT_EQ(stubs.log.actions(), (Calls{"abandon", "deleted"}));
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 800);
    EXPECT_FALSE(window.running);
}

TEST_F(DriveRunner, AnOBDStartForgetsWhatAnEarlierChartStartSaved) {
    started();
    window.stopAnswer = [] { return true; };
    runner->chartPageButton(4);   // No: stopped and restored
    ASSERT_TRUE(runner->saved());

    // The first run's saved k is 1234. Had the OBD start kept it, the "No" below, still answered
    // by the same stopAnswer, would write 1234 over the 2048 of this run.
    setFirmware(live, 10600);
    runner->obdPageButton();
    ASSERT_TRUE(runner->isCalibrating());
    EXPECT_FALSE(runner->saved());
    setDriveK(live, 2.0f);
    // Finish from the chart page: stopped, with nothing of the old run put back.
    runner->chartPageButton(4);
    EXPECT_FALSE(runner->isCalibrating());
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 2048);
}

TEST_F(DriveRunner, WhileTheCalibrationsQuestionIsOpenNothingStepsStopsOrDeletesIt) {
    struct Case {
        const char* name;
        std::function<void(cDriveCalibRunner&)> meanwhile;
        Calls afterAnswer;   // the calibration's calls once its step has returned
    };
    // Each row is something that can reach the runner while the calibration's own box is open. Of
    // these, just the new identification is remembered and carried out once the step has returned;
    // the others leave the run as it was.
    const Case cases[] = {
        {"ticks", [](cDriveCalibRunner& r) { r.step(); r.step(); }, {}},
        {"the chart page's button", [](cDriveCalibRunner& r) { r.chartPageButton(4); }, {}},
        {"the OBD page's button", [](cDriveCalibRunner& r) { r.obdPageButton(); }, {}},
        {"a new identification", [](cDriveCalibRunner& r) { r.abandon(); }, {"abandon", "deleted"}},
        {"the fuel timer", [](cDriveCalibRunner& r) { r.fuelTimer(); }, {}},
        {"the program's end", [](cDriveCalibRunner& r) { r.stopAtExit(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.emplace(window, stubs.make());
        stubs.log = {};
        // Any stop question would be answered "No", so a button press that got through would show
        // up as a "stop" in the log.
        window.stopAnswer = [] { return true; };
        cDriveCalibStub& stub = started();
        bool inside = false;
        // The question is asked from within onSample, so the calibration's own function is still
        // on the stack while the box is open. Deleting it then would leave that function running
        // on a destroyed object, which the alive count after the answer rules out.
        stub.onSampleDo = [&](cDriveCalibStub& s) {
            if (s.samples != 1) return;
            inside = true;
            s.view()->askHandOver("Mult: 1,00\nCalibration on idle finished.");
            inside = false;
            EXPECT_EQ(stubs.log.alive, 1);   // still here when its question returns
        };
        window.handOverAnswer = [&](const std::string&) {
            EXPECT_TRUE(inside);
            EXPECT_TRUE(window.questionOpen());
            c.meanwhile(*runner);
            EXPECT_EQ(stubs.log.alive, 1);
            EXPECT_EQ(stubs.log.actions(), (Calls{"onSample"}));   // not entered again, nor stopped
            return true;
        };
        runner->step();
        EXPECT_FALSE(window.questionOpen());
        Calls expected{"onSample"};
        expected.insert(expected.end(), c.afterAnswer.begin(), c.afterAnswer.end());
        EXPECT_EQ(stubs.log.actions(), expected);
        EXPECT_EQ(runner->isCalibrating(), c.afterAnswer.empty());
        EXPECT_EQ(window.handOverTexts, Calls{"Mult: 1,00\nCalibration on idle finished."});
        // The window is shared by all cases while the runner is replaced, so its texts are emptied
        // by hand for the next case.
        window.handOverTexts.clear();
    }
}

TEST_F(DriveRunner, AtExitARunningCalibrationIsStoppedRestoredAndDeleted) {
    runner->setLineReady([] { return true; });
    runner->stopAtExit();   // nothing runs
    EXPECT_EQ(stubs.log.calls, Calls{});

    cDriveCalibStub& stub = started();
    // The stop writes a node of its own, an enable mask, which isn't among the saved values. Both
    // requests found afterwards show that the stop's writes and the restore go out together and
    // neither takes the place of the other.
    stub.onStop = [&](cDriveCalibStub&) {
        live.lock();
        *live.config.injector.enableMaskOnPet.value() = 255;
        live.config.injector.enableMaskOnPet.setWriteRequest(1);
        live.unlockAndNotify();
    };
    setDriveK(live, 0.5f);
    runner->stopAtExit();
    EXPECT_EQ(stubs.log.actions(), (Calls{"stop", "deleted"}));
    EXPECT_FALSE(runner->isCalibrating());
    // Its last writes and the values saved at its start wait in the tree
    // for the flush, as after "No".
    EXPECT_EQ(live.config.injector.enableMaskOnPet.getWriteRequest(), 1);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1234);
    EXPECT_EQ(live.calib.autoCalib.k.getWriteRequest(), 1);
    EXPECT_FALSE(window.running);
}

TEST_F(DriveRunner, DeletingTheRunnerDeletesTheCalibrationWithoutItsStop) {
    started();
    // Destroying the runner is no stop: just "deleted" is logged, and with nothing written the
    // change event stays unset. A caller that wants the old values back has to call stopAtExit
    // first.
    runner.reset();
    EXPECT_EQ(stubs.log.actions(), Calls{"deleted"});
    EXPECT_FALSE(live.changeEvent()->isSet());
}
