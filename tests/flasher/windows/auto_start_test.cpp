// The automatic start (a mode above 0 with four arguments): it programs
// only the port it was given, reports every failure in its status line
// without a box, closes in mode 3 after any failure and leaves its outcome
// as the exit status; with another number of arguments it opens only a
// window that is seen. Besides: the file is checked before the question, and
// a signal to end closes a message box that is open.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "flasher/Mt_worker_messages.h"
#include "flasher/workers/Mt_worker_factories.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_shutdown_signals.h"
#include "pyrelle_fixture.h"
#include "srecord_text_builder.h"
#include "tarvo_bootloader_emulator.h"

using namespace pyrelle;

namespace {

// Generous: the point is that the start ends, on however busy a machine.
constexpr int kAutoStartEndMs = 30000;

// How many descriptors this process holds on a device. An emulator keeps
// one on its own line; a port the program opened would be one more. (A
// pseudo-terminal has no modem lines to watch: the program raises them
// only on a port it opens.) Bytes other programs may send into a reused
// pseudo-terminal cannot change this count.
int descriptorsOn(const std::string& device) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == device) ++count;
    }
    return count;
}

}  // namespace

class PyrelleAutoStartTest : public PyrelleTest {
protected:
    sProgramSetup programWith(std::vector<std::string> args) {
        sProgramSetup p;
        p.args = std::move(args);
        p.programFolder = KARSOLIN_PROGRAM_DIR;
        p.settingsPath = settingsPath;
        p.dataFolder = dataFolder();
        p.workers = workers.factories();
        p.moduleDriver = &driver;
        p.listPorts = [this] { return ports; };
        return p;
    }
    // A path where no device is.
    std::string gonePort() const { return (dir_ / "gone-port").string(); }
};

TEST_F(PyrelleAutoStartTest, APortNotOfferedStartsNoRunAndTheListsFirstPortGetsNothing) {
    // Both the list's first port and the port named are bootloaders that
    // the program's own workers would program at once.
    cTarvoBootloaderEmulator first, named;
    const std::string file = firmware("f.ep4", 4, 2, sRecordText({{0x8000, countingBytes(16)}}));
    for (const std::string mode : {"-m1", "-m2", "-m3"}) {
        ports = {first.path()};
        sProgramSetup p = programWith({mode, "--port=" + named.path(), "-s", file});
        p.workers = pyrelleWorkerFactories(defaultBootloaderConstants());
        std::string shown;
        bool stayedOpen = false, ran = true;
        int preselected = -1, heldFirst = -1, heldNamed = -1;
        p.started = [&](TMainForm& f, TGetPasswdForm&) {
            pumpEventsUntil([&] { return !f.StatusLL->text().isEmpty(); }, kAutoStartEndMs);
            shown = f.StatusLL->text().toStdString();
            stayedOpen = f.isVisible();
            ran = !f.idle || f.isRunning();
            preselected = f.PortCB->currentIndex();
            heldFirst = descriptorsOn(first.path());
            heldNamed = descriptorsOn(named.path());
            if (stayedOpen) f.Exit();
        };
        EXPECT_EQ(runPyrelle(p), 1) << mode;
        EXPECT_EQ(shown, "PORT NOT FOUND " + named.path()) << mode;
        EXPECT_FALSE(ran) << mode;
        EXPECT_EQ(stayedOpen, mode != "-m3") << mode;
        EXPECT_EQ(heldFirst, 1) << mode;
        EXPECT_EQ(heldNamed, 1) << mode;
        // What a user who stays sees offered, and may still choose to program.
        EXPECT_EQ(preselected, 0) << mode;
    }
    // A run begins with its wake-up: neither port saw one, nor a request.
    for (const cTarvoBootloaderEmulator* emu : {&first, &named}) {
        EXPECT_TRUE(emu->wakeUpSpeeds().empty());
        EXPECT_TRUE(emu->requests().empty());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PyrelleAutoStartTest, EveryFailureBeforeARunIsInTheStatusLineAndModeThreeCloses) {
    const std::string fifo = (dir_ / "pipe.ep4").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string file;
        std::string port;
        std::string status;
    } cases[] = {
        {"missing file", (dir_ / "missing.ep4").string(), peer.path(), "FILE NOT FOUND"},
        {"folder", dir_.string(), peer.path(), "Cannot read the file \"" + dir_.string() + "\": The name is a folder"},
        {"no regular file", fifo, peer.path(), "Cannot read the file \"" + fifo + "\": The file is no regular file"},
        {"unknown controller type", firmware("t5.ep4", 5, 1), peer.path(), "INVALID FILE FORMAT"},
        {"format 3", firmware("f3.ep4", 4, 3), peer.path(), "UNSUPPORTED FILE FORMAT"},
        {"offered port that is not there", firmware("a.ep4"), gonePort(), "CANNOT OPEN PORT " + gonePort()},
        {"port not offered", firmware("b.ep4"), "/dev/pts/999999", "PORT NOT FOUND /dev/pts/999999"},
    };
    ports = {peer.path(), gonePort()};
    for (const auto& c : cases) {
        for (const std::string mode : {"-m1", "-m3"}) {
            const std::string name = std::string(c.name) + " " + mode;
            closedCount = 0;
            TMainForm& f = open({mode, "--port=" + c.port, "-s", c.file});
            if (mode == "-m3") {
                ASSERT_TRUE(pumpEventsUntil([&] { return closedCount > 0; }, kAutoStartEndMs)) << name;
                EXPECT_FALSE(f.isVisible()) << name;
            } else {
                ASSERT_TRUE(pumpEventsUntil([&] { return status().toStdString() == c.status; }, kAutoStartEndMs))
                    << name << ": " << status().toStdString();
                EXPECT_TRUE(f.isVisible()) << name;
                EXPECT_EQ(closedCount, 0) << name;
            }
            EXPECT_EQ(status().toStdString(), c.status) << name;
            EXPECT_TRUE(statusIsRed()) << name;
            EXPECT_EQ(closedCount, mode == "-m3" ? 1 : 0) << name;
            EXPECT_TRUE(f.startedAutomatically()) << name;
            EXPECT_EQ(f.exitStatus(), 1) << name;
        }
    }
    // Nobody was asked anything, and nothing ran.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(workers.runs().empty());
}

