// Closing the main window: at once while waiting; during a run only after
// a question, and then only once the stopped worker has ended.

#include <QKeyEvent>
#include <QTest>

#include "flasher/Mt_worker_messages.h"
#include "pyrelle_fixture.h"

using namespace pyrelle;

class PyrelleClosingTest : public PyrelleTest {
protected:
    // A run that reads its firmware text and waits on its port until it is
    // stopped.
    void startBlockedRun() {
        sWorkerScript s;
        s.waitOnPort = true;
        s.readsText = true;
        s.result = wrCommunication;
        workers.queue(s);
        form->PathED->setText(QString::fromStdString(firmware("a.ep4")));
        form->ProgramBtnClick(nullptr);
        // The run begins within the call, or a failure before it says why.
        ASSERT_TRUE(form->isRunning()) << "status: " << status().toStdString() << ", boxes: " << boxes.size();
        // Then wait until the worker is in its run, on the port: what ends the
        // run is then a stop of a run in progress, however late its thread
        // got to run.
        cScriptedWorker* worker = workers.latest();
        ASSERT_NE(worker, nullptr);
        ASSERT_TRUE(pumpEventsUntil([&] { return worker->textReads() > 0; }, 20000));
        ASSERT_TRUE(form->isRunning());
    }
    bool portIsFree() {
        cComPort port;
        port.setName(peer.path());
        port.setBaudRate(9600);
        return port.open() == cComPort::rOk;
    }
};

TEST_F(PyrelleClosingTest, WhileWaitingEveryWayClosesAtOnce) {
    const struct {
        const char* name;
        std::function<void(TMainForm&)> close;
    } ways[] = {
        {"Escape", [](TMainForm& f) { press(f.PathED, Qt::Key_Escape); }},
        {"F10", [](TMainForm& f) { press(f.PathED, Qt::Key_F10); }},
        {"X button", [](TMainForm& f) { f.ExitBtn->click(); }},
        {"Exit menu", [](TMainForm& f) { f.ExitMN->trigger(); }},
        {"ExitBtnClick", [](TMainForm& f) { f.ExitBtnClick(); }},
        {"window frame", [](TMainForm& f) { f.close(); }},
    };
    for (const auto& w : ways) {
        closedCount = 0;
        TMainForm& f = open();
        w.close(f);
        EXPECT_EQ(closedCount, 1) << w.name;
        EXPECT_FALSE(f.isVisible()) << w.name;
        EXPECT_TRUE(boxes.empty()) << w.name;
    }
}

TEST_F(PyrelleClosingTest, DuringARunClosingAsksAndNoKeepsTheRun) {
    TMainForm& f = open();
    ASSERT_NO_FATAL_FAILURE(startBlockedRun());
    const struct {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"Escape", [&] { press(f.PathED, Qt::Key_Escape); }},
        {"F10", [&] { press(f.PathED, Qt::Key_F10); }},
        {"X button", [&] { f.Exit(); }},
        {"Exit menu", [&] { f.ExitMN->trigger(); }},
        {"window frame", [&] { f.close(); }},
    };
    for (const auto& w : ways) {
        boxes.clear();
        boxAnswers = {mrNo};
        w.close();
        ASSERT_EQ(boxes.size(), 1u) << w.name;
        EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning) << w.name;
        EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo) << w.name;
        EXPECT_EQ(boxes[0].text,
                  "Programming is still running.\nStopping it may leave the ECU without working firmware.\n"
                  "Do you want to stop and exit?")
            << w.name;
        EXPECT_TRUE(f.isVisible()) << w.name;
        EXPECT_TRUE(f.isRunning()) << w.name;
        EXPECT_EQ(closedCount, 0) << w.name;
    }
    f.runningWorker()->requestStop();
    waitForEnd();
}

TEST_F(PyrelleClosingTest, YesStopsTheWorkerWaitsForItThenCloses) {
    TMainForm& f = open();
    ASSERT_NO_FATAL_FAILURE(startBlockedRun());
    EXPECT_FALSE(portIsFree());
    boxAnswers = {mrYes};
    press(f.PathED, Qt::Key_Escape);
    EXPECT_TRUE(f.isClosing());
    // A second request asks nothing more.
    f.Exit();
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(pumpEventsUntil([&] { return closedCount > 0; }));
    EXPECT_FALSE(f.isRunning());
    EXPECT_FALSE(f.isVisible());
    // The worker had ended before its port went; no result is shown.
    EXPECT_TRUE(portIsFree());
    EXPECT_NE(status(), "COMMUNICATION ERROR");
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(workers.runs().size(), 1u);
}

TEST_F(PyrelleClosingTest, DestroyingTheWindowDuringARunJoinsTheWorkerFirst) {
    open();
    ASSERT_NO_FATAL_FAILURE(startBlockedRun());
    form.reset();
    EXPECT_TRUE(portIsFree());
}

TEST_F(PyrelleClosingTest, ASignalToEndStopsARunWithoutAQuestion) {
    TMainForm& f = open();
    ASSERT_NO_FATAL_FAILURE(startBlockedRun());
    f.closeNow();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(f.isRunning());
    EXPECT_TRUE(portIsFree());
}

TEST_F(PyrelleClosingTest, ARunThatEndsWhileTheQuestionIsOpenClosesWithoutAStop) {
    TMainForm& f = open();
    sWorkerScript s;
    s.waitOnPort = true;
    workers.queue(s);
    f.PathED->setText(QString::fromStdString(firmware("a.ep4")));
    f.ProgramBtnClick(nullptr);
    cWorker* w = f.runningWorker();
    setMessageBoxHook([&](const sMessageBoxRequest&) {
        // The run ends on its own meanwhile.
        w->requestStop();
        pumpEventsUntil([&] { return !f.isRunning(); });
        return int(mrYes);
    });
    f.Exit();
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(PyrelleClosingTest, ASignalToEndDuringThePasswordQuestionEndsItAndStartsNothing) {
    TMainForm& f = open();
    sWorkerScript locked;
    locked.result = wrPasswordRequired;
    workers.queue(locked);
    bool asked = false;
    whenShown(passwd.get(), [&] {
        asked = true;
        f.closeNow();
    });
    programAndWait(firmware("a.ep4"));
    pumpEventsUntil([&] { return !passwd->isVisible(); });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(passwd->isVisible());
    EXPECT_EQ(closedCount, 1);
    // Neither a retry nor a restart run.
    EXPECT_FALSE(f.RetryTM->isActive());
    EXPECT_FALSE(f.isRunning());
    EXPECT_EQ(workers.runs().size(), 1u);
}
