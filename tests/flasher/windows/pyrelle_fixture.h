/*
 * Gives the tests of Pyrelle's windows a small world of their own, in which what the windows ask
 * of the outside is answered from the fixture's members. SetUp installs hooks that apply to the
 * whole process, open() builds the windows from setup(), and TearDown destroys the windows before
 * it takes the hooks away. The lambdas read the members when they are called, so a test can change
 * the clock, the ports or the answers while a window is open. What the windows ask for is recorded
 * in members too, for the test to check afterwards.
 */
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "firmware_file_builder.h"
#include "framework/Bs_data_file.h"
#include "flasher/Fl_sound.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/windows/Gui_get_passwd.h"
#include "flasher/windows/Gui_main.h"
#include "flasher/windows/Pyr_program.h"
#include "flasher_test_worker.h"
#include "platform/Msw_application.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_message_box.h"
#include "platform/base/Msw_translation.h"
#include "pty_peer.h"
#include "test_application.h"

namespace fs = std::filesystem;

// A key pressed on a window, as the keyboard delivers it.
inline void press(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the window has handled it when press returns.
    QCoreApplication::sendEvent(target, &down);
}

// A module driver that tests switch on and off.
class cTestModuleDriver : public pyrelle::cModuleDriver {
public:
    // Reports the switch and does not set it: loading succeeds only if the test has set loaded
    // beforehand, and after unload() it fails until the test sets it again.
    bool load() override { return loaded; }
    void unload() override { loaded = false; }
    bool isLoaded() const override { return loaded; }
    bool loaded = false;
};

// Sets an environment variable for one test.
class ScopedEnv {
public:
    // Keeps the pointer and not a copy of the name, so the name must outlive this object, as a
    // string literal does. A null value removes the variable for the test.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before the change, since setenv may invalidate what getenv returned. A variable
        // that was not set leaves old_ without a value, which the destructor tells apart from one
        // set to an empty text.
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Pyrelle's main window and password dialog on a pseudo-terminal port, with
// scripted workers, a settings file of its own, answered message boxes and
// file dialogs, a clock by hand and recorded sounds.
class PyrelleTest : public ::testing::Test {
protected:
    // The clock counts in days, so a second is 1/86400 of a unit: adding 30 * kSecond moves it on
    // by half a minute.
    static constexpr double kSecond = 1.0 / 86400.0;

    void SetUp() override {
        testApplication();
        // A parameterised test's name has a slash: one folder all the same,
        // so that TearDown leaves nothing behind.
        std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(testName.begin(), testName.end(), '/', '-');
        // The process id keeps test programs running side by side apart, the test's name the tests
        // within one program.
        dir_ = fs::temp_directory_path() / ("pyrelle-win-" + std::to_string(::getpid()) + "-" + testName);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settingsPath = (dir_ / "config" / "Pyrelle.ini").string();
        i18n::resetTranslations();
        pyrelle::useCarriedCatalogues(KARSOLIN_PROGRAM_DIR);
        setApplicationTitle(QStringLiteral("Pyrelle"));
        setMessageBoxHook([this](const sMessageBoxRequest& r) {
            boxes.push_back(r);
            // Without a queued answer the box is answered Yes. With boxAnswers holding one mrNo,
            // the first box gets No and each later one Yes.
            if (boxAnswers.empty()) return int(mrYes);
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        });
        setFileDialogHook([this](const sFileDialogRequest& r) -> std::optional<QString> {
            dialogs.push_back(r);
            // The type is switched before the choice is looked at, so it takes effect even when no
            // file is chosen. Unlike the box answers, chosenFile is not used up and serves each
            // later dialog too.
            if (switchTypeTo) r.switchType(*switchTypeTo);
            if (!chosenFile) return std::nullopt;
            return QString::fromStdString(*chosenFile);
        });
        pyrelle::setSoundPlayer([this](unsigned char cue) { sounds.push_back(cue); });
        ports = {peer.path()};
    }

    void TearDown() override {
        // The windows go while the hooks, the clock and the driver they were given still exist.
        passwd.reset();
        form.reset();
        // The hooks hold a pointer to this fixture, so they must be gone before it is destroyed; a
        // later box would otherwise write into a dead object.
        setMessageBoxHook({});
        setFileDialogHook({});
        pyrelle::setSoundPlayer({});
        i18n::resetTranslations();
        fs::remove_all(dir_);
    }

