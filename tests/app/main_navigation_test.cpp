// The way from the main window to the workspaces, its keys, the maker's
// links and the launch of the flashing program (a stand-in that records its
// arguments and runs until the test lets it end).

#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "main_window_fixture.h"
#include "obd/Obd_daemon.h"
#include "obd/Obd_notify_target.h"

using namespace main_window_test;

// Collects the addresses the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this slot by the name passed to setUrlHandler(), so name and
    // parameter must go on matching it. Addresses are kept in the order they were opened, and no
    // browser or mail program starts.
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

// Counts the key presses that reach a control.
class KeyCounter : public QObject {
public:
    std::vector<int> keys;
    // Runs before the watched control gets the event. Returning false passes the key on, so
    // counting changes nothing; a key swallowed earlier on its way is not counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
};

class MainNavigation : public MainWindowFixture {
protected:
    // The workspace windows come first because the keys and buttons under test lead to them. The
    // wait for exposure matters to callers that click or set the focus right away. It is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    TMainForm* createShownWindow() {
        createWorkspaceWindows();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }

    // Dereferences the four global forms, so createWorkspaceWindows() must have run before.
    static void hideWorkspaces() {
        for (QWidget* f : std::initializer_list<QWidget*>{ConfigForm, CalibForm, DisplayForm, DiagForm}) f->hide();
    }
};

// An OBD daemon as one would be added: it idles until stopped.
class IdleObdDaemon : public cObdDaemon {
public:
    // finish() is called here and not left to a base destructor: work() is overridden in this
    // class, and its part of the object is gone once a base destructor runs.
    ~IdleObdDaemon() override { finish(); }
    int work() override {
        // A true return ends the loop, so a stop is noticed at the latest when the current short
        // sleep is over.
        while (!sleepUnlessStopped(10)) {
        }
        return 0;
    }
    int readPetrolValues() override { return 0; }
    int readFaultCodes(std::vector<sDtc>&) override { return 0; }
};

class MainFlasher : public MainWindowFixture {
protected:
    // The base SetUp goes first, since both paths are built on its root folder.
    void SetUp() override {
        MainWindowFixture::SetUp();
        argsFile = root / "flasher-args.txt";
        stopFile = root / "flasher-stop";
    }

    // A stand-in flashing program in the program's folder: writes its
    // arguments one a line and runs until the stop file appears.
    void installStandIn() {
        const fs::path program = programDir / flasherProgramName;
        std::ofstream out(program);
        // The arguments go to a .tmp file that is then renamed, so a test waiting for argsFile
        // never reads a half-written list. printf repeats its format for each argument, which
        // gives one a line. The touch comes after the loop, so a program killed while waiting
        // leaves no ended file.
        out << "#!/bin/sh\n"
            << "printf '%s\\n' \"$@\" > '" << argsFile.string() << ".tmp'\n"
            << "mv '" << argsFile.string() << ".tmp' '" << argsFile.string() << "'\n"
            << "while [ ! -e '" << stopFile.string() << "' ]; do sleep 0.02; done\n"
            << "touch '" << endedFile().string() << "'\n";
        // Closed before anyone launches it: that flushes the script, and Linux refuses to execute
        // a file still open for writing.
        out.close();
        ::chmod(program.c_str(), 0755);
    }

