// A later start of the program with its message box open ends on SIGTERM,
// SIGINT and SIGHUP as a click on the box would end it: a launcher or script
// that sends them is not left with a process waiting for somebody. The first
// instance's lock and wake pipe stay as they were.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/App_forms.h"
#include "app/App_later_instance.h"
#include "app/App_program.h"
#include "app/Gui_main.h"
#include "app/core/App_tarvos.h"
#include "instance_folders.h"
#include "main_window_fixture.h"
#include "platform/Msw_message_box.h"
#include "platform/base/Msw_shutdown_signals.h"
#include "test_application.h"

namespace fs = std::filesystem;
using main_window_test::ScopedEnv;

namespace {

// Generous: a sanitizer build on a busy machine. What counts is that the
// box closes, and the program ends, without a click at all.
constexpr int kLaterBoxEndMs = 20000;
// For a start of the program (or of the X server) to come so far.
constexpr int kLaterStartMs = 60000;

const char* shutdownSignalName(int number) {
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "another signal";
}

int msLeft(const QDeadlineTimer& deadline) { return static_cast<int>(deadline.remainingTime()); }

// The message box a later start shows, while it is the modal window.
QMessageBox* openLaterInstanceBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// An X server of the test's own (Xvfb on the first free display number),
// so that the second program has a display that reaches a person and shows
// its box there: the offscreen platform counts as nobody's.
class cLaterInstanceDisplay {
public:
    ~cLaterInstanceDisplay() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(kLaterBoxEndMs)) {
            server_.kill();
            server_.waitForFinished(kLaterBoxEndMs);
        }
    }

    // False with why() set when Xvfb is missing or does not come up.
    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            why_ = "Xvfb is not installed (Debian package xvfb)";
            missing_ = true;
            return false;
        }
        // A test program that dies leaves no server behind.
        server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -displayfd: the server takes the first free display number and
        // writes it once it accepts connections.
        server_.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray said;
        const QDeadlineTimer deadline(kLaterStartMs);
        while (!said.contains('\n') && server_.waitForReadyRead(msLeft(deadline))) {
            said += server_.readAllStandardOutput();
        }
        const QByteArray number = said.left(said.indexOf('\n')).trimmed();
        if (number.isEmpty()) {
            why_ = "Xvfb did not start: " + server_.readAllStandardError().toStdString();
            return false;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }

    const QString& display() const { return display_; }
    const std::string& why() const { return why_; }
    bool missingProgram() const { return missing_; }

private:
    QProcess server_;
    QString display_;
    std::string why_;
    bool missing_ = false;
};

class LaterInstanceSignals : public InstanceFolders {
protected:
    LaterInstanceSignals() : InstanceFolders("karsolin-later-signals") {}

    fs::path instanceFile(const char* extension) const {
        return root / "run" / (std::string(cTarvosApp::instanceName) + extension);
    }

    // The later start left the first instance as it was: its lock file and
    // wake pipe are where they were, it still holds the lock (the next start
    // is a later one too) and it still hears the next start's wake-up.
    void expectFirstInstanceUntouched(cTarvosApp& first) const {
        EXPECT_TRUE(fs::exists(instanceFile(".lock")));
        EXPECT_TRUE(fs::is_fifo(instanceFile(".wake")));
        cTarvosApp next;
        EXPECT_FALSE(next.checkFirstInstance(cTarvosApp::instanceName));
        EXPECT_TRUE(next.wakeFirstInstance());
        EXPECT_TRUE(first.wasWoken());
    }

    // A later start writes no settings and no per-user store.
    void expectNothingWritten() const {
        EXPECT_FALSE(fs::exists(root / "config" / "karsolin" / "Karsolin.ini"));
        EXPECT_FALSE(fs::exists(root / "config" / "karsolin" / "registry.ini"));
    }
};

}  // namespace

