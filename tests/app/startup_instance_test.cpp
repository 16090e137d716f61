// One instance per user: a later start wakes the first, says why it ends and
// ends at once; the program's version text.

#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/App_forms.h"
#include "app/App_later_instance.h"
#include "app/App_program.h"
#include "app/Gui_main.h"
#include "app/core/App_instance_event.h"
#include "app/core/App_tarvos.h"
#include "framework/Bs_log.h"
#include "framework/Mt_event.h"
#include "obd/Obd_zentro_module.h"
#include "instance_folders.h"
#include "main_window_fixture.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "test_application.h"

using i18n::_;

namespace fs = std::filesystem;
using main_window_test::ScopedEnv;

namespace {

class SingleInstance : public InstanceFolders {
protected:
    SingleInstance() : InstanceFolders("karsolin-instance") {}
};

}  // namespace

TEST_F(SingleInstance, ALaterInstanceWakesTheFirstOnceAndTheSignalIsConsumed) {
    cTarvosApp first, later;
    EXPECT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));
    EXPECT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));   // asked again
    EXPECT_FALSE(first.wasWoken());

    EXPECT_FALSE(later.checkFirstInstance(cTarvosApp::instanceName));
    later.wakeFirstInstance();
    later.wakeFirstInstance();   // two signals before a check count as one
    EXPECT_TRUE(first.wasWoken());
    EXPECT_FALSE(first.wasWoken());
    EXPECT_FALSE(later.wasWoken());   // only the first instance listens
    EXPECT_TRUE(fs::exists(root / "run" / (std::string(cTarvosApp::instanceName) + ".lock")));

    // Another name is another program.
    cTarvosApp other;
    EXPECT_TRUE(other.checkFirstInstance("SOME_OTHER_PROGRAM"));
}

TEST_F(SingleInstance, WhenTheFirstHasEndedTheNextStartIsTheFirst) {
    {
        cTarvosApp first;
        ASSERT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));
    }
    cTarvosApp next, later;
    EXPECT_TRUE(next.checkFirstInstance(cTarvosApp::instanceName));
    EXPECT_FALSE(next.wasWoken());   // nothing left over from before
    EXPECT_FALSE(later.checkFirstInstance(cTarvosApp::instanceName));
}

TEST_F(SingleInstance, WithoutAFolderForTheEventEveryStartActsAsTheFirst) {
    // No runtime folder, and the config folder cannot be made.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    std::ofstream(root / "not-a-folder") << "x";
    ScopedEnv badConfig("XDG_CONFIG_HOME", (root / "not-a-folder").string());
    cTarvosApp a, b;
    EXPECT_TRUE(a.checkFirstInstance(cTarvosApp::instanceName));
    EXPECT_TRUE(b.checkFirstInstance(cTarvosApp::instanceName));
    b.wakeFirstInstance();
    EXPECT_FALSE(a.wasWoken());
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheEventLivesInTheConfigFolder) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    cTarvosApp first, later;
    EXPECT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));
    EXPECT_FALSE(later.checkFirstInstance(cTarvosApp::instanceName));
    later.wakeFirstInstance();
    EXPECT_TRUE(first.wasWoken());
    EXPECT_TRUE(fs::exists(root / "config" / "karsolin" / (std::string(cTarvosApp::instanceName) + ".wake")));
}

TEST_F(SingleInstance, TheEventRefusesNamesThatAreNoPlainFileNames) {
    for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
        cInstanceEvent e;
        EXPECT_EQ(e.open((root / "run").string(), name), cInstanceEvent::eOpened::failed) << name;
    }
    cInstanceEvent e;
    EXPECT_EQ(e.open((root / "missing").string(), "x"), cInstanceEvent::eOpened::failed);
}

TEST_F(SingleInstance, AWakeFileThatIsNoPipeIsReplacedByTheFirstAndNeverWrittenByLaterOnes) {
    const fs::path wake = root / "run" / "P.wake";
    std::ofstream(wake) << "data";
    cInstanceEvent first, later;
    ASSERT_EQ(first.open((root / "run").string(), "P"), cInstanceEvent::eOpened::created);
    EXPECT_TRUE(fs::is_fifo(wake));
    ASSERT_EQ(later.open((root / "run").string(), "P"), cInstanceEvent::eOpened::alreadyExisted);
    EXPECT_TRUE(later.set());
    EXPECT_TRUE(first.consume());

    // A regular file put in its place later is left alone.
    first.close();
    fs::remove(wake);
    std::ofstream(wake) << "data";
    cInstanceEvent again;
    ASSERT_EQ(again.open((root / "run").string(), "P"), cInstanceEvent::eOpened::created);
    cInstanceEvent late;
    ASSERT_EQ(late.open((root / "run").string(), "P"), cInstanceEvent::eOpened::alreadyExisted);
    fs::remove(wake);
    std::ofstream(wake) << "data";
    EXPECT_FALSE(late.set());
    EXPECT_EQ(fs::file_size(wake), 4u);
}

