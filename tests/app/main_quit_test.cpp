// Every way to close the main window goes through the quit question, as Esc
// does: the window manager's close (its button, or Alt+F4 under one) reaches
// the window as a close the program did not make itself. (tests/x11 closes it
// through a real X server, with a window manager and without.)

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <deque>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_quit.h"
#include "app/common/Gui_typed_fields.h"
#include "app/core/App_shutdown_flush.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "controller_emulator_traffic.h"
#include "device_daemon_on_port.h"
#include "drive_calib_stub.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "main_window_fixture.h"
#include "modal_answer_guard.h"

using namespace main_window_test;

namespace {

class MainQuit : public MainWindowFixture {
public:
    // A main window of its own for each case: an answered Yes ends it.
    TMainForm* freshShownWindow() {
        destroyMainWindow();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }

    // Which windows hear of a test's device daemon.
    enum class eWindowsHear {
        every,   // every window but the main window, as every window hears of the program's own
        none,    // none yet: a report still on its way to them
    };

    // A device daemon on the emulated controller's line, made as the program
    // makes one, and running. The main window's own part (the thresholds once
    // the controller is read, a new connection when the line is lost) the
    // tests play themselves: its connection looks for ports of its own.
    static void startDaemonOn(cControllerEmulator& emu, int replyWaitMs = 1000,
                              eWindowsHear hear = eWindowsHear::every) {
        gDevDaemon = newDeviceDaemonOnPort(*gDevice, emu.portName(), true, replyWaitMs);
        ASSERT_NE(gDevDaemon, nullptr);
        gDevDaemon->setWriteLedger(gWriteLedger);
        if (hear == eWindowsHear::every) {
            for (TForm* window : deviceDaemonWindows()) {
                if (window && window != MainForm) gDevDaemon->addSlot(new cSimpleSignalSlot(window->Handle()));
            }
            gDevDaemon->setMessageId(devDaemonMessageId);
        }
        ASSERT_EQ(gDevDaemon->resume(), 0);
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

void PrintTo(const sTypedQuit& c, std::ostream* out) { *out << c.name; }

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
        ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu, 1000, eWindowsHear::none));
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

// How the quit is asked for, with text typed into the configuration
// window's displacement.
enum class eQuitBy {
    escape,       // Esc in the main window: the field keeps its focus
    fieldLeftByX, // the click on the workspace's "X" took the focus, its commit queued
    clickOnX,     // a real click on "X": the press moves the focus and the
                  // event loop commits the field before the release clicks
};

// The line when the program is asked to quit.
enum class eLineAtQuit {
    read,        // the controller is read and written to
    beingRead,   // locked: the controller answers but is not read, the daemon waits for its password
    none,        // no controller connected
    readForAnother,   // read while the tree held another controller, its windows not told yet
};

// Text typed into the displacement and not committed when the program is
// asked to quit; the controller's own displacement is 1600.
struct sQuitWhileTyped {
    const char* name;
    eLineAtQuit line = eLineAtQuit::read;
    eQuitBy by = eQuitBy::escape;
    // Done to the far end before the quit (a line that drops the write).
    std::function<void(cControllerEmulator&)> before;
    // What happens while the question is open.
    std::function<void(cControllerEmulator&)> meanwhile;
    // What the question names before its own words; empty: nothing.
    QString named;
    // The box at the program's end, or its beginning when it may end in
    // more than one truthful way; empty: none.
    QString atTheEnd;
    bool atTheEndWhole = true;
    long long displacementAfter = 1600;
    // How long the daemon waits for each reply.
    int replyWaitMs = 1000;
};

void PrintTo(const sQuitWhileTyped& c, std::ostream* out) { *out << c.name; }

class TypedTextAtQuitEnds : public MainQuit, public ::testing::WithParamInterface<sQuitWhileTyped> {};

constexpr const char* quitPassword = "Secret12";
constexpr const char* quitDisplacement = "config.engine.displacement";
const QString notTakenHeading = QStringLiteral("Not every change was taken by the controller:\n\n");
const QString namedBeingRead =
    QStringLiteral("Typed and not written, as the controller's settings are still being read: \"Displacement [cm3]\" "
                   "1850.");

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

void lineLostWhileAsked(cControllerEmulator& emu) {
    emu.closeLine();
    ASSERT_TRUE(pumpEventsUntil([] { return !gDevDaemon->isReady() && !controllerAnswers(); }, 20000));
}

// A controller is connected and read while the question is open, and the
// windows hear of it: text typed before any was read is dropped.
void connectedWhileAsked(cControllerEmulator& emu) {
    ASSERT_NO_FATAL_FAILURE(MainQuit::startDaemonOn(emu));
    ASSERT_TRUE(readAndWriting());
    ASSERT_TRUE(pumpEventsUntil([] { return cTypedFields::typedInEveryWindow().empty(); }, 20000));
}

// The controller refuses the displacement 1850, and takes any other value.
void refuses1850(cControllerEmulator& emu) {
    emu.addHook({.acceptWrite = [](cControllerModel&, const sNodeAccess& a) {
        const std::span<const std::uint8_t> bytes = a.bytesOf(quitDisplacement);
        return !(bytes.size() == 2 && bytes[0] == 0x07 && bytes[1] == 0x3A);
    }});
}

// The configuration window shown, the user's text typed into its
// displacement in place of what it showed, not committed.
void typeDisplacementShown(const QString& text) {
    ConfigForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ConfigForm));
    ConfigForm->DisplacementED->setFocus();
    ConfigForm->DisplacementED->clear();
    QTest::keyClicks(ConfigForm->DisplacementED, text);
}

