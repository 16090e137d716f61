// The whole program against damaged or unusual settings and data files: what
// editors save reads, what cannot be read is kept and reported, data files
// that are no files or far too large are refused without stopping the
// start-up, and the signals that ask the program to end run its normal
// shutdown.

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "app/App_unreadable_settings.h"
#include "app/core/App_sensor_tables.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_shutdown_signals.h"
#include "platform/base/Msw_user_store.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// UTF-8 text (ASCII and two-byte characters) as UTF-16 little-endian with
// its byte-order mark.
std::string utf16WithMark(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0) c = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// A file's size and first bytes: enough to tell it again, and cheap for a
// file of hundreds of megabytes. Empty for anything but a regular file.
std::string keptContents(const fs::path& path) {
    if (!fs::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return std::to_string(fs::file_size(path)) + ":" + head;
}

std::string crLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const std::string workshopSection = "[Software\\Halvern System\\Brindlecote\\Settings]\n";

class StartupSettings : public StartupFixture {
protected:
    fs::path settingsFile() const { return configHome / "karsolin" / "Karsolin.ini"; }
    fs::path storeFile() const { return configHome / "karsolin" / "registry.ini"; }

    // The settings of a workshop that has used the program for a while.
    std::string usedSettings() const {
        return "[Config]\nEcuInterface=" + emulator->portName() +
               "\nLanguage=en\nDataDir=/home/werkstatt/Fahrzeugdaten\nBaudrate=38400\n\n[Other]\nFlag=1\n";
    }
    static std::string usedStore() {
        return workshopSection + "Company=Gas Works\\r\\nStation Road 1\nName=A. Fitter\nContact=+00 123\n";
    }

    // Ends the program as the entry does after its message loop.
    static void endAsTheEntryDoes() {
        endProgram();
        destroyForms();
    }
};

// Runs in another working folder for its lifetime.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

}  // namespace