// A second program ends at once, says why on standard error, and wakes the
// first. Where no window reaches a person (the offscreen platform, no
// display at all) it opens none: a message box there would wait for ever,
// and an application object without a display would end the process.
TEST_F(SingleInstance, TheProgramStartedASecondTimeEndsAtOnceAndSaysWhy) {
    struct Case {
        const char* name;
        bool firstListens;
        bool offscreen;   // else no platform and no display named
    } cases[] = {
        {"woken, offscreen", true, true},
        {"not listening, offscreen", false, true},
        {"woken, no display", true, false},
    };
    const fs::path wake = root / "run" / (std::string(cTarvosApp::instanceName) + ".wake");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cTarvosApp first;
        ASSERT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));
        if (!c.firstListens) {
            ASSERT_TRUE(fs::remove(wake));
        }

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "run").string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((root / "config").string()));
        if (c.offscreen) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
                env.remove(QString::fromLatin1(name));
            }
        }
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(KARSOLIN_PROGRAM_DIR "/karsolin"), {});
        // A second program that went on, or waited on a box, would run until
        // closed: that it ends at all is what counts (the bound only allows
        // for a slow, loaded machine).
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("karsolin: ") + laterInstanceText(c.firstListens))) << said.toStdString();
        EXPECT_EQ(first.wasWoken(), c.firstListens);
        // It created nothing: no settings, no per-user store.
        EXPECT_FALSE(fs::exists(root / "config" / "karsolin" / "Karsolin.ini"));
        EXPECT_FALSE(fs::exists(root / "config" / "karsolin" / "registry.ini"));
    }
}

// In-process, where the application object exists, the reason is also shown
// in a box: what the first instance does decides what it says.
TEST_F(SingleInstance, StartUpStopsAtALaterInstanceWithTheReasonInABoxAndNoWindow) {
    testApplication();
    for (bool firstListens : {true, false}) {
        SCOPED_TRACE(firstListens ? "woken" : "not listening");
        cTarvosApp first;
        ASSERT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));
        if (!firstListens) {
            ASSERT_TRUE(fs::remove(root / "run" / (std::string(cTarvosApp::instanceName) + ".wake")));
        }
        std::vector<sMessageBoxRequest> boxes;
        const MessageBoxHook previous = setMessageBoxHook([&](const sMessageBoxRequest& r) {
            boxes.push_back(r);
            return int(mrOk);
        });
        const eStartup result = startProgram();
        setMessageBoxHook(previous);

        EXPECT_EQ(result, eStartup::laterInstance);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, laterInstanceText(firstListens));
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("already running")));
        EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Karsolin"));
        EXPECT_EQ(MainForm, nullptr);
        EXPECT_EQ(endProgram(), 0);
        destroyForms();
        EXPECT_EQ(first.wasWoken(), firstListens);
        EXPECT_FALSE(fs::exists(root / "config" / "karsolin" / "Karsolin.ini"));
    }
}

// No event for the OBD module can be had (no descriptor left): start-up ends
// with "Initialization error" before the application object exists, and the
// program ends without anything left to take down.
TEST_F(SingleInstance, WithoutTheObdEventStartUpEndsWithInitializationError) {
    testApplication();
    std::vector<sMessageBoxRequest> boxes;
    const MessageBoxHook previous = setMessageBoxHook([&](const sMessageBoxRequest& r) {
        boxes.push_back(r);
        return int(mrOk);
    });
    // What the failed start runs once first: a sanitizer's first check of an
    // object's type needs descriptors of its own, and there will be none.
    cLog::instance();
    { const cEvent warm(true, false); }
    showException(_("Initialization error"));
    boxes.clear();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const eStartup result = startProgram();
    setrlimit(RLIMIT_NOFILE, &saved);
    setMessageBoxHook(previous);

    EXPECT_EQ(result, eStartup::failed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Initialization error"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
    EXPECT_EQ(gObdEvent, nullptr);
    EXPECT_EQ(gApp, nullptr);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(endProgram(), 0);
    destroyForms();
    EXPECT_FALSE(fs::exists(root / "config" / "karsolin" / "Karsolin.ini"));
}

TEST(ProgramVersion, ShortAndLongForms) {
    struct Case {
        unsigned major, minor, release, build;
        bool longForm;
        const char* text;
    } cases[] = {
        {1, 1, 5, 0, true, "1.1.5"}, {1, 1, 5, 2, true, "1.1.5 rc2"}, {1, 1, 5, 2, false, "1.1"},
        {10, 0, 12, 0, true, "10.0.12"}, {0, 1, 0, 0, false, "0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cApp::formatVersion(c.major, c.minor, c.release, c.build, c.longForm), c.text) << c.text;
    }
    // The build's own version has the long form's shape.
    const std::string v = cApp::versionString(true);
    EXPECT_FALSE(v.empty());
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
    EXPECT_EQ(cApp::versionString(false), v.substr(0, v.rfind('.')));
}
