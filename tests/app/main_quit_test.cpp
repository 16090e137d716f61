// Every way to close the main window goes through the quit question, as Esc
// does: the window manager's close (its button, or Alt+F4 under one) reaches
// the window as a close the program did not make itself. (tests/x11 closes it
// through a real X server, with a window manager and without.)

#include <QTest>
#include <QWindow>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_shutdown_flush.h"
#include "calib/Calib_run_interruption.h"
#include "controller_emulator_traffic.h"
#include "device_daemon_on_port.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

class MainQuit : public MainWindowFixture {
protected:
    // A main window of its own for each case: an answered Yes ends it.
    TMainForm* freshShownWindow() {
        destroyMainWindow();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
};

}  // namespace

TEST_F(MainQuit, EveryWayToCloseTheMainWindowAsksTheQuitQuestionOnce) {
    createWorkspaceWindows();
    const struct {
        const char* name;
        std::function<void(TMainForm&)> close;
    } ways[] = {
        {"Esc", [](TMainForm& w) {
             w.MechanicED->setFocus();
             QTest::keyClick(w.MechanicED, Qt::Key_Escape);
         }},
        {"the window manager's close", [](TMainForm& w) { w.windowHandle()->close(); }},
        {"a workspace's quit button", [](TMainForm&) { DisplayForm->ExitBtnClick(); }},
    };
    enum class eAnswer { no, yes, signalMeanwhile };
    const struct {
        const char* name;
        eAnswer answer;
        bool closes;
    } answers[] = {
        {"No", eAnswer::no, false},
        {"Yes", eAnswer::yes, true},
        // A signal to end comes while the question waits for its answer: the
        // program ends all the same, whatever the box gives back.
        {"a signal to end meanwhile", eAnswer::signalMeanwhile, true},
    };
    std::vector<sMessageBoxRequest> asked;
    eAnswer answer = eAnswer::no;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        asked.push_back(request);
        // What the program's signal handling does.
        if (answer == eAnswer::signalMeanwhile) MainForm->closeWithoutAsking();
        return int(answer == eAnswer::yes ? mrYes : mrNo);
    });
    for (const auto& way : ways) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(way.name) + ", answered " + a.name);
            TMainForm* w = freshShownWindow();
            asked.clear();
            answer = a.answer;
            way.close(*w);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text, QStringLiteral("Do you really want to\nquit program?"));
            EXPECT_EQ(asked[0].icon, TMsgIcon::Warning);
            EXPECT_EQ(asked[0].buttons, TMsgButtons::YesNo);
            EXPECT_EQ(w->isVisible(), !a.closes);
        }
    }
}

namespace {

// Where typed text stands when the program is asked to quit.
struct sTypedQuit {
    const char* name;
    // A controller is connected and answering (read into the tree, its
    // windows not told yet); the displacement was typed while the tree held
    // another one, the make after it was read.
    bool connected;
    QString named;
};

class TypedTextAtQuit : public MainQuit, public ::testing::WithParamInterface<sTypedQuit> {};

}  // namespace

