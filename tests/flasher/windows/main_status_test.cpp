// A run's reports and result in the main window, the password loop and the
// restart, and closing by mode.

#include "flasher/Mt_worker_messages.h"
#include "pyrelle_fixture.h"

using namespace pyrelle;
using Family = sWorkerRunRecord::eFamily;

namespace {

// Posts a report to the window as a worker does.
void report(TMainForm& f, int code, int percent) {
    postWindowMessage(f.Handle(), {WM_WORKER_STATUS, code, percent, 0});
    // Events are processed right after the post, so the window has handled the report when the
    // helper returns and a check on the next line sees its effect.
    QCoreApplication::processEvents();
}

}  // namespace

// Adds a run that stays active while a test posts reports by hand, so the window treats them as
// those of a live worker. A test that starts such a run ends it itself with requestStop() and
// waitForEnd(), since the scripted worker does not finish on its own.
class PyrelleRunTest : public PyrelleTest {
protected:
    // Starts a run that waits on its port until it is stopped.
    void startHeldRun(std::uint8_t type = 4) {
        sWorkerScript s;
        s.waitOnPort = true;
        // The script has to be queued before the click, because the click starts the worker that
        // plays it.
        workers.queue(s);
        form->PathED->setText(QString::fromStdString(firmware("held.ep4", type)));
        form->ProgramBtnClick(nullptr);
        ASSERT_TRUE(form->isRunning());
    }
};

TEST_F(PyrelleRunTest, ReportsDriveStatusGaugeTitleAndEstimate) {
    TMainForm& f = open();
    startHeldRun();
    report(f, wsResetting, 0);
    EXPECT_EQ(status(), "resetting...");
    EXPECT_FALSE(statusIsRed());
    EXPECT_EQ(applicationTitle(), "Pyrelle - resetting...");
    EXPECT_EQ(f.windowTitle(), applicationTitle());

    // Programming fills the first 100 of the gauge's 200 steps and verifying the second 100. 50
    // here is 50 / 200 = 25% in the title, and verifying at 50 further down is 150 / 200 = 75%.
    report(f, wsProgramming, 50);
    EXPECT_EQ(status(), "programming...");
    EXPECT_EQ(f.ProgressCG->progress(), 50);
    EXPECT_TRUE(f.ProgressCG->isVisible());
    EXPECT_EQ(applicationTitle(), "Pyrelle - [25%] - programming...");
    EXPECT_FALSE(f.EtaLL->isVisible());

    // Time is moved by hand through the fixture's clock, so the test reaches the estimate without
    // waiting.
    clock += 2 * kSecond;   // within the quiet 3 seconds
    report(f, wsProgramming, 60);
    EXPECT_FALSE(f.EtaLL->isVisible());

    clock += 88 * kSecond;   // 90 s after the clock started, at 100 of 200
    report(f, wsVerifying, 0);
    EXPECT_EQ(f.ProgressCG->progress(), 100);
    EXPECT_EQ(status(), "verifying...");
    EXPECT_EQ(applicationTitle(), "Pyrelle - [50%] - verifying...");
    EXPECT_TRUE(f.EtaLL->isVisible());
    // 100 steps took 90 s, so the 100 that are left take another 90 s. The reckoning is from step
    // 0, although the first programming report, which started the clock, already stood at 50.
    EXPECT_EQ(f.EtaLL->text(), "ETA: 1 min 30 sec");

    // The clock is not moved before this report: 90 s for 150 steps leaves 50 steps, and 90 * 50 /
    // 150 = 30 s.
    report(f, wsVerifying, 50);
    EXPECT_EQ(f.ProgressCG->progress(), 150);
    EXPECT_EQ(applicationTitle(), "Pyrelle - [75%] - verifying...");
    EXPECT_EQ(f.EtaLL->text(), "ETA: 30 sec");

    // Programming from 0 again restarts the clock and hides the estimate.
    report(f, wsProgramming, 0);
    EXPECT_FALSE(f.EtaLL->isVisible());
    // The window takes its time from the same clock, so the new start can be compared exactly,
    // without a tolerance.
    EXPECT_EQ(f.progress().etaStart, clock);

    // Clearing empties the status but keeps the title's prefix, with its separator and the space
    // after it.
    report(f, wsClear, 0);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(applicationTitle(), "Pyrelle - ");
    // Unknown codes only bring the status line back.
    report(f, wsIgnition, 0);
    // The ignition prompt before this has hidden the status line, so its return can be seen here.
    // The 90 sent along must not reach the gauge, which still reads 0 below.
    report(f, 12, 90);
    EXPECT_TRUE(f.StatusLL->isVisible());
    EXPECT_FALSE(f.MsgLL->isVisible());
    EXPECT_EQ(f.ProgressCG->progress(), 0);
    f.runningWorker()->requestStop();
    waitForEnd();
}