TEST_F(PyrelleAutoStartTest, TheExitStatusFollowsTheLastRun) {
    const std::string file = firmware("a.ep4");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> results;   // of the runs in turn
        int exitStatus;
    } cases[] = {
        {"programmed", {"-m2", "--port=" + peer.path(), "-s", file}, {wrOk}, 0},
        {"failed", {"-m3", "--port=" + peer.path(), "-s", file}, {wrVerification}, 1},
        // Nobody to ask for the password: the restart that follows leaves
        // the old firmware.
        {"locked", {"-m3", "--port=" + peer.path(), "-s", file}, {wrPasswordRequired, wrOk}, 1},
        {"waiting for the user", {"-m0", "--port=" + peer.path(), "-s", file}, {}, 0},
    };
    for (const auto& c : cases) {
        workers = cScriptedWorkers();
        for (int result : c.results) {
            sWorkerScript s;
            s.result = result;
            workers.queue(s);
        }
        sProgramSetup p = programWith(c.args);
        p.started = [&](TMainForm& f, TGetPasswdForm&) {
            if (c.results.empty()) f.Exit();
        };
        EXPECT_EQ(runPyrelle(p), c.exitStatus) << c.name;
        EXPECT_EQ(workers.runs().size(), c.results.size()) << c.name;
    }
    // A user's later success counts: the window of mode 1 stays after a
    // failure, and the program ends with the last run's outcome.
    workers = cScriptedWorkers();
    sWorkerScript failed;
    failed.result = wrCommunication;
    workers.queue(failed);
    workers.queue(sWorkerScript{});
    TMainForm& f = open({"-m1", "--port=" + peer.path(), "-s", file});
    ASSERT_TRUE(pumpEventsUntil([&] { return workers.runs().size() == 1 && !f.isRunning(); }, kAutoStartEndMs));
    EXPECT_EQ(status(), "COMMUNICATION ERROR");
    EXPECT_EQ(f.exitStatus(), 1);
    f.ProgramBtn->click();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(status(), "operation completed successfully");
    EXPECT_EQ(f.exitStatus(), 0);
}

// A mode above 0 with another number of arguments than four starts nothing
// by itself: a window that is seen opens and waits for the user, as after
// -m0; without one the program ends at once with a failing status.
TEST_F(PyrelleAutoStartTest, AnotherNumberOfArgumentsOpensTheWindowOnlyWhereItIsSeen) {
    const std::string file = firmware("a.ep4");
    const struct {
        const char* name;
        bool windowSeen;
        int exitStatus;
    } cases[] = {
        {"a window to see", true, 0},
        {"headless", false, 1},
    };
    for (const auto& c : cases) {
        // Karsolin's family argument beside the four of an automatic start.
        sProgramSetup p = programWith({"-m3", "--ecu=pemra4", "--port=" + peer.path(), "-s", file});
        p.windowSeen = c.windowSeen;
        bool opened = false, waiting = false;
        p.started = [&](TMainForm& f, TGetPasswdForm&) {
            opened = true;
            // Given the time to start on its own: the window's own timer
            // (its blink) has ticked, so what the start queued has run.
            int blinks = 0;
            QObject blinkWatch;
            QObject::connect(f.BlinkTM, &QTimer::timeout, &blinkWatch, [&blinks] { ++blinks; });
            const bool ticked = pumpEventsUntil([&] { return blinks >= 1; }, kAutoStartEndMs);
            waiting = ticked && f.isVisible() && f.idle && !f.isRunning() && !f.startedAutomatically();
            f.Exit();
        };
        EXPECT_EQ(runPyrelle(p), c.exitStatus) << c.name;
        EXPECT_EQ(opened, c.windowSeen) << c.name;
        EXPECT_EQ(waiting, c.windowSeen) << c.name;
        EXPECT_TRUE(workers.runs().empty()) << c.name;
        EXPECT_TRUE(boxes.empty()) << c.name;
    }
    EXPECT_EQ(applicationMainForm(), nullptr);
}