    pyrelle::sMainFormSetup setup(std::vector<std::string> args = {}) {
        pyrelle::sMainFormSetup s;
        s.args = std::move(args);
        s.programFolder = KARSOLIN_PROGRAM_DIR;
        s.settingsPath = settingsPath;
        s.dataFolder = dataFolder();
        s.seeds = seeds;
        s.workers = workers.factories();
        // Handed over by address: the fixture keeps the driver, and a test can switch it while the
        // window is open.
        s.moduleDriver = &driver;
        s.listPorts = [this] { return ports; };
        s.now = [this] { return clock; };
        return s;
    }

    // The windows as the program makes them, the start language applied.
    pyrelle::TMainForm& open(std::vector<std::string> args = {}) {
        // A second open() in one test acts as a restart: the old windows are gone before the new
        // ones are built, while the settings file and the recorded boxes, sounds and closedCount
        // stay.
        passwd.reset();
        form.reset();
        form = std::make_unique<pyrelle::TMainForm>(setup(std::move(args)));
        passwd = std::make_unique<pyrelle::TGetPasswdForm>();
        form->setPasswordDialog(passwd.get());
        QObject::connect(form.get(), &pyrelle::TMainForm::closed, [this] { ++closedCount; });
        form->applyStartLanguage();
        form->Show();
        return *form;
    }

    // A firmware file in the test's folder.
    std::string firmware(const std::string& name, std::uint8_t type = 4, std::uint8_t format = 2,
                         const std::string& text = "S113C000000102030405060708090A0B0C0D0E0FB4\r\n") {
        sFirmwareRecipe s;
        s.format = format;
        s.controllerType = type;
        // The default text is one S1 record: its count of 13 hex is 19 bytes, two for the address
        // C000, sixteen of data and one checksum. Count, address and data add up to 14B hex, and
        // the complement of the low byte 4B is B4.
        s.text = text;
        // The same seeds that setup() gives the window; a test that wants other seeds must set
        // them before both calls.
        s.keySeed = seeds.keySeed;
        s.ivSeed = seeds.ivSeed;
        const std::string path = (dir_ / name).string();
        writeFileBytes(path, buildFirmwareFile(s));
        return path;
    }
    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        writeFileBytes(path, bytes);
        return path;
    }

    // Presses Program (answering the question with Yes) and waits until the
    // run has ended and its result is shown.
    void programAndWait(const std::string& path) {
        form->PathED->setText(QString::fromStdString(path));
        form->ProgramBtn->click();
        waitForEnd();
    }
    // If the click started no run, the condition holds from the outset. A time-out here ends only
    // this function, so the calling test goes on unless it checks for a fatal failure.
    void waitForEnd() { ASSERT_TRUE(pumpEventsUntil([this] { return !form->isRunning(); })); }
    bool waitForRuns(std::size_t n) {
        // Both conditions are needed when one run leads to another: between the two, nothing is
        // running although the second is still to come.
        return pumpEventsUntil([&] { return workers.runs().size() >= n && !form->isRunning(); });
    }

    // The user's data folder of the test (not made beforehand).
    std::string dataFolder() const { return (dir_ / "data").string(); }

    QString status() const { return form->StatusLL->text(); }
    bool statusIsRed() const { return form->StatusLL->palette().color(QPalette::WindowText) == pyrelle::errorRed; }
    std::string settings() const {
        std::string text;
        readDataFile(settingsPath, 1 << 20, text);
        return text;
    }

    fs::path dir_;
    std::string settingsPath;
    cPtyPeer peer;
    std::vector<std::string> ports;
    cTestModuleDriver driver;
    pyrelle::sCipherSeeds seeds = pyrelle::defaultCipherSeeds();
    cScriptedWorkers workers;
    double clock = 45000.0;
    std::vector<sMessageBoxRequest> boxes;
    std::deque<int> boxAnswers;
    std::vector<sFileDialogRequest> dialogs;
    std::optional<std::string> chosenFile;
    std::optional<int> switchTypeTo;
    std::vector<unsigned char> sounds;
    int closedCount = 0;
    // Declared after the members that setup() passes on, so that the windows are destroyed before
    // them even without TearDown.
    std::unique_ptr<pyrelle::TMainForm> form;
    std::unique_ptr<pyrelle::TGetPasswdForm> passwd;
};