// The program's end as endProgram runs it: the last writes, the device
// daemon's stop, and what the controller did not take.
void endTheProgram() {
    endWrites(&MainForm->quitRecord, [] { stopAndDeleteDeviceDaemon(); });
}

}  // namespace

// The quit question names what it can foresee, and what it names as not
// written is not written, even when the controller's read ends before Yes,
// and is not named again. The rest is judged after the fact: once the device
// daemon has stopped, the controller holds the text, or one box names it with
// what became of it.
TEST_P(TypedTextAtQuitEnds, AfterYesTheControllerHoldsTheTextOrTheEndSaysSo) {
    const sQuitWhileTyped& c = GetParam();
    createWorkspaceWindows();
    TMainForm* w = freshShownWindow();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(quitDisplacement, 1600);
    switch (c.line) {
    case eLineAtQuit::read:
        ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu, c.replyWaitMs));
        ASSERT_TRUE(readAndWriting());
        break;
    case eLineAtQuit::beingRead:
        emu->lock(quitPassword);
        ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu, c.replyWaitMs));
        ASSERT_TRUE(pumpEventsUntil([] { return controllerAnswers(); }, 20000));
        ASSERT_FALSE(gDevDaemon->isReady());
        break;
    case eLineAtQuit::none:
        // It comes with a serial number of its own, not the offline tree's.
        emu->set("controller.serialNo", 222);
        break;
    case eLineAtQuit::readForAnother:
        // The tree holds controller 111 as the text is typed.
        gDevice->lock();
        *gDevice->controller.serialNo.value() = 111;
        *gDevice->controller.softwareVer.value() = 1220000;
        gDevice->unlock();
        emu->set("controller.serialNo", 222);
        break;
    }

    std::vector<QString> boxes;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (boxes.size() == 1 && c.meanwhile) c.meanwhile(*emu);
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    ASSERT_NO_FATAL_FAILURE(typeDisplacementShown(QStringLiteral("1850")));
    if (c.line == eLineAtQuit::readForAnother) {
        // Controller 222 is read; its report has not reached the windows.
        ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu, c.replyWaitMs, eWindowsHear::none));
        ASSERT_TRUE(readAndWriting());
        ASSERT_EQ(controllerIdentityOf(*gDevice), (sControllerIdentity{222, 1220000}));
    }
    emu->clearRequests();
    if (c.before) c.before(*emu);
    switch (c.by) {
    case eQuitBy::escape:
        QTest::keyClick(w->MakeED, Qt::Key_Escape);
        break;
    case eQuitBy::fieldLeftByX: {
        QFocusEvent left(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(ConfigForm->DisplacementED, &left);
        ConfigForm->ExitBtnClick();
        break;
    }
    case eQuitBy::clickOnX:
        QTest::mousePress(ConfigForm->ExitBtn, Qt::LeftButton);
        ASSERT_EQ(ConfigForm->focusWidget(), ConfigForm->ExitBtn);
        // Between the press and the release the window thread handles what
        // the press queued: the field's commit.
        QCoreApplication::processEvents();
        ASSERT_TRUE(cTypedFields::typedInEveryWindow().empty());
        QTest::mouseRelease(ConfigForm->ExitBtn, Qt::LeftButton);
        break;
    }
    EXPECT_FALSE(w->isVisible());
    endTheProgram();

    const QString question = QStringLiteral("Do you really want to\nquit program?");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], c.named.isEmpty() ? question : c.named + QStringLiteral("\n\n") + question);
    if (c.atTheEnd.isEmpty()) {
        EXPECT_EQ(boxes.size(), 1u) << boxes.back().toStdString();
    } else {
        ASSERT_EQ(boxes.size(), 2u);
        const QString expected = notTakenHeading + c.atTheEnd;
        if (c.atTheEndWhole) {
            EXPECT_EQ(boxes[1], expected);
        } else {
            EXPECT_TRUE(boxes[1].startsWith(expected)) << boxes[1].toStdString();
            EXPECT_EQ(boxes[1].count(QLatin1Char('\n')), 2) << boxes[1].toStdString();
        }
    }
    EXPECT_EQ(emu->get(quitDisplacement), c.displacementAfter) << trafficDump(*emu);
    if (c.displacementAfter == 1600 && !c.named.isEmpty()) {
        EXPECT_TRUE(writesTo(*emu, quitDisplacement).empty()) << trafficDump(*emu);
    }
}