TEST_F(PyrelleAutoStartTest, AFailureToStartIsABoxOnlyForAUser) {
    const std::string file = firmware("a.ep4");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::size_t boxes;
    } cases[] = {
        {"automatic start", {"-m3", "--port=" + peer.path(), "-s", file}, 0},
        {"waiting for the user", {"-m0", "--port=" + peer.path(), "-s", file}, 1},
    };
    for (const auto& c : cases) {
        boxes.clear();
        sProgramSetup p = programWith(c.args);
        p.listPorts = []() -> std::vector<std::string> { throw std::runtime_error("no port list"); };
        EXPECT_EQ(runPyrelle(p), 1) << c.name;
        ASSERT_EQ(boxes.size(), c.boxes) << c.name;
        if (c.boxes) {
            EXPECT_EQ(boxes[0].text, "no port list") << c.name;
        }
    }
    EXPECT_EQ(applicationMainForm(), nullptr);
}

TEST_F(PyrelleAutoStartTest, TheFileIsCheckedBeforeTheEraseQuestion) {
    const std::string fifo = (dir_ / "pipe.ep4").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string file;
        const char* status;    // nullptr: said in a box
        std::string boxText;
    } cases[] = {
        {"missing", (dir_ / "missing.ep4").string(), "FILE NOT FOUND", ""},
        {"folder", dir_.string(), nullptr, "Cannot read the file \"" + dir_.string() + "\": The name is a folder"},
        {"no regular file", fifo, nullptr, "Cannot read the file \"" + fifo + "\": The file is no regular file"},
        {"unknown controller type", firmware("t5.ep4", 5, 1), "INVALID FILE FORMAT", ""},
        {"format 3", firmware("f3.ep4", 4, 3), "UNSUPPORTED FILE FORMAT", ""},
        {"short", writeFile("short.ep4", std::vector<std::uint8_t>(20, 2)), "INVALID FILE FORMAT", ""},
    };
    TMainForm& f = open();
    for (const auto& c : cases) {
        boxes.clear();
        f.StatusLL->clear();
        f.PathED->setText(QString::fromStdString(c.file));
        f.ProgramBtn->click();
        if (c.status) {
            EXPECT_EQ(status(), c.status) << c.name;
            EXPECT_TRUE(statusIsRed()) << c.name;
            EXPECT_TRUE(boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text.toStdString(), c.boxText) << c.name;
            EXPECT_EQ(boxes[0].icon, TMsgIcon::Error) << c.name;
        }
        EXPECT_TRUE(f.isVisible()) << c.name;
    }
    EXPECT_TRUE(workers.runs().empty());
    // A good file is asked about once, then programmed.
    boxes.clear();
    programAndWait(firmware("good.ep4"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, i18n::_(texts::programQuestion));
    EXPECT_EQ(workers.runs().size(), 1u);
}

TEST_F(PyrelleAutoStartTest, ASignalToEndClosesAnOpenMessageBox) {
    const std::string file = firmware("a.ep4");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = std::to_string(signal);
        // Real boxes: the question stays until something answers it.
        setMessageBoxHook({});
        sProgramSetup p = programWith({"-m0", "--port=" + peer.path(), "-s", file});
        bool boxShown = false, leftOpen = false, questionEnded = false;
        // Answers a box left open, so that a fault fails the test instead of
        // hanging it.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                leftOpen = true;
                box->reject();
            }
        });
        p.started = [&](TMainForm& f, TGetPasswdForm&) {
            whenModal([&] {
                fallback.start(kAutoStartEndMs);
                boxShown = pumpEventsUntil(
                    [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                    kAutoStartEndMs);
                // Only while the program catches it: uncaught, it would end
                // the test program.
                if (boxShown && cShutdownSignals::active()) ::kill(::getpid(), signal);
            });
            f.ProgramBtn->click();
            questionEnded = true;
        };
        EXPECT_EQ(runPyrelle(p), 0) << name;
        fallback.stop();
        EXPECT_TRUE(boxShown) << name;
        EXPECT_TRUE(questionEnded) << name;
        EXPECT_FALSE(leftOpen) << name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
        // The question ended unanswered: nothing ran.
        EXPECT_TRUE(workers.runs().empty()) << name;
    }
}