// Text typed into fields of any window and not committed cannot be written
// while no controller is connected, nor, with one connected, when it was
// typed for another controller: a quit that moves no focus (Esc, the window
// manager's close) names it in the question, so it is not dropped without a
// word. Text typed for the connected controller is written by the close and
// not named. Nothing typed, nothing named.
TEST_P(TypedTextAtQuit, TextThatCannotBeWrittenIsNamedInTheQuitQuestion) {
    createWorkspaceWindows();
    std::vector<QString> asked;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        asked.push_back(request.text);
        return int(mrNo);
    });
    TMainForm* w = freshShownWindow();
    if (GetParam().connected) {
        // The tree holds controller 111, as read before.
        gDevice->lock();
        *gDevice->controller.serialNo.value() = 111;
        *gDevice->controller.softwareVer.value() = 1220000;
        gDevice->unlock();
    }
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
    if (GetParam().connected) {
        // Controller 222 is read; no window hears of it (the daemon reports
        // to none), so the text typed for 111 is still in its field.
        cControllerEmulator* emu =
            startEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) { *t.controller.serialNo.value() = 222; });
        gDevDaemon = newDeviceDaemonOnPort(*gDevice, emu->portName(), true, 1000);
        ASSERT_NE(gDevDaemon, nullptr);
        gDevDaemon->setWriteLedger(gWriteLedger);
        ASSERT_EQ(gDevDaemon->resume(), 0);
        ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon->isReady() && controllerAnswers(); }, 20000));
        ASSERT_EQ(controllerIdentityOf(*gDevice), (sControllerIdentity{222, 1220000}));
    }
    w->MakeED->setFocus();
    QTest::keyClicks(w->MakeED, QStringLiteral("Octavia"));
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    w->windowHandle()->close();
    const QString named = GetParam().named + QStringLiteral("\n\nDo you really want to\nquit program?");
    EXPECT_EQ(asked, (std::vector<QString>{named, named}));

    // Committed (Enter), it was said on its window's line already.
    QTest::keyClick(w->MakeED, Qt::Key_Return);
    QTest::keyClick(ConfigForm->DisplacementED, Qt::Key_Return);
    asked.clear();
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("Do you really want to\nquit program?")}));
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, TypedTextAtQuit,
    ::testing::Values(
        sTypedQuit{"NoneConnected", false,
                   QStringLiteral("Typed and not written, as no controller is connected: \"Displacement [cm3]\" 1850, "
                                  "\"Make\" Octavia.")},
        sTypedQuit{"AnotherConnected", true,
                   QStringLiteral("Typed for another controller and not written: \"Displacement [cm3]\" 1850.")}),
    [](const ::testing::TestParamInfo<sTypedQuit>& info) { return std::string(info.param.name); });

