// Pyrelle as a program: started as Karsolin starts it, the auto start of
// the command line, the Protocol section, and the program file itself.

#include <QProcess>

#include <csignal>
#include <fstream>

#include "flasher/Mt_worker_messages.h"
#include "pyrelle_fixture.h"

using namespace pyrelle;

// Runs the whole program through runPyrelle() in the test's own process, with the fixture's
// workers, ports, driver and settings file in place of real ones. The setup points into the
// fixture and must not outlive it.
class PyrelleProgramTest : public PyrelleTest {
protected:
    sProgramSetup program(std::vector<std::string> args) {
        sProgramSetup p;
        p.args = std::move(args);
        p.programFolder = KARSOLIN_PROGRAM_DIR;
        p.settingsPath = settingsPath;
        p.workers = workers.factories();
        p.moduleDriver = &driver;
        // The list is read at the time of the call, so a test may change ports after building the
        // setup.
        p.listPorts = [this] { return ports; };
        return p;
    }
};

TEST_F(PyrelleProgramTest, StartedAsKarsolinStartsItItWaitsOnTheNamedPort) {
    // The wanted port stands second, so finding it selected shows that the command line chose it
    // and not the list's order.
    ports = {"/dev/ttyS0", peer.path()};
    sProgramSetup p = program({"-m0", "--ecu=pemra4", "--port=" + peer.path(), "--lang=PL"});
    bool checked = false;
    p.started = [&](TMainForm& f, TGetPasswdForm& d) {
        // Gives a run that should not start the time to show itself before the checks below.
        pumpEventsUntil([] { return false; }, 50);
        checked = true;
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.PortCB->currentText().toStdString(), peer.path());
        EXPECT_EQ(i18n::GetCurrentLanguage(), "pl");
        EXPECT_EQ(d.Label1->text(), QString::fromUtf8("Podaj hasło sterownika"));
        EXPECT_EQ(f.OpenDlg.FilterIndex, 3);
        EXPECT_TRUE(f.idle);
        EXPECT_TRUE(workers.runs().empty());
        // Ends the program from inside, so that runPyrelle() returns to the test.
        f.Exit();
    };
    EXPECT_EQ(runPyrelle(p), 0);
    // The checks above run inside a callback. Without this flag the test would pass even if the
    // callback were never called.
    EXPECT_TRUE(checked);
    EXPECT_EQ(applicationMainForm(), nullptr);
}

TEST_F(PyrelleProgramTest, AutoStartProgramsAtOnceAndClosesByMode) {
    const std::string file = firmware("a.ep4");
    const struct {
        const char* mode;
        int result;
        bool closesByItself;
    } cases[] = {
        {"-m1", wrOk, false},
        {"-m2", wrOk, true},
        {"-m2", wrVerification, false},
        {"-m3", wrVerification, true},
    };
    for (const auto& c : cases) {
        // Each row starts with no recorded runs, so the count of one below belongs to this row.
        workers = cScriptedWorkers();
        sWorkerScript s;
        s.statuses = {{wsProgramming, 100}, {wsVerifying, 100}, {wsDone, 0}};
        s.result = c.result;
        workers.queue(s);
        sProgramSetup p = program({c.mode, "--port=" + peer.path(), "-s", file});
        bool stillOpen = false;
        p.started = [&](TMainForm& f, TGetPasswdForm&) {
            pumpEventsUntil([&] { return !workers.runs().empty() && !f.isRunning(); });
            // A window that closes by itself gets a moment more to do so before its visibility is
            // read.
            pumpEventsUntil([] { return false; }, 30);
            stillOpen = f.isVisible();
            // Where the mode keeps the window open, the test has to end the program itself. The
            // exit status still tells of the failure, as the -m2 row with a verification error
            // shows.
            if (stillOpen) f.Exit();
        };
        boxes.clear();
        // A script learns of the failure from the exit status.
        EXPECT_EQ(runPyrelle(p), c.result == wrOk ? 0 : 1) << c.mode;
        ASSERT_EQ(workers.runs().size(), 1u) << c.mode;
        // An automatic start asks for no confirmation.
        EXPECT_TRUE(boxes.empty()) << c.mode;
        EXPECT_EQ(workers.runs()[0].portName, peer.path()) << c.mode;
        EXPECT_EQ(stillOpen, !c.closesByItself) << c.mode << " " << c.result;
    }
}

