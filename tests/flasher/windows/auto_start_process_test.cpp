// Pyrelle started by a script without a window (offscreen) to program at
// once in mode 3: whatever happens it ends by itself, says its final status
// in one line on the standard error output, last, and its exit status tells a
// failure from a success. With another number of arguments it says what an
// automatic start takes and ends at once: nobody could click its window.

#include <QElapsedTimer>
#include <QProcess>

#include <cstdint>

#include <ostream>
#include <string>
#include <vector>

#include "pyrelle_fixture.h"
#include "srecord_text_builder.h"
#include "tarvo_bootloader_emulator.h"

namespace {

// Generous: a sanitizer build starting on a busy machine; the point is that
// the program does not wait for anyone.
constexpr int kProgramEndMs = 60000;

// The lines the program wrote as its own on the standard error output (Qt
// and the sanitizers may write others).
std::vector<std::string> pyrelleLines(const std::vector<std::string>& all) {
    std::vector<std::string> lines;
    for (const std::string& line : all) {
        if (line.rfind("pyrelle: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> nonEmptyLines(const QByteArray& errors) {
    std::vector<std::string> lines;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    }
    return lines;
}

}  // namespace

// The program as a script starts it: offscreen, its settings and data in the
// test's folder, its texts in English, the given ports offered besides the
// machine's own.
class PyrelleProcessTest : public PyrelleTest {
protected:
    struct sEnd {
        bool ended = false;
        int exitCode = -1;
        std::vector<std::string> lines;   // the program's own on the standard error output
        std::vector<std::string> all;     // every line there
        std::int64_t ms = 0;              // from the start to the end
    };

    sEnd runProgram(const QStringList& args, const std::string& offered) {
        QProcess pyrelle;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "xdg").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((dir_ / "xdg-data").string()));
        env.insert("LANGUAGE", "en");
        env.insert("KARSOLIN_EXTRA_PORTS", QString::fromStdString(offered));
        pyrelle.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        pyrelle.start(PYRELLE_PROGRAM, args);
        sEnd end;
        if (!pyrelle.waitForStarted(kProgramEndMs)) return end;
        end.ended = pyrelle.waitForFinished(kProgramEndMs);
        end.ms = clock.elapsed();
        if (!end.ended) {
            pyrelle.kill();
            pyrelle.waitForFinished(kProgramEndMs);
            return end;
        }
        end.exitCode = pyrelle.exitStatus() == QProcess::NormalExit ? pyrelle.exitCode() : -1;
        end.all = nonEmptyLines(pyrelle.readAllStandardError());
        end.lines = pyrelleLines(end.all);
        return end;
    }
};

// Each case a test of its own, so that a program that hangs fails its case
// within the test's time.
enum class eScriptedCase { portMissing, portNotOffered, fileMissing, folder, badHeader, goodRun };

namespace {

const char* scriptedCaseText(eScriptedCase c) {
    static const char* const names[] = {"PortMissing", "PortNotOffered", "FileMissing",
                                        "Folder",      "BadHeader",      "GoodRun"};
    return names[static_cast<int>(c)];
}

std::string scriptedCaseName(const ::testing::TestParamInfo<eScriptedCase>& info) {
    return scriptedCaseText(info.param);
}

}  // namespace

// A failing case names itself ("GetParam() = FileMissing"), not its bytes.
void PrintTo(eScriptedCase c, std::ostream* os) { *os << scriptedCaseText(c); }

class PyrelleScriptedStart : public PyrelleProcessTest, public ::testing::WithParamInterface<eScriptedCase> {
protected:
    // "-m3 --port=<port> -s <file>".
    sEnd runScripted(const std::string& port, const std::string& file, const std::string& offered) {
        return runProgram({"-m3", "--port=" + QString::fromStdString(port), "-s", QString::fromStdString(file)},
                          offered);
    }
};