// Each case names only what differs from the usual case; GCC 12 warns of
// every member a designated initializer leaves to its default.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
INSTANTIATE_TEST_SUITE_P(
    Moments, TypedTextAtQuitEnds,
    ::testing::Values(
        sQuitWhileTyped{.name = "Read", .displacementAfter = 1850},
        sQuitWhileTyped{.name = "ReadFieldLeft", .by = eQuitBy::fieldLeftByX, .displacementAfter = 1850},
        sQuitWhileTyped{.name = "ReadClickOnX", .by = eQuitBy::clickOnX, .displacementAfter = 1850},
        sQuitWhileTyped{.name = "BeingReadTillYes", .line = eLineAtQuit::beingRead, .named = namedBeingRead},
        sQuitWhileTyped{.name = "BeingReadAndReadBeforeYes",
                        .line = eLineAtQuit::beingRead,
                        .meanwhile = readWhileAsked,
                        .named = namedBeingRead},
        // The question's own event loop does not commit the left field once
        // the read has ended.
        sQuitWhileTyped{.name = "FieldLeftBeingReadAndReadBeforeYes",
                        .line = eLineAtQuit::beingRead,
                        .by = eQuitBy::fieldLeftByX,
                        .meanwhile = readWhileAsked,
                        .named = namedBeingRead},
        // The press committed the field before the question: the question
        // cannot name it, the end does.
        sQuitWhileTyped{.name = "ClickOnXBeingRead",
                        .line = eLineAtQuit::beingRead,
                        .by = eQuitBy::clickOnX,
                        .atTheEnd = QStringLiteral("\"Displacement [cm3]\" 1850 was not written: the program ended "
                                                   "before it was written.")},
        sQuitWhileTyped{.name = "ReadAndLineLostBeforeYes",
                        .meanwhile = lineLostWhileAsked,
                        .atTheEnd = QStringLiteral("\"Displacement [cm3]\" 1850 was not written: no controller is "
                                                   "connected.")},
        // Named as typed with no controller connected, then dropped when
        // one is read while the question is open: said once.
        sQuitWhileTyped{.name = "NoneConnectedAndReadBeforeYes",
                        .line = eLineAtQuit::none,
                        .meanwhile = connectedWhileAsked,
                        .named = QStringLiteral("Typed and not written, as no controller is connected: "
                                                "\"Displacement [cm3]\" 1850.")},
        // Named as typed for another controller: Yes forgets it, so the
        // close neither writes nor drops it again.
        sQuitWhileTyped{.name = "TypedForAnotherControllerRead",
                        .line = eLineAtQuit::readForAnother,
                        .named = QStringLiteral("Typed for another controller and not written: \"Displacement "
                                                "[cm3]\" 1850.")},
        // The controller took the write, but its answer is withheld past the
        // end's flush: the end cannot know. The daemon waits for the answer
        // until the end stops it, however late the machine gets there.
        sQuitWhileTyped{.name = "FlushOutOfTime",
                        .before = [](cControllerEmulator& emu) { emu.injectSilence(1, true, quitDisplacement); },
                        .atTheEnd = QStringLiteral("It is not known whether \"Displacement [cm3]\" 1850 was written: "
                                                   "the program ended before the controller answered."),
                        .displacementAfter = 1850,
                        .replyWaitMs = 60000},
        // The controller refuses the end's write: the user hears it keeps
        // its own value.
        sQuitWhileTyped{.name = "RefusedAtTheEnd",
                        .before = refuses1850,
                        .atTheEnd = QStringLiteral("The controller refused \"Displacement [cm3]\" 1850: it keeps its "
                                                   "own value.")},
        // The line drops as the write goes out, at the program's own reply
        // time: the end's flush or the stop sees the answer missing.
        sQuitWhileTyped{.name = "LineCutAfterYes",
                        .before = [](cControllerEmulator& emu) { emu.injectDrop(100000, true); },
                        .atTheEnd = QStringLiteral("It is not known whether \"Displacement [cm3]\" 1850 was written: "
                                                   "the "),
                        .atTheEndWhole = false,
                        .replyWaitMs = programReplyWaitMs}),
    [](const ::testing::TestParamInfo<sQuitWhileTyped>& info) { return std::string(info.param.name); });