TEST_F(PyrelleRunTest, TheIgnitionPromptTakesTurnsWithTheStatusLine) {
    TMainForm& f = open();
    startHeldRun(3);
    report(f, wsIgnition, 0);
    EXPECT_TRUE(f.MsgLL->isVisible());
    // Negating the OR demands that both are hidden, just as the AND below demands that both are
    // back: Label1 comes and goes with the status line.
    EXPECT_FALSE(f.StatusLL->isVisible() || f.Label1->isVisible());
    EXPECT_EQ(f.MsgLL->text(), "TURN IGNITION OFF AND ON");
    report(f, wsErasing, 0);
    EXPECT_FALSE(f.MsgLL->isVisible());
    EXPECT_TRUE(f.StatusLL->isVisible() && f.Label1->isVisible());
    EXPECT_EQ(status(), "erasing...");
    // A run that ends while the prompt shows: the result is not hidden.
    report(f, wsIgnition, 0);
    f.runningWorker()->requestStop();
    waitForEnd();
    EXPECT_FALSE(f.MsgLL->isVisible());
    EXPECT_TRUE(f.StatusLL->isVisible());
}

TEST_F(PyrelleRunTest, ReportsAfterTheResultOnlySwitchVisibility) {
    TMainForm& f = open();
    sWorkerScript s;
    s.result = wrVerification;
    workers.queue(s);
    programAndWait(firmware("a.ep4"));
    EXPECT_EQ(status(), "VERIFICATION ERROR");
    const QString title = applicationTitle();
    // The line is hidden by hand so that its return shows the late reports were handled and not
    // simply dropped. They may bring the line back, but text, title, gauge and prompt stay as the
    // result left them.
    f.StatusLL->hide();
    report(f, wsProgramming, 80);
    report(f, wsIgnition, 0);
    EXPECT_EQ(status(), "VERIFICATION ERROR");
    EXPECT_EQ(applicationTitle(), title);
    EXPECT_TRUE(f.StatusLL->isVisible());
    EXPECT_FALSE(f.MsgLL->isVisible());
    EXPECT_FALSE(f.ProgressCG->isVisible());
}

TEST_F(PyrelleRunTest, ResultsAndTheirMessages) {
    TMainForm& f = open();
    // While this item is checked a successful run can close the window, and the rows below share
    // one window, so it has to stay open after the first row.
    f.ExitAfterProgrammingMN->setChecked(false);
    const struct {
        int result;
        unsigned char mode;
        const char* text;
        bool red;
        bool sound;
    } cases[] = {
        {wrOk, wmProgram, "operation completed successfully", false, true},
        {wrOk, wmRestart, "ACCESS DENIED", true, false},
        {wrRequestLimit, wmProgram, "PROGRAMMING ERROR", true, false},
        {wrInvalidFile, wmProgram, "INVALID FILE FORMAT", true, false},
        {wrPortError, wmProgram, "COM PORT ERROR", true, false},
        {wrCommunication, wmProgram, "COMMUNICATION ERROR", true, false},
        {wrUnsupportedBootloader, wmProgram, "UNSUPPORTED BOOTLOADER VERSION", true, false},
        {wrVerification, wmProgram, "VERIFICATION ERROR", true, false},
        {wrFirmwareMismatch, wmProgram, "FIRMWARE MISMATCH - please choose another file", true, false},
        {wrErrorStatus, wmProgram, "PROGRAMMING ERROR", true, false},
        {42, wmProgram, "PROGRAMMING ERROR", true, false},
        {-1, wmProgram, "PROGRAMMING ERROR", true, false},
    };
    const std::string path = firmware("a.ep4");
    for (const auto& c : cases) {
        // Emptied for each row, so that the count below covers this run alone: one sound after a
        // successful programming, none after anything else.
        sounds.clear();
        sWorkerScript s;
        // A progress report before the result brings the gauge up, which gives the check that it
        // is hidden afterwards something to prove.
        s.statuses = {{wsProgramming, 70}};
        s.result = c.result;
        s.mode = c.mode;
        workers.queue(s);
        // The Tarvo worker takes its mode from the window: a Pemra file.
        programAndWait(firmware("p.ep3", 3));
        EXPECT_EQ(status(), c.text) << c.result;
        EXPECT_EQ(statusIsRed(), c.red) << c.result;
        EXPECT_EQ(applicationTitle(), QStringLiteral("Pyrelle - ") + c.text) << c.result;
        EXPECT_EQ(sounds.size(), c.sound ? 1u : 0u) << c.result;
        EXPECT_TRUE(f.idle) << c.result;
        EXPECT_FALSE(f.ProgressCG->isVisible() || f.EtaLL->isVisible()) << c.result;
        EXPECT_TRUE(f.ProgramBtn->isEnabled() && f.ChooseFileBtn->isEnabled() && f.PathED->isEnabled() &&
                    f.PortCB->isEnabled())
            << c.result;
        // The cipher's key must be gone after each run, whichever way it ended.
        EXPECT_FALSE(f.Blowfish.KeySet()) << c.result;
        EXPECT_EQ(closedCount, 0) << c.result;
    }
    (void)path;
}