// What an editor saves reads: every key survives the start, the first
// connection, the language and the exit, and the workshop texts come back.
TEST_F(StartupSettings, SettingsSavedByOtherEditorsKeepEveryKeyAfterStartAndExit) {
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> encode;
    } cases[] = {
        {"UTF-8 byte-order mark, CR LF", [](const std::string& t) { return "\xEF\xBB\xBF" + crLf(t); }},
        {"UTF-16 with byte-order mark, CR LF", [](const std::string& t) { return utf16WithMark(crLf(t)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(settingsFile(), c.encode(usedSettings()));
        writeBytes(storeFile(), c.encode(usedStore()));
        boxes.clear();

        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        EXPECT_EQ(MainForm->CompanyMM->toPlainText(), QStringLiteral("Gas Works\nStation Road 1"));
        EXPECT_EQ(MainForm->MechanicED->text(), QStringLiteral("A. Fitter"));
        EXPECT_EQ(MainForm->EcuIFaceCB->currentData().toString(), QString::fromStdString(emulator->portName()));
        endAsTheEntryDoes();
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();

        const cIniFile settings(settingsFile().string());
        EXPECT_EQ(settings.readString("Config", "DataDir", ""), "/home/werkstatt/Fahrzeugdaten");
        EXPECT_EQ(settings.readString("Config", "EcuInterface", ""), emulator->portName());
        EXPECT_EQ(settings.readString("Config", "Baudrate", ""), "38400");
        EXPECT_EQ(settings.readString("Other", "Flag", ""), "1");
        const cUserStore store(storeFile().string());
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Company", ""), "Gas Works\r\nStation Road 1");
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Contact", ""), "+00 123");
        EXPECT_FALSE(fs::exists(settingsFile().string() + ".bak"));
        EXPECT_FALSE(fs::exists(storeFile().string() + ".bak"));
    }
}

// A settings file that cannot be read is never replaced unseen: a file is
// kept as <name>.bak, anything else is left alone, and either is reported
// once while the program goes on with defaults.
TEST_F(StartupSettings, UnreadableSettingsFilesAreKeptAndReportedOnce) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool kept;
    } cases[] = {
        {"binary", [](const fs::path& p) { writeBytes(p, std::string("\x7F" "ELF\x02\x01\x01\0\0\0[Config]\n", 19)); },
         true},
        {"keys without a section", [](const fs::path& p) { writeBytes(p, "DataDir=/home/w\nName=A. Fitter\n"); }, true},
        {"larger than a settings file can be",
         [](const fs::path& p) {
             writeBytes(p, "[Config]\n");
             fs::resize_file(p, 400u * 1024 * 1024);
         },
         true},
        {"a named pipe",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(configHome / "karsolin", ignored);
        c.make(settingsFile());
        c.make(storeFile());
        const std::string settingsKept = keptContents(settingsFile());
        const std::string storeKept = keptContents(storeFile());
        boxes.clear();

        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        ASSERT_TRUE(pumpEventsUntil([&] { return boxes.size() >= 2; }));
        const std::string settingsCopy = settingsFile().string() + ".bak";
        const std::string storeCopy = storeFile().string() + ".bak";
        std::vector<QString> expected = {
            unreadableSettingsMessage({settingsFile().string(), c.kept ? settingsCopy : ""}),
            unreadableSettingsMessage({storeFile().string(), c.kept ? storeCopy : ""}),
        };
        EXPECT_EQ(std::vector<QString>(boxes.begin(), boxes.begin() + 2), expected);
        EXPECT_TRUE(expected[0].startsWith(QStringLiteral("The settings file could not be read:\n") +
                                           QString::fromStdString(settingsFile().string())))
            << expected[0].toStdString();
        endAsTheEntryDoes();

        if (c.kept) {
            EXPECT_EQ(keptContents(settingsCopy), settingsKept);
            EXPECT_EQ(keptContents(storeCopy), storeKept);
            // The program went on with defaults and saved them beside the copies.
            EXPECT_EQ(cIniFile(settingsFile().string()).readString("Config", "Language", ""), "en");
            EXPECT_TRUE(cUserStore(storeFile().string()).keyExists(TMainForm::workshopKey));
            EXPECT_EQ(boxes.size(), 2u) << boxes.back().toStdString();
        } else {
            EXPECT_EQ(fs::status(settingsFile()).type(), fs::file_type::fifo);
            EXPECT_EQ(fs::status(storeFile()).type(), fs::file_type::fifo);
            EXPECT_FALSE(fs::exists(settingsCopy));
            // Nothing could be saved, and that was said too.
            const auto said = [&](const char* text) {
                return std::any_of(boxes.begin(), boxes.end(), [&](const QString& b) { return b.startsWith(text); });
            };
            EXPECT_TRUE(said("The settings could not be saved to\n"));
            EXPECT_TRUE(said("The workshop texts could not be saved to\n"));
        }
        // The next start finds readable files and says nothing of them.
        if (c.kept) {
            boxes.clear();
            ASSERT_EQ(start(), eStartup::running);
            pumpFor(100);
            endAsTheEntryDoes();
            EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
            EXPECT_EQ(keptContents(settingsCopy), settingsKept);
        }
    }
}

// Data files that are pipes or far too large are refused as damaged ones
// are: the start-up goes on, the sensor tables say which and why in one
// message, and the window serves the connection.
TEST_F(StartupSettings, PipesAndHugeDataFilesAreRefusedAndTheStartGoesOn) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"named pipes",
         [](const fs::path& p) {
             fs::remove(p);
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         },
         "it is not a regular file"},
        {"400 MB files",
         [](const fs::path& p) {
             writeBytes(p, "1\n");
             fs::resize_file(p, 400u * 1024 * 1024);
         },
         "the file is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = root / "program";
        const fs::path work = root / "work";
        std::error_code ignored;
        fs::remove_all(program, ignored);
        fs::remove_all(work, ignored);
        fs::remove_all(localeDir, ignored);
        fs::create_directories(program);
        fs::create_directories(work / "obd");
        fs::create_directories(localeDir);
        for (const sSensorTableFile& f : sensorTableFiles) {
            fs::copy_file(fs::path(KARSOLIN_PROGRAM_DIR) / f.fileName, program / f.fileName);
        }
        for (const fs::path& p : {program / "sensor11.dll", program / "sensor23.dll", work / "obd" / "obd-en.txt",
                                  localeDir / "de.lc"}) {
            c.make(p);
        }
        TMainForm::setProgramFolder(program.string());
        main_window_test::ScopedEnv language("LANGUAGE", "de");
        i18n::resetTranslations();
        i18n::setLocaleFolder(localeDir.string());
        const ScopedWorkingFolder inWork(work);
        boxes.clear();

        ASSERT_EQ(start(), eStartup::running);
        const QString reason = QString::fromLatin1(c.reason);
        ASSERT_TRUE(pumpEventsUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(boxes[0], QStringLiteral("sensor11.dll: ") + reason + QStringLiteral("\nsensor23.dll: ") + reason);
        // The window thread runs: the connection is made and shown.
        EXPECT_TRUE(waitConnected());
        bool timerRan = false;
        QTimer::singleShot(10, [&] { timerRan = true; });
        EXPECT_TRUE(pumpEventsUntil([&] { return timerRan; }));
        EXPECT_EQ(boxes.size(), 1u) << boxes.back().toStdString();
        // The other tables were read.
        EXPECT_NE(gSensorTables.entry(1, 0, 0)->values201[100], 0.0f);
        endAsTheEntryDoes();
        gSensorTables = sSensorTables{};
    }
}