#pragma GCC diagnostic pop

// The calibration workspace commits an edit on every leave, typed into or
// not. A field of it the question named, left by the click that asked, is
// not committed after Yes either, even once the read has ended.
TEST_F(MainQuit, ANamedFieldOfAWindowThatCommitsOnEveryLeaveStaysUnwritten) {
    constexpr const char* heatingUp = "calib.advanced.phaseOneCycles";
    createWorkspaceWindows();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(heatingUp, 3000);
    emu->lock(quitPassword);
    ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu));
    ASSERT_TRUE(pumpEventsUntil([] { return controllerAnswers(); }, 20000));

    std::vector<QString> boxes;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (boxes.size() == 1) readWhileAsked(*emu);
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    TMainForm* w = freshShownWindow();
    CalibForm->Phase1ED->clear();
    QTest::keyClicks(CalibForm->Phase1ED, QStringLiteral("2000"));
    QFocusEvent left(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(CalibForm->Phase1ED, &left);
    CalibForm->ExitBtnClick();
    EXPECT_FALSE(w->isVisible());
    endTheProgram();

    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(
                         "Typed and not written, as the controller's settings are still being read: \"Heating up "
                         "time\" 2000.\n\nDo you really want to\nquit program?")}));
    EXPECT_EQ(emu->get(heatingUp), 3000);
    EXPECT_TRUE(writesTo(*emu, heatingUp).empty()) << trafficDump(*emu);
}