TEST_F(PyrelleRunTest, AnExceptionInAWorkerIsAProgrammingErrorNotASuccess) {
    TMainForm& f = open();
    sWorkerScript s;
    // A script left at its defaults ends in success, so the error expected below can come only
    // from the exception.
    s.throws = true;
    workers.queue(s);
    programAndWait(firmware("a.ep4"));
    EXPECT_EQ(status(), "PROGRAMMING ERROR");
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(f.idle);
}

// Modes 0 and 1 close after a success only if the exit item is checked. Mode 2 closes after a
// success even when it is unchecked, but stays open after a failure or a cancelled password. Mode
// 3 closes after all three outcomes.
TEST_F(PyrelleRunTest, ClosingByFlasherModeAfterARun) {
    enum Outcome { success, failure, password };
    const struct {
        int flasherMode;
        bool exitChecked;
        Outcome outcome;
        bool closes;
    } cases[] = {
        {0, false, success, false}, {0, true, success, true},   {1, false, success, false},
        {1, true, success, true},   {2, false, success, true},  {3, false, success, true},
        {0, true, failure, false},  {1, true, failure, false},  {2, true, failure, false},
        {3, false, failure, true},  {0, true, password, false}, {2, true, password, false},
        {3, false, password, true},
    };
    for (const auto& c : cases) {
        closedCount = 0;
        // Fresh workers drop the scripts and recorded runs of the row before, so no leftover
        // script can answer this row's run.
        workers = cScriptedWorkers();
        TMainForm& f = open({"-m" + std::to_string(c.flasherMode)});
        f.ExitAfterProgrammingMN->setChecked(c.exitChecked);
        sWorkerScript s;
        s.result = c.outcome == success ? wrOk : c.outcome == failure ? wrCommunication : wrPasswordRequired;
        workers.queue(s);
        boxAnswers.clear();
        // Mode 3 restarts the controller without asking, so the dialog is awaited only in the
        // modes below it.
        if (c.outcome == password && c.flasherMode < 3) whenShown(passwd.get(), [&] { passwd->CancelBtnClick(); });
        programAndWait(firmware("a.ep4"));
        // After a password question the restart run has to end too.
        pumpEventsUntil([&] { return !f.isRunning() && (closedCount > 0 || !c.closes); });
        EXPECT_EQ(closedCount > 0, c.closes) << c.flasherMode << "/" << c.outcome << "/" << c.exitChecked;
    }
}

TEST_F(PyrelleRunTest, AConfirmedPasswordRetriesAfter200msWithIt) {
    TMainForm& f = open();
    sWorkerScript locked;
    locked.result = wrPasswordRequired;
    // Three runs follow from this: the first is refused and answered with ABC, the second carries
    // ABC and is refused again, and the third gets the default script and succeeds.
    workers.queue(locked);
    workers.queue(locked);
    workers.setDefault(sWorkerScript{});
    whenShown(passwd.get(), [&] {
        passwd->PasswdED->setText("ABC");
        passwd->OkBtnClick();
    });
    programAndWait(firmware("a.ep4", 8));
    EXPECT_TRUE(f.RetryTM->isActive());
    EXPECT_EQ(f.RetryTM->interval(), 200);
    EXPECT_EQ(f.password, "ABC");
    // Between two tries the window counts as idle; only the timer knows that a retry is due.
    EXPECT_TRUE(f.idle);
    // The retry asks nothing and carries the password; an empty password
    // confirmed next is carried as well.
    whenShown(passwd.get(), [&] { passwd->OkBtnClick(); });
    // The second dialog opens while events are pumped in these waits, so its answer has to be in
    // place before them.
    ASSERT_TRUE(waitForRuns(2));
    ASSERT_TRUE(pumpEventsUntil([&] { return workers.runs().size() >= 3 && !f.isRunning(); }));
    EXPECT_EQ(boxes.size(), 1u);   // the first press only
    ASSERT_EQ(workers.runs().size(), 3u);
    EXPECT_EQ(workers.runs()[0].password, "");
    EXPECT_EQ(workers.runs()[1].password, "ABC");
    // Nothing was typed into the second dialog, and the earlier ABC is not used in place of the
    // empty answer.
    EXPECT_EQ(workers.runs()[2].password, "");
    EXPECT_EQ(workers.runs()[2].mode, wmProgram);
    EXPECT_EQ(workers.runs()[2].controllerType, 8);
    EXPECT_EQ(status(), "operation completed successfully");
}