namespace {

// Text typed into the displacement and not committed when the program is
// asked to quit; the controller's own displacement is 1600.
struct sQuitWhileTyped {
    const char* name;
    // Locked, the controller answers but is not read: the daemon waits for
    // its password, as it waits for a read to end.
    bool beingRead;
    // What happens while the question is open.
    std::function<void(cControllerEmulator&)> meanwhile;
    // Left by the click that asks (on "X"): its commit is queued.
    bool fieldLeft;
    // Whether the question names the text as not written.
    bool named;
    // The box after Yes; empty: none.
    QString afterYes;
    long long displacementAfter;
};

class TypedTextAtQuitEnds : public MainQuit, public ::testing::WithParamInterface<sQuitWhileTyped> {};

constexpr const char* quitPassword = "Secret12";
constexpr const char* quitDisplacement = "config.engine.displacement";

// Once the controller is read, the daemon writes what the windows change, as
// the main window has it do once it hears of the read.
bool readAndWriting() {
    if (!pumpEventsUntil([] { return gDevDaemon->isReady(); }, 20000)) return false;
    gDevDaemon->setReadThreshold(1);
    gDevDaemon->setWriteThreshold(1);
    return gDevDaemon->getWriteThreshold() == 1;
}

// The controller's read ends while the question is open, and then the
// question's own event loop runs: the window thread waits for the read
// without handling anything queued, so nothing queued can run before it.
void readWhileAsked(cControllerEmulator&) {
    ASSERT_EQ(gDevDaemon->submitPassword(quitPassword), 0);
    for (int waited = 0; waited < 20000 && !gDevDaemon->isReady(); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(readAndWriting());
    QCoreApplication::processEvents();
}

}  // namespace

// The quit question and the close agree: text the question named as not
// written is not written, even when the controller's read ends before Yes;
// text it did not name reaches the controller, or, when the line went while
// the question was open, a box names it as not written.
TEST_P(TypedTextAtQuitEnds, AfterYesTheControllerHoldsTheTextOrTheUserWasTold) {
    const sQuitWhileTyped& c = GetParam();
    createWorkspaceWindows();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(quitDisplacement, 1600);
    if (c.beingRead) emu->lock(quitPassword);
    gDevDaemon = newDeviceDaemonOnPort(*gDevice, emu->portName(), true, 1000);
    ASSERT_NE(gDevDaemon, nullptr);
    gDevDaemon->setWriteLedger(gWriteLedger);
    ASSERT_EQ(gDevDaemon->resume(), 0);
    if (c.beingRead) {
        ASSERT_TRUE(pumpEventsUntil([] { return controllerAnswers(); }, 20000));
        ASSERT_FALSE(gDevDaemon->isReady());
    } else {
        ASSERT_TRUE(readAndWriting());
    }

    std::vector<QString> boxes;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (boxes.size() == 1 && c.meanwhile) c.meanwhile(*emu);
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    TMainForm* w = freshShownWindow();
    ConfigForm->DisplacementED->clear();
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
    emu->clearRequests();
    if (c.fieldLeft) {
        // The click on the workspace's "X" takes the focus from the field.
        QFocusEvent left(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(ConfigForm->DisplacementED, &left);
        ConfigForm->ExitBtnClick();
    } else {
        QTest::keyClick(w->MakeED, Qt::Key_Escape);
    }
    EXPECT_FALSE(w->isVisible());
    flushPendingWrites();

    const QString question = QStringLiteral("Do you really want to\nquit program?");
    std::vector<QString> expected{
        c.named ? QStringLiteral("Typed and not written, as the controller's settings are still being read: "
                                 "\"Displacement [cm3]\" 1850.\n\n") +
                      question
                : question};
    if (!c.afterYes.isEmpty()) expected.push_back(c.afterYes);
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(emu->get(quitDisplacement), c.displacementAfter) << trafficDump(*emu);
    if (c.displacementAfter == 1600) {
        EXPECT_TRUE(writesTo(*emu, quitDisplacement).empty()) << trafficDump(*emu);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TypedTextAtQuitEnds,
    ::testing::Values(
        sQuitWhileTyped{"Read", false, {}, false, false, {}, 1850},
        sQuitWhileTyped{"ReadFieldLeft", false, {}, true, false, {}, 1850},
        sQuitWhileTyped{"BeingReadTillYes", true, {}, false, true, {}, 1600},
        sQuitWhileTyped{"BeingReadAndReadBeforeYes", true, readWhileAsked, false, true, {}, 1600},
        // The question's own event loop does not commit the left field once
        // the read has ended.
        sQuitWhileTyped{"FieldLeftBeingReadAndReadBeforeYes", true, readWhileAsked, true, true, {}, 1600},
        sQuitWhileTyped{"ReadAndLineLostBeforeYes", false,
                        [](cControllerEmulator& emu) {
                            emu.closeLine();
                            ASSERT_TRUE(pumpEventsUntil(
                                [] { return !gDevDaemon->isReady() && !controllerAnswers(); }, 20000));
                        },
                        false, false,
                        QStringLiteral("Typed and not written, as no controller is connected: "
                                       "\"Displacement [cm3]\" 1850."),
                        1600}),
    [](const ::testing::TestParamInfo<sQuitWhileTyped>& info) { return std::string(info.param.name); });

// A No leaves the field as the click left it: its commit, held back while
// the question was open, goes ahead, and the controller gets the text.
TEST_F(MainQuit, AFieldLeftByTheClickThatAskedIsCommittedAfterNo) {
    createWorkspaceWindows();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(quitDisplacement, 1600);
    gDevDaemon = newDeviceDaemonOnPort(*gDevice, emu->portName(), true, 1000);
    ASSERT_NE(gDevDaemon, nullptr);
    gDevDaemon->setWriteLedger(gWriteLedger);
    ASSERT_EQ(gDevDaemon->resume(), 0);
    ASSERT_TRUE(readAndWriting());
    std::vector<QString> asked;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        asked.push_back(request.text);
        // The question's own event loop runs meanwhile.
        QCoreApplication::processEvents();
        return int(mrNo);
    });
    TMainForm* w = freshShownWindow();
    ConfigForm->DisplacementED->clear();
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
    QFocusEvent left(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(ConfigForm->DisplacementED, &left);
    ConfigForm->ExitBtnClick();
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("Do you really want to\nquit program?")}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(pumpEventsUntil([&] { return emu->get(quitDisplacement) == 1850; }, 10000)) << trafficDump(*emu);
}