TEST_P(PyrelleScriptedStart, EndsByItselfWithItsStatusLineAndExitStatus) {
    // The controller, and another bootloader that is not offered.
    cTarvoBootloaderEmulator emu, other;
    const auto bytes = countingBytes(64, 3);
    const std::string good = firmware("good.ep4", 4, 2, sRecordText({{0x8000, bytes}}));
    const std::string gone = (dir_ / "gone-port").string();
    struct {
        std::string port;
        std::string file;
        std::string offered;
        std::string line;
    } c{emu.path(), good, emu.path(), ""};
    switch (GetParam()) {
    case eScriptedCase::portMissing:
        c.port = c.offered = gone;
        c.line = "pyrelle: CANNOT OPEN PORT " + gone;
        break;
    case eScriptedCase::portNotOffered:
        // Offered: the machine's ports, then the controller's; named: another.
        c.port = other.path();
        c.line = "pyrelle: PORT NOT FOUND " + other.path();
        break;
    case eScriptedCase::fileMissing:
        c.file = (dir_ / "missing.ep4").string();
        c.line = "pyrelle: FILE NOT FOUND";
        break;
    case eScriptedCase::folder:
        c.file = dir_.string();
        c.line = "pyrelle: Cannot read the file \"" + dir_.string() + "\": The name is a folder";
        break;
    case eScriptedCase::badHeader:
        c.file = firmware("f3.ep4", 4, 3);
        c.line = "pyrelle: UNSUPPORTED FILE FORMAT";
        break;
    case eScriptedCase::goodRun:
        c.line = "pyrelle: operation completed successfully";
        break;
    }
    const sEnd end = runScripted(c.port, c.file, c.offered);
    ASSERT_TRUE(end.ended) << "still running after " << kProgramEndMs << " ms";
    EXPECT_EQ(end.lines, std::vector<std::string>{c.line});
    // The status is the last word, and the headless platform's notices of
    // what it cannot do with a window are not there at all.
    ASSERT_FALSE(end.all.empty());
    EXPECT_EQ(end.all.back(), c.line);
    for (const std::string& line : end.all) EXPECT_EQ(line.find("This plugin does not support"), std::string::npos) << line;
    if (GetParam() == eScriptedCase::goodRun) {
        EXPECT_EQ(end.exitCode, 0);
        for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(emu.flashAt(0x8000 + i), bytes[i]) << i;
        EXPECT_TRUE(emu.started());
        return;
    }
    EXPECT_EQ(end.exitCode, 1);
    // No run began: neither bootloader saw a wake-up.
    EXPECT_TRUE(emu.wakeUpSpeeds().empty());
    EXPECT_TRUE(other.wakeUpSpeeds().empty());
}

INSTANTIATE_TEST_SUITE_P(Mode3, PyrelleScriptedStart,
                         ::testing::Values(eScriptedCase::portMissing, eScriptedCase::portNotOffered,
                                           eScriptedCase::fileMissing, eScriptedCase::folder,
                                           eScriptedCase::badHeader, eScriptedCase::goodRun),
                         scriptedCaseName);

// A mode above 0 with another number of arguments than four starts nothing.
// Without a window nobody could start the run by hand: the program says what
// an automatic start takes and ends at once, without touching a port.
TEST_F(PyrelleProcessTest, AnotherNumberOfArgumentsIsSaidAndEndsAtOnceWithoutAWindow) {
    cTarvoBootloaderEmulator emu;
    const std::string good = firmware("good.ep4", 4, 2, sRecordText({{0x8000, countingBytes(64, 3)}}));
    const QString port = "--port=" + QString::fromStdString(emu.path());
    const QString file = QString::fromStdString(good);
    const struct {
        const char* name;
        QStringList args;
        std::string line;
    } cases[] = {
        // Karsolin passes the family too.
        {"one too many", {"-m3", "--ecu=pemra4", port, "-s", file},
         "pyrelle: -m3 programs at once only with exactly four arguments: -m3 --port=<port> -s <firmware file> "
         "(5 given)"},
        {"no port", {"-m1", "-s", file},
         "pyrelle: -m1 programs at once only with exactly four arguments: -m1 --port=<port> -s <firmware file> "
         "(3 given)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sEnd end = runProgram(c.args, emu.path());
        ASSERT_TRUE(end.ended) << "still running after " << kProgramEndMs << " ms";
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_EQ(end.lines, std::vector<std::string>{c.line});
        // Ended before any window: a start of the program, nothing more.
        EXPECT_LT(end.ms, kProgramEndMs / 2);
        EXPECT_TRUE(emu.wakeUpSpeeds().empty());
    }
}