// The same setting written twice: the controller refused the first value
// and took the second, which the close committed. It holds the user's last
// word, so the end says nothing of the first, which the window took only at
// that commit, after the question.
TEST_F(MainQuit, ARefusalThatALaterWriteRetiredIsNotNamedAtTheEnd) {
    createWorkspaceWindows();
    TMainForm* w = freshShownWindow();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(quitDisplacement, 1600);
    refuses1850(*emu);
    ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu));
    ASSERT_TRUE(readAndWriting());
    std::vector<QString> boxes;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    ASSERT_NO_FATAL_FAILURE(typeDisplacementShown(QStringLiteral("1850")));
    QTest::keyClick(ConfigForm->DisplacementED, Qt::Key_Return);
    for (int waited = 0; waited < 20000 && writesTo(*emu, quitDisplacement).empty(); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(writesTo(*emu, quitDisplacement).size(), 1u) << trafficDump(*emu);
    ConfigForm->DisplacementED->clear();
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1900"));
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    endTheProgram();

    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("Do you really want to\nquit program?")}));
    EXPECT_EQ(emu->get(quitDisplacement), 1900) << trafficDump(*emu);
}

namespace {

// Two controllers on the line one after the other, each with a serial
// number of its own.
void servesController(cControllerEmulator& emu, unsigned serialNo) {
    emu.set("controller.serialNo", serialNo);
    emu.set(quitDisplacement, 1600);
}

}  // namespace

// Text typed for one controller and not named by the question, since that
// controller was read: another controller is read while the question is
// open, which drops the text. Its window's line says so, and the close takes
// the window away: the end names it.
TEST_F(MainQuit, TextDroppedForAnotherControllerWhileAskedIsNamedAtTheEnd) {
    createWorkspaceWindows();
    cControllerEmulator* first = startEmulator(eMaVersion::V1, 1220000);
    cControllerEmulator* second = startEmulator(eMaVersion::V1, 1220000);
    servesController(*first, 111);
    servesController(*second, 222);
    const auto connectTo = [](cControllerEmulator& emu) {
        // The configuration window hears of the reads, as the program's does.
        ASSERT_NO_FATAL_FAILURE(startDaemonOn(emu));
        ASSERT_TRUE(readAndWriting());
    };
    connectTo(*first);

    std::vector<QString> boxes;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (boxes.size() == 1) {
            stopAndDeleteDeviceDaemon();
            connectTo(*second);
            EXPECT_TRUE(pumpEventsUntil([] { return cTypedFields::typedInEveryWindow().empty(); }, 20000));
        }
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    TMainForm* w = freshShownWindow();
    ConfigForm->DisplacementED->clear();
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    endTheProgram();

    EXPECT_EQ(boxes, (std::vector<QString>{
                         QStringLiteral("Do you really want to\nquit program?"),
                         notTakenHeading + QStringLiteral("\"Displacement [cm3]\" 1850 was not written: it was typed "
                                                          "for another controller."),
                     }));
    EXPECT_TRUE(writesTo(*first, quitDisplacement).empty()) << trafficDump(*first);
    EXPECT_TRUE(writesTo(*second, quitDisplacement).empty()) << trafficDump(*second);
}