// SIGTERM, SIGHUP and SIGINT close the program through its normal path: the
// texts typed in this run and the settings are saved, the daemons stopped.
TEST_F(StartupSettings, ASignalToEndSavesTheTypedTextsThroughTheNormalShutdown) {
    for (int number : cShutdownSignals::caught()) {
        SCOPED_TRACE(number);
        std::error_code ignored;
        fs::remove_all(configHome / "karsolin", ignored);
        writeBytes(settingsFile(), usedSettings());
        const cShutdownSignals caught;
        ASSERT_TRUE(caught.installed());
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        MainForm->CompanyMM->setPlainText(QStringLiteral("Typed Garage\nNew Road 2"));
        MainForm->MechanicED->setText(QStringLiteral("Typed Name"));
        MainForm->ContactED->setText(QStringLiteral("typed@example"));
        gIniFile->writeString("Config", "DataDir", "/typed/folder");

        QTimer::singleShot(50, [number] { kill(getpid(), number); });
        bool stillRunning = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            stillRunning = true;
            QCoreApplication::quit();
        });
        watchdog.start(20000);
        EXPECT_EQ(runMessageLoop(), 0);
        EXPECT_FALSE(stillRunning);
        EXPECT_FALSE(MainForm->isVisible());
        // Nothing the loop left queued ends the modal loops that follow (the
        // shutdown's message box) before their user has answered.
        QCoreApplication::sendPostedEvents();
        QEventLoop nextModal;
        bool answered = false;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            answered = true;
            nextModal.quit();
        });
        answer.start(50);
        nextModal.exec();
        EXPECT_TRUE(answered);
        EXPECT_EQ(endProgram(), 0);
        destroyForms();

        const cUserStore store(storeFile().string());
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Company", ""), "Typed Garage\r\nNew Road 2");
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Name", ""), "Typed Name");
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Contact", ""), "typed@example");
        const cIniFile settings(settingsFile().string());
        EXPECT_EQ(settings.readString("Config", "DataDir", ""), "/typed/folder");
        EXPECT_EQ(settings.readString("Other", "Flag", ""), "1");
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    }
}

// The program itself, ended by SIGTERM from outside (as at logout): it exits
// normally with 0, and its exit path wrote the workshop texts back (in
// UTF-8, where they were read from UTF-16) and the settings.
TEST_F(StartupSettings, TheProgramEndedBySigtermExitsThroughItsNormalPath) {
    writeBytes(settingsFile(), usedSettings());
    writeBytes(storeFile(), utf16WithMark(crLf(usedStore())));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();   // the fixture's user folders
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KARSOLIN_PROGRAM_DIR "/karsolin"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The language is saved once the start-up has applied it.
    auto languageSaved = [&] {
        return cIniFile(settingsFile().string()).readString("Config", "Language", "") == "en" &&
               cIniFile(settingsFile().string()).text().find("EcuInterface") != std::string::npos &&
               emulator->requests().size() > 20;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!languageSaved() && std::chrono::steady_clock::now() < deadline && program.state() == QProcess::Running) {
        program.waitForFinished(50);
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(languageSaved());

    ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(fileBytes(storeFile()).substr(0, 1), "[");   // written back by the exit path
    const cUserStore store(storeFile().string());
    EXPECT_EQ(store.readString(TMainForm::workshopKey, "Company", ""), "Gas Works\r\nStation Road 1");
    EXPECT_EQ(store.readString(TMainForm::workshopKey, "Name", ""), "A. Fitter");
    const cIniFile settings(settingsFile().string());
    EXPECT_EQ(settings.readString("Config", "DataDir", ""), "/home/werkstatt/Fahrzeugdaten");
    EXPECT_EQ(settings.readString("Config", "EcuInterface", ""), emulator->portName());
}