TEST_F(PyrelleRunTest, ACancelledPasswordRestartsTheControllerFromItsBootloader) {
    TMainForm& f = open();
    // Set beforehand to show two things: cancelling leaves the window's password alone, and the
    // restart run still goes out with an empty one.
    f.password = "kept";
    f.N57600->trigger();
    sWorkerScript locked;
    locked.result = wrPasswordRequired;
    workers.queue(locked);
    whenShown(passwd.get(), [&] { passwd->CancelBtnClick(); });
    programAndWait(firmware("a.ep4", 4));
    // The restart run.
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(f.password, "kept");
    ASSERT_EQ(workers.runs().size(), 2u);
    const sWorkerRunRecord& restart = workers.runs()[1];
    EXPECT_EQ(restart.family, Family::tarvo);
    EXPECT_EQ(restart.mode, wmRestart);
    EXPECT_EQ(restart.password, "");
    // The restart does not depend on the chosen file: it has type 0 and no text, although the
    // refused run was for a file of type 4.
    EXPECT_EQ(restart.controllerType, 0);
    // The speed selected above is carried over to the restart, while baudRate stays at 9600.
    EXPECT_EQ(restart.speed, 57600);
    EXPECT_EQ(restart.baudRate, 9600);
    EXPECT_EQ(restart.constant, 100);
    EXPECT_FALSE(restart.abortOnError);
    EXPECT_TRUE(restart.text.empty());
    // Its success is shown as a denial again, without the sound.
    EXPECT_EQ(status(), "ACCESS DENIED");
    EXPECT_TRUE(statusIsRed());
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(f.RetryTM->isActive());
}

TEST_F(PyrelleRunTest, AProgramCommandDuringTheRetryPauseStopsTheRetry) {
    TMainForm& f = open();
    sWorkerScript locked;
    locked.result = wrPasswordRequired;
    workers.queue(locked);
    whenShown(passwd.get(), [&] { passwd->OkBtnClick(); });
    programAndWait(firmware("a.ep4"));
    ASSERT_TRUE(f.RetryTM->isActive());
    sWorkerScript held;
    // Holding the second run keeps it active through the whole retry pause, so a retry would have
    // to show up beside it.
    held.waitOnPort = true;
    workers.queue(held);
    f.ProgramBtn->click();
    ASSERT_TRUE(f.isRunning());
    EXPECT_FALSE(f.RetryTM->isActive());
    // 300 ms is longer than the timer's 200 ms, so a retry that was still pending would have had
    // time to start a third run.
    pumpEventsUntil([] { return false; }, 300);
    EXPECT_EQ(workers.runs().size(), 2u);
    f.runningWorker()->requestStop();
    waitForEnd();
}

TEST_F(PyrelleRunTest, ModeThreeWithAPasswordRequestRestartsWithoutAskingAndCloses) {
    TMainForm& f = open({"-m3"});
    sWorkerScript locked;
    locked.result = wrPasswordRequired;
    workers.queue(locked);
    programAndWait(firmware("a.ep4"));
    // The window closes only after the restart run, so the wait is for the close and both runs are
    // on record by then.
    ASSERT_TRUE(pumpEventsUntil([&] { return closedCount > 0; }));
    ASSERT_EQ(workers.runs().size(), 2u);
    EXPECT_EQ(workers.runs()[1].mode, wmRestart);
    EXPECT_EQ(status(), "ACCESS DENIED");
    EXPECT_FALSE(passwd->isVisible());
    EXPECT_FALSE(f.isRunning());
}

TEST_F(PyrelleRunTest, ARestartThatCannotOpenThePortIsReported) {
    TMainForm& f = open();
    sWorkerScript locked;
    locked.result = wrPasswordRequired;
    workers.queue(locked);
    whenShown(passwd.get(), [&] {
        // The port goes away while the question is open.
        f.PortCB->clear();
        passwd->CancelBtnClick();
    });
    programAndWait(firmware("a.ep4"));
    // The port's name follows the message after a space. With the list emptied the name is empty,
    // and the text ends in that space.
    EXPECT_EQ(status(), "CANNOT OPEN PORT ");
    // Only the refused run is on record: the restart gave up at the port, before a worker ran.
    EXPECT_EQ(workers.runs().size(), 1u);
    EXPECT_TRUE(f.idle);
}