// In-process, with a real box: each signal closes it, whether it comes
// while the box is open or before (then it waits in the pipe), and the
// start-up ends as after a click.
TEST_F(LaterInstanceSignals, ASignalToEndClosesTheBoxAsAClickWould) {
    testApplication();
    const struct {
        int number;
        bool beforeTheBox;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(shutdownSignalName(c.number)) + (c.beforeTheBox ? " before the box" : " while open"));
        cTarvosApp first;
        ASSERT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));
        // Real boxes: the box stays until something closes it.
        const MessageBoxHook previous = setMessageBoxHook({});
        // Caught, so that the signal cannot end the test program.
        cShutdownSignals caught;
        ASSERT_TRUE(caught.installed());

        QString shownText;
        bool leftOpen = false;
        // Closes a box the signal left open, so that a fault fails the test
        // instead of hanging it.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            if (QMessageBox* box = openLaterInstanceBox()) {
                leftOpen = true;
                box->reject();
            }
        });
        fallback.start(kLaterBoxEndMs);
        if (c.beforeTheBox) {
            ASSERT_EQ(::raise(c.number), 0);
        } else {
            whenModal([&] {
                if (!pumpEventsUntil([] { return openLaterInstanceBox() != nullptr; }, kLaterBoxEndMs)) return;
                shownText = openLaterInstanceBox()->text();
                ::kill(::getpid(), c.number);
            });
        }
        const eStartup result = startProgram();
        fallback.stop();
        setMessageBoxHook(previous);

        EXPECT_EQ(result, eStartup::laterInstance);
        EXPECT_FALSE(leftOpen);
        if (!c.beforeTheBox) {
            EXPECT_EQ(shownText, laterInstanceText(true));
        }
        EXPECT_EQ(openLaterInstanceBox(), nullptr);
        // The box's watch took the signal; nothing is left for a later reader.
        EXPECT_TRUE(caught.takeReceived().empty());
        EXPECT_EQ(MainForm, nullptr);
        EXPECT_EQ(endProgram(), 0);
        destroyForms();
        EXPECT_TRUE(first.wasWoken());
        expectFirstInstanceUntouched(first);
        expectNothingWritten();
    }
}

// The program itself, started a second time where there is a display: it
// shows its box, and each signal ends it with the status a click gives.
TEST_F(LaterInstanceSignals, TheSecondProgramOnADisplayEndsOnEachSignalWhileItsBoxIsOpen) {
    cLaterInstanceDisplay display;
    if (!display.start()) {
        // Only a machine without the program may skip; CI installs it.
        if (display.missingProgram() && !std::getenv("CI")) GTEST_SKIP() << display.why();
        FAIL() << display.why();
    }
    for (int number : cShutdownSignals::caught()) {
        SCOPED_TRACE(shutdownSignalName(number));
        cTarvosApp first;
        ASSERT_TRUE(first.checkFirstInstance(cTarvosApp::instanceName));

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();   // the fixture's folders
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        // Qt's trace of the X events says when the box's window is exposed:
        // from then on it is on the screen, waiting for a click.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.events.debug=true"));
        // The X keyboard library copies counted names with strndup, which
        // AddressSanitizer's strict string checks take for reads past their end.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QStringLiteral(":")) + QStringLiteral("strict_string_checks=0"));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(KARSOLIN_PROGRAM_DIR "/karsolin"), {});
        ASSERT_TRUE(second.waitForStarted(kLaterStartMs));

        QByteArray said;
        const QDeadlineTimer deadline(kLaterStartMs);
        while (!said.contains("XCB_EXPOSE") && second.waitForReadyRead(msLeft(deadline))) {
            said += second.readAllStandardOutput();
        }
        if (!said.contains("XCB_EXPOSE") || second.state() != QProcess::Running) {
            second.kill();
            second.waitForFinished(kLaterBoxEndMs);
            FAIL() << "no box seen on the display; the program said:\n"
                   << (said + second.readAllStandardOutput()).toStdString();
        }

        ASSERT_EQ(::kill(static_cast<pid_t>(second.processId()), number), 0);
        const bool ended = second.waitForFinished(kLaterBoxEndMs);
        if (!ended) {
            second.kill();
            second.waitForFinished(kLaterBoxEndMs);
        }
        said += second.readAllStandardOutput();
        ASSERT_TRUE(ended) << "still waiting for a click " << kLaterBoxEndMs << " ms after the signal";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(said).contains(QStringLiteral("karsolin: ") + laterInstanceText(true)));
        EXPECT_TRUE(first.wasWoken());
        expectFirstInstanceUntouched(first);
        expectNothingWritten();
    }
}