// What the windows said before the question stays theirs: No forgets what
// the record kept meanwhile, and the end after a later Yes names only what
// became of edits from that question on.
TEST_F(MainQuit, AfterNoTheEndNamesNothingOfWhatCameBefore) {
    createWorkspaceWindows();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(quitDisplacement, 1600);
    ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu));
    ASSERT_TRUE(readAndWriting());

    std::vector<QString> boxes;
    std::deque<int> answers{mrNo, mrYes};
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (request.buttons != TMsgButtons::YesNo) return int(mrOk);
        const int answer = answers.front();
        answers.pop_front();
        if (answer == mrNo) {
            // While the first question is open the controller refuses the
            // displacement: its window takes the refusal and says it.
            emu->addHook({.acceptWrite = [](cControllerModel&, const sNodeAccess& a) {
                return !a.touches(quitDisplacement);
            }});
            ConfigForm->DisplacementED->clear();
            QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
            QTest::keyClick(ConfigForm->DisplacementED, Qt::Key_Return);
            EXPECT_TRUE(pumpEventsUntil([] { return !ConfigForm->WriteOutcomeLL->text().isEmpty(); }, 20000));
        }
        return answer;
    });
    TMainForm* w = freshShownWindow();
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    ASSERT_TRUE(w->isVisible());
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    endTheProgram();

    const QString question = QStringLiteral("Do you really want to\nquit program?");
    EXPECT_EQ(boxes, (std::vector<QString>{question, question}));
    EXPECT_EQ(emu->get(quitDisplacement), 1600);
}

// A No leaves the field as the click left it: its commit, held back while
// the question was open, goes ahead, and the controller gets the text.
TEST_F(MainQuit, AFieldLeftByTheClickThatAskedIsCommittedAfterNo) {
    createWorkspaceWindows();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set(quitDisplacement, 1600);
    ASSERT_NO_FATAL_FAILURE(startDaemonOn(*emu));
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

namespace {

// What the quit question names besides its own words.
enum class eQuitNames { nothing, typedText, driveRun };

// The drive window's runs are stubs; they outlive the windows, which the
// fixture deletes after the test.
class QuitQuestionDefault : public MainQuit {
protected:
    sDriveCalibStubFactory driveStubs;
};

}  // namespace

// Enter on the real question: Yes to the plain one, No to one that names
// what Yes would lose (typed text, a running calibration), so that a key
// pressed out of habit neither drops the text nor stops the run.
TEST_F(QuitQuestionDefault, EnterAnswersNoToAQuestionThatNamesWhatYesLoses) {
    const struct {
        const char* name;
        eQuitNames names;
        QString begins;
        QMessageBox::StandardButton defaultButton;
    } cases[] = {
        {"the plain question", eQuitNames::nothing, QStringLiteral("Do you really want to\nquit program?"),
         QMessageBox::Yes},
        {"typed text named", eQuitNames::typedText, QStringLiteral("Typed and not written"), QMessageBox::No},
        {"a drive calibration running", eQuitNames::driveRun, QStringLiteral("A drive calibration is running"),
         QMessageBox::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyWorkspaceWindows();
        createWorkspaceWindows();
        AutoDriveForm->setCalibFactory(driveStubs.make());
        TMainForm* w = freshShownWindow();
        if (c.names == eQuitNames::typedText) {
            QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
        } else if (c.names == eQuitNames::driveRun) {
            AutoDriveForm->Open(4);
            AutoDriveForm->TBmaxCalibStartBtnClick();
            ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        }
        QString asked;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        whenModal([&] {
            const cModalAnswerGuard answer;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box runs";
            asked = box->text();
            for (QAbstractButton* b : box->buttons()) {
                auto* push = qobject_cast<QPushButton*>(b);
                if (push && push->isDefault()) defaultButton = box->standardButton(b);
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        const MessageBoxHook fixtureHook = setMessageBoxHook({});
        w->windowHandle()->close();
        setMessageBoxHook(fixtureHook);
        EXPECT_TRUE(asked.startsWith(c.begins)) << asked.toStdString();
        EXPECT_EQ(defaultButton, c.defaultButton);
        const bool answeredNo = c.defaultButton == QMessageBox::No;
        EXPECT_EQ(w->isVisible(), answeredNo);
        if (c.names == eQuitNames::typedText) {
            EXPECT_EQ(ConfigForm->DisplacementED->text(), QStringLiteral("1850"));
        } else if (c.names == eQuitNames::driveRun) {
            EXPECT_TRUE(AutoDriveForm->IsCalibrating());
            EXPECT_EQ(driveStubs.log.count("stop"), 0);
        }
    }
}