TEST_F(PyrelleProgramTest, TheProtocolSectionSuppliesTheSeedsAndIsNeverWritten) {
    // The firmware file below is made with these seeds, so the program can read it only if it
    // finds matching ones in the Protocol section.
    seeds.keySeed = "ABCDEFGHIJKLMNOPQ";
    seeds.ivSeed = "QRSTUVWXYZabcdefg";
    const std::string file = firmware("other.ep4");
    // An output stream does not create missing folders, so the settings folder has to exist before
    // the file is written.
    fs::create_directories(fs::path(settingsPath).parent_path());
    const std::string protocol =
        "[Protocol]\nKeySeed=4142434445464748494A4B4C4D4E4F5051\nIvSeed=5152535455565758595A61626364656667\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program reads it.
    std::ofstream(settingsPath) << protocol;
    workers.queue(sWorkerScript{});
    sProgramSetup p = program({"-m2", "--port=" + peer.path(), "-s", file});
    EXPECT_EQ(runPyrelle(p), 0);
    ASSERT_EQ(workers.runs().size(), 1u);
    EXPECT_NE(settings().find("KeySeed=4142434445464748494A4B4C4D4E4F5051"), std::string::npos);

    // Without the section the same file is foreign.
    fs::remove(settingsPath);
    // Set only for the second run: the first closes by itself in mode 2, but after the rejected
    // file the window stays open and has to be ended here.
    p.started = [&](TMainForm& f, TGetPasswdForm&) {
        pumpEventsUntil([&] { return f.StatusLL->text() == "INVALID FILE FORMAT"; });
        EXPECT_EQ(f.StatusLL->text(), "INVALID FILE FORMAT");
        f.Exit();
    };
    runPyrelle(p);
    // Still the one run from before: the foreign file is turned down before a worker starts.
    EXPECT_EQ(workers.runs().size(), 1u);
    EXPECT_EQ(settings().find("Protocol"), std::string::npos);
}

TEST_F(PyrelleProgramTest, TheProgramFileStartsAndEndsOnASignal) {
    QProcess pyrelle;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A configuration folder of the test's own keeps the user's settings out of it and fixes where
    // the settings file will appear.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "xdg").string()));
    // Deliberately not the language of the command line: Lang=fr in the settings file then shows
    // that --lang wins over the environment.
    env.insert("LANGUAGE", "de");
    env.insert("KARSOLIN_EXTRA_PORTS", QString::fromStdString(peer.path()));
    pyrelle.setProcessEnvironment(env);
    pyrelle.start(PYRELLE_PROGRAM, {"-m0", "--ecu=pemra4", "--port=" + QString::fromStdString(peer.path()), "--lang=FR"});
    ASSERT_TRUE(pyrelle.waitForStarted(10000));
    // It has applied its start language once the settings file holds it.
    const std::string written = (dir_ / "xdg" / "pyrelle" / "Pyrelle.ini").string();
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            std::string text;
            return readDataFile(written, 1 << 20, text) == eDataFileRead::ok && text.find("Lang=fr") != std::string::npos;
        },
        20000));
    ::kill(static_cast<pid_t>(pyrelle.processId()), SIGTERM);
    ASSERT_TRUE(pyrelle.waitForFinished(20000));
    // A process killed by the signal would be reported as a crash, so a normal exit with code 0
    // means that the program caught SIGTERM and ended by itself.
    EXPECT_EQ(pyrelle.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pyrelle.exitCode(), 0);
}