    // A missing file gives an empty list, so wait for argsFile before calling this.
    std::vector<std::string> recordedArguments() const {
        std::vector<std::string> lines;
        std::ifstream in(argsFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The temporary stream closes at the end of the statement. The script tests only that the file
    // exists, so its content does not matter.
    void letFlasherEnd() { std::ofstream(stopFile) << "stop"; }
    fs::path endedFile() const { return root / "flasher-ended"; }

    // The emulator's port is both offered and set in the ini file before the window is created;
    // the direct call of the change handler then starts the connection. EcuTypeLL showing up is
    // taken as the sign that the controller was identified. After a timeout the window is still
    // returned, with the failure recorded.
    TMainForm* connectedWindow(cControllerEmulator* emu) {
        offerPorts({emu->portName()});
        gIniFile->setText("[Config]\nEcuInterface=" + emu->portName() + "\n");
        createWorkspaceWindows();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->EcuIFaceCBChange(nullptr);
        EXPECT_TRUE(pumpEventsUntil([&] { return !w->EcuTypeLL->isHidden(); }, 10000));
        return w;
    }

    fs::path argsFile, stopFile;
};

}  // namespace

TEST_F(MainNavigation, TheKeysOfTheMainWindow) {
    TMainForm* w = createShownWindow();
    KeyCounter counter;
    w->MechanicED->installEventFilter(&counter);
    // The state ConnectBtn is put in before the key is pressed. F12 is tried in each of the three,
    // as its effect depends on it.
    enum class eConnect { hidden, shownDisabled, shown };
    // One row is one key press. The defaults describe the common case: button hidden before and
    // after, no quit question, no modifier. A null "shown" means that no workspace may open.
    struct Case {
        int key;
        TForm* shown;
        QWidget* active;
        bool reachesControl;
        eConnect connectBtn = eConnect::hidden;
        bool quitQuestion = false;
        bool connectBtnHiddenAfter = true;
        Qt::KeyboardModifiers modifiers = {};
    } cases[] = {
        {Qt::Key_F2, ConfigForm, ConfigForm->ConfigBtn, true},
        {Qt::Key_F3, CalibForm, CalibForm->CalibBtn, true},
        {Qt::Key_F4, DisplayForm, DisplayForm->DisplayBtn, false},
        {Qt::Key_F6, DiagForm, DiagForm->DiagnBtn, true},
        {Qt::Key_F8, nullptr, nullptr, true},
        {Qt::Key_Escape, nullptr, nullptr, true, eConnect::hidden, true},
        {Qt::Key_F12, nullptr, nullptr, true, eConnect::hidden},
        {Qt::Key_F12, nullptr, nullptr, true, eConnect::shownDisabled, false, false},
        // "Connect": the button goes and an attempt starts.
        {Qt::Key_F12, nullptr, nullptr, true, eConnect::shown, false, true},
        // Shift, Ctrl and Alt are not looked at.
        {Qt::Key_F4, DisplayForm, DisplayForm->DisplayBtn, false, eConnect::hidden, false, true, Qt::ShiftModifier},
        {Qt::Key_F2, ConfigForm, ConfigForm->ConfigBtn, true, eConnect::hidden, false, true,
         Qt::ControlModifier},
    };
    // The rows share one window, so each pass first puts back everything an earlier row may have
    // changed.
    for (const Case& c : cases) {
        const int key = c.key;
        SCOPED_TRACE(testing::Message() << "key " << std::hex << key << " modifiers " << c.modifiers.toInt());
        hideWorkspaces();
        w->ConnectBtn->setVisible(c.connectBtn != eConnect::hidden);
        w->ConnectBtn->setEnabled(c.connectBtn != eConnect::shownDisabled);
        // Without this the F12 row that starts an attempt would leave the timer running, and the
        // F4 row after it, which expects an inactive timer, would fail.
        w->ReconnectTM->stop();
        boxes.clear();
        // Answers the quit question of the Escape row with No, so the window survives for the rows
        // that follow.
        answers = {mrNo};
        w->activateWindow();
        w->MechanicED->setFocus();
        counter.keys.clear();
        QTest::keyClick(w->MechanicED, static_cast<Qt::Key>(key), c.modifiers);
        // (The modifier keys' own presses reach it anyway.)
        EXPECT_EQ(std::count(counter.keys.begin(), counter.keys.end(), key), c.reachesControl ? 1 : 0);
        // Compares every form with the expected one, so a key that opens a second workspace fails
        // as well. With a null c.shown all four must be hidden.
        for (TForm* f : {static_cast<TForm*>(ConfigForm), static_cast<TForm*>(CalibForm),
                         static_cast<TForm*>(DisplayForm), static_cast<TForm*>(DiagForm)}) {
            EXPECT_EQ(f->isVisible(), f == c.shown) << f->objectName().toStdString();
        }
        if (c.shown) {
            EXPECT_EQ(c.shown->ActiveControl(), c.active);
        }
        if (c.quitQuestion) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
            EXPECT_TRUE(w->isVisible());   // answered No
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // For F12 a disabled button stays in view and an enabled one goes; in the other rows it
        // was hidden from the start.
        EXPECT_EQ(w->ConnectBtn->isHidden(), c.connectBtnHiddenAfter);
        // Only "Connect" starts an attempt: with no port to open it waits to
        // try again.
        EXPECT_EQ(w->ReconnectTM->isActive(), c.connectBtn == eConnect::shown);
    }
    w->ReconnectTM->stop();
    EXPECT_EQ(gDevDaemon, nullptr);
}

TEST_F(MainNavigation, TheToolBarAndTheDiagnosticsWindowsKeysLeadToTheWorkspaces) {
    TMainForm* w = createShownWindow();
    QTest::mouseClick(w->CalibBtn, Qt::LeftButton);
    EXPECT_TRUE(CalibForm->isVisible());
    hideWorkspaces();
    QTest::mouseClick(w->DiagnBtn, Qt::LeftButton);
    // An ASSERT, because the key presses below are sent to this window.
    ASSERT_TRUE(DiagForm->isVisible());
    // From the diagnostics window: F2 to the configuration.
    QTest::keyClick(DiagForm, Qt::Key_F2);
    EXPECT_TRUE(ConfigForm->isVisible());
    QTest::keyClick(DiagForm, Qt::Key_F4);
    EXPECT_TRUE(DisplayForm->isVisible());
    // "Options" does nothing.
    hideWorkspaces();
    // All workspaces were hidden just before, so one that is visible now could only have come from
    // this click.
    QTest::mouseClick(w->VrHyperButton1, Qt::LeftButton);
    for (QWidget* f : std::initializer_list<QWidget*>{ConfigForm, CalibForm, DisplayForm, DiagForm}) {
        EXPECT_FALSE(f->isVisible());
    }
}

TEST_F(MainNavigation, MouseOverColouringOfTheShadowButtons) {
    TMainForm* w = createMainWindow();
    const QColor maroon(128, 0, 0);
    // The handler is called directly, as DebugBtn is itself hidden and could not get a real mouse
    // move.
    w->ExitBtn2MouseMove(w->DebugBtn);
    for (cShadowButton* b : w->findChildren<cShadowButton*>()) {
        // Exactly one button may be maroon: entering a button must also turn the others black.
        EXPECT_EQ(b->brushColor(), b == w->DebugBtn ? maroon : QColor(Qt::black)) << b->objectName().toStdString();
    }
    w->FormMouseMove();
    for (cShadowButton* b : w->findChildren<cShadowButton*>()) EXPECT_EQ(b->brushColor(), QColor(Qt::black));
    // The hidden buttons and the list stay hidden.
    for (QWidget* c : std::initializer_list<QWidget*>{w->TesterBtn, w->TestBtn, w->SimulatorBtn, w->DebugBtn,
                                                      w->TesterOBDBtn, w->ComboBox1, w->Label1}) {
        // isHidden() asks about the widget's own hiding; isVisible() would also be false merely
        // because the window is not shown.
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    }
}

TEST_F(MainNavigation, TheLinksOpenTheMakersMailAndWebAddresses) {
    UrlRecorder recorder;
    // Plain http is caught too, so a link with the wrong scheme fails the comparison below instead
    // of opening a real browser.
    for (const char* scheme : {"mailto", "https", "http"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    TMainForm* w = createShownWindow();
    QTest::mouseClick(w->labMailTo, Qt::LeftButton);
    QTest::mouseClick(w->labWebLink, Qt::LeftButton);
    w->LogoClick();
    // Done before the first ASSERT, which would leave the test and skip it.
    for (const char* scheme : {"mailto", "https", "http"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    ASSERT_EQ(recorder.urls.size(), 3u);
    EXPECT_EQ(recorder.urls[0], QUrl(QStringLiteral("mailto:service@halvern-system.example")));
    EXPECT_EQ(recorder.urls[1], QUrl(QStringLiteral("https://www.halvern-system.example")));
    EXPECT_EQ(recorder.urls[2], QUrl(QStringLiteral("https://www.halvern-system.example")));
}

TEST_F(MainFlasher, TheFlasherGetsThePortWhileNoAttemptIsMadeAndTheConnectionComesBack) {
    installStandIn();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    TMainForm* w = connectedWindow(emu);
    ASSERT_NE(gDevDaemon, nullptr);
    // An OBD daemon, were there one, goes too, and the module library's
    // reports no longer reach it.
    gObdDaemon = new IdleObdDaemon;
    // The daemon has to be really running, so that the click must stop a live one. The test never
    // deletes it: the click has to leave gObdDaemon null.
    ASSERT_EQ(gObdDaemon->resume(), errOk);
    gObdNotifyTarget.set(gObdDaemon);

    w->FlashBtnClick();
    // The port is free for the flashing program and nothing takes it back.
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_EQ(gObdDaemon, nullptr);
    EXPECT_EQ(gObdNotifyTarget.get(), nullptr);
    EXPECT_EQ(w->flasherRunning, 1);
    EXPECT_FALSE(w->FlashBtn->isEnabled());
    ASSERT_TRUE(pumpEventsUntil([&] { return fs::exists(argsFile); }));
    EXPECT_EQ(recordedArguments(), (std::vector<std::string>{"-m0", "--ecu=pemra4", "--port=" + emu->portName(),
                                                            "--lang=EN"}));
    // Taken once the daemon is gone, so any growth would mean that somebody opened the port again.
    const std::size_t requestsBefore = emu->requests().size();
    // The window goes on: timers run, the user picks the interface, a
    // reconnection falls due, a daemon report comes.
    int ticks = 0;
    // Ten ticks of 20 ms keep the event loop turning for about 200 ms. That shows the window is
    // not blocked and gives a wrong reconnection time to show itself.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    w->EcuIFaceCB->setCurrentIndex(0);
    w->EcuIFaceCBChange(w->EcuIFaceCB);
    w->ReconnectTMTimer();
    // Only queued here; it is handled while the events are pumped below.
    ASSERT_TRUE(postWindowMessage(w->Handle(), {WM_DEV_DAEMON, dcConnectFailed, 0, 0}));
    ASSERT_TRUE(pumpEventsUntil([&] { return ticks >= 10; }));
    EXPECT_EQ(gDevDaemon, nullptr);
    // Stopped so that the connection checked below comes from the flasher's end and not from a
    // retry left over here. Index 1 then leads back to the emulator's port.
    w->ReconnectTM->stop();
    w->EcuIFaceCB->setCurrentIndex(1);
    EXPECT_EQ(emu->requests().size(), requestsBefore);

    letFlasherEnd();
    ASSERT_TRUE(pumpEventsUntil([&] { return w->flasherRunning == 0; }));
    EXPECT_TRUE(w->FlashBtn->isEnabled());
    // A fresh attempt on the chosen interface.
    ASSERT_NE(gDevDaemon, nullptr);
    ASSERT_TRUE(pumpEventsUntil([&] { return !w->EcuTypeLL->isHidden(); }, 10000));
    EXPECT_GT(emu->requests().size(), requestsBefore);
}

TEST_F(MainFlasher, TheLanguageAndPortOfTheCommandLine) {
    installStandIn();
    // The expected language is the part before the underscore in capitals: "pt_BR" gives
    // "--lang=PT". An empty port still yields the argument, as "--port=".
    struct Case {
        std::string language;
        std::string port;
        std::vector<std::string> args;
    } cases[] = {
        {"pl", "/dev/ttyS3", {"-m0", "--ecu=pemra4", "--port=/dev/ttyS3", "--lang=PL"}},
        {"pt_BR", "/dev/ttyUSB0", {"-m0", "--ecu=pemra4", "--port=/dev/ttyUSB0", "--lang=PT"}},
        {"de", "", {"-m0", "--ecu=pemra4", "--port=", "--lang=DE"}},
    };
    TMainForm* w = createMainWindow();
    for (const Case& c : cases) {
        // Both leftovers would spoil the next round: an old argsFile would end the wait at once
        // with the previous arguments, and an old stopFile would let the new program end
        // immediately.
        fs::remove(argsFile);
        fs::remove(stopFile);
        i18n::UseLanguage(c.language);
        // Set directly, as no controller is connected in this test.
        w->comPortName = c.port;
        w->FlashBtnClick();
        ASSERT_TRUE(pumpEventsUntil([&] { return fs::exists(argsFile); }));
        EXPECT_EQ(recordedArguments(), c.args) << c.language;
        letFlasherEnd();
        ASSERT_TRUE(pumpEventsUntil([&] { return w->flasherRunning == 0; }));
        // The reconnection afterwards finds no port.
        w->ReconnectTM->stop();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFlasher, AMissingFlasherIsReportedAndTheConnectionStartsAgain) {
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    TMainForm* w = connectedWindow(emu);
    const std::size_t requestsBefore = emu->requests().size();
    ASSERT_FALSE(w->ConnStatusLL->isHidden());
    // While the message is up the daemon is gone and the window says so.
    struct sShown {
        bool daemon;
        QString status;
        bool statusShown;
        bool identityShown;
    };
    std::vector<sShown> whileAsked;
    // Setting an empty hook hands back the fixture's own one. The hook set next notes the window's
    // state and then forwards to it, so boxes and answers work as usual.
    const MessageBoxHook recording = setMessageBoxHook({});
    setMessageBoxHook([&](const sMessageBoxRequest& r) {
        // Must be noted while the box is up: by the time FlashBtnClick() returns, a new daemon
        // already exists.
        whileAsked.push_back({gDevDaemon != nullptr, w->StatusLL->text(), !w->StatusLL->isHidden(),
                              !w->ConnStatusLL->isHidden() || !w->EcuTypeLL->isHidden()});
        return recording(r);
    });
    w->FlashBtnClick();
    // Put back at once, so that the second click below is not recorded in whileAsked.
    setMessageBoxHook(recording);
    ASSERT_EQ(whileAsked.size(), 1u);
    EXPECT_FALSE(whileAsked[0].daemon);
    EXPECT_TRUE(whileAsked[0].status.startsWith(QStringLiteral("Connecting to ECU (") +
                                                QString::fromStdString(portDisplayName(emu->portName())) + ")"))
        << whileAsked[0].status.toStdString();
    EXPECT_TRUE(whileAsked[0].statusShown);
    EXPECT_FALSE(whileAsked[0].identityShown);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("No loader module pyrelle \ndetected."));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::Ok);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(w->flasherRunning, 0);
    EXPECT_TRUE(w->FlashBtn->isEnabled());
    ASSERT_NE(gDevDaemon, nullptr);
    // Waits for new requests as well as the label, so the identity shown comes from a fresh
    // connection.
    ASSERT_TRUE(pumpEventsUntil([&] { return emu->requests().size() > requestsBefore && !w->EcuTypeLL->isHidden(); }));

    // A file that cannot be run is no flashing program either.
    {
        // Created without execute permission, so the file is found but cannot be started. The
        // stream closes at the end of the statement.
        std::ofstream(programDir / flasherProgramName) << "not a program";
    }
    w->FlashBtnClick();
    // boxes was not cleared, so the second message is counted on top of the first.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("No loader module pyrelle \ndetected."));
    EXPECT_NE(gDevDaemon, nullptr);
}

TEST_F(MainFlasher, TheFlasherIsFoundInTheProgramsFolderOnly) {
    // A flashing program on the search path is not used.
    const fs::path elsewhere = root / "path";
    fs::create_directories(elsewhere);
    {
        std::ofstream out(elsewhere / flasherProgramName);
        out << "#!/bin/sh\ntouch '" << (root / "ran").string() << "'\n";
    }
    ::chmod((elsewhere / flasherProgramName).c_str(), 0755);
    // The folder is put in front, so a lookup along PATH would find this program first. The test
    // for null is needed because a std::string must not be built from a null pointer.
    ScopedEnv path("PATH", elsewhere.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
    TMainForm* w = createMainWindow();
    w->FlashBtnClick();
    EXPECT_EQ(boxes.size(), 1u);
    // The condition never comes true, so events are pumped for the whole time limit; a program
    // started by mistake gets time to leave its "ran" mark.
    pumpEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(fs::exists(root / "ran"));
    w->ReconnectTM->stop();
}

TEST_F(MainFlasher, ClosingTheProgramWaitsForTheFlasherToEnd) {
    installStandIn();
    TMainForm* w = createMainWindow();
    w->FlashBtnClick();
    // Makes sure the program is running before the window is closed.
    ASSERT_TRUE(pumpEventsUntil([&] { return fs::exists(argsFile); }));
    // The stop file must come from another thread, because destroyMainWindow() is expected to hold
    // this one until the flasher ends. The delay makes closing begin while the program still runs.
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        letFlasherEnd();
    });
    destroyMainWindow();
    // Needed on every path: destroying a std::thread that was not joined ends the whole process.
    later.join();
    // The flashing program ran to its own end.
    EXPECT_TRUE(fs::exists(endedFile()));
}

#include "main_navigation_test.moc"
