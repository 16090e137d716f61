/*
 * Gives each window test a private program environment and puts the old one back afterwards. SetUp
 * makes a temporary folder tree, points environment variables and program folders into it, swaps
 * the global objects for fresh ones and installs a hook that answers message boxes. The test then
 * creates the windows, emulators and catalogues it needs. TearDown takes down the daemon and the
 * windows while the globals still exist, then the emulators and globals, and at last the variables
 * and the folder.
 */
#pragma once

// The main window on its own: the globals the program would create (live
// tree with its offline defaults, capabilities, settings file, OBD module),
// a private per-user config folder, program folder, locale folder and port
// list, recorded message boxes, and catalogues built with msgfmt.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_shell_hooks.h"
#include "app/Gui_main.h"
#include "app/Gui_passwd_get.h"
#include "app/Gui_watch.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "controller_emulator_tarvos.h"
#include "device_daemon_on_port.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "gui/config/Gui_config.h"
#include "gui/config/Gui_gas_inj_config.h"
#include "gui/debug/Gui_debug.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"
#include "app/Gui_main_texts.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "obd/Obd_zentro_module.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_translation.h"
#include "platform/base/Msw_user_store.h"
#include "test_application.h"

namespace main_window_test {

namespace fs = std::filesystem;

// Sets an environment variable for the fixture's lifetime.
class ScopedEnv {
public:
    // Remembers the old value, or that there was none, before changing it. The name is kept as a
    // bare pointer, so it must outlive the object; a literal does.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            // An absent value removes the variable, which differs from setting it to an empty
            // text.
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        char pattern[] = "/tmp/karsolin-mainwin-XXXXXX";
        // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array.
        // A failure ends SetUp here, before any global is replaced.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        configHome = root / "config";
        programDir = root / "program";
        localeDir = root / "locale";
        ttyDir = root / "sys-tty";
        for (const fs::path& p : {configHome, programDir, localeDir, ttyDir}) fs::create_directories(p);

        envs_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", configHome.string()));
        // The user's data folder, made when the settings name none.
        envs_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root / "share").string()));
        // Removed so that ports named in the developer's environment do not reach the tests;
        // offerPorts sets it again.
        envs_.push_back(std::make_unique<ScopedEnv>("KARSOLIN_EXTRA_PORTS", std::nullopt));
        // Kept apart from the other variables because setSystemLanguage changes it during a test.
        language_ = std::make_unique<ScopedEnv>("LANGUAGE", "en");
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            envs_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        }

        // The folder is empty, so it lists no serial ports of the machine.
        setSystemTtyFolder(ttyDir.string());
        TMainForm::setProgramFolder(programDir.string());
        // Translations are process-wide, so those of an earlier test are dropped before the new
        // folder is set.
        i18n::resetTranslations();
        i18n::setLocaleFolder(localeDir.string());

        // The globals are saved before they are replaced, and TearDown restores these same
        // pointers.
        savedDevice_ = gDevice;
        savedVelmora_ = gVelmora;
        savedIni_ = gIniFile;
        savedObd_ = gObdModule;
        gDevice = new cDevTarvos;
        setTreeDefaults(*gDevice);
        savedLedger_ = gWriteLedger;
        // release hands the ledger over to the bare global pointer, so TearDown has to delete it.
        gWriteLedger = makeLiveWriteLedger().release();
        gVelmora = new cVelmora;
        // The path lies under the private config folder. SetUp does not create its "karsolin"
        // subfolder.
        gIniFile = new cIniFile(settingsFile().string());
        gObdModule = new cObdModule;
        gObdModule->setProgramFolder(KARSOLIN_PROGRAM_DIR);
        // The windows reach the main window and each other as in the program.
        registerShellHooks();

        // The hook captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& request) {
            boxes.push_back(request);
            // Queued answers are used up in order, whatever buttons the box has. A test that
            // expects one more box than it queued gets the default below.
            if (!answers.empty()) {
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            }
            // The default for a Yes/No box is No, so a test must queue mrYes for the action to go
            // ahead.
            return request.buttons == TMsgButtons::YesNo ? int(mrNo) : int(mrOk);
        });
    }

    void TearDown() override {
        // The daemon goes first, because it reports to the windows deleted next.
        stopAndDeleteDeviceDaemon();
        destroyMainWindow();
        destroyWorkspaceWindows();
        // All emulators are stopped before the first one is destroyed.
        for (auto& e : emulators) e->stop();
        emulators.clear();
        delete gObdModule;
        delete gIniFile;
        delete gVelmora;
        delete gWriteLedger;
        gWriteLedger = savedLedger_;
        // Deletes the test's own tree; the saved one comes back on the next line. A test that
        // replaces gDevice must leave something here that may be deleted.
        delete gDevice;
        gDevice = savedDevice_;
        gVelmora = savedVelmora_;
        gIniFile = savedIni_;
        gObdModule = savedObd_;
        setMessageBoxHook(previousHook_);
        // The usual Linux folder is set by name, as the former value was not saved.
        setSystemTtyFolder("/sys/class/tty");
        TMainForm::setProgramFolder("");
        i18n::resetTranslations();
        // Each ScopedEnv puts its variable back as it is destroyed, which also undoes what
        // offerPorts set.
        envs_.clear();
        language_.reset();
        std::error_code ignored;
        // The error code overload does not throw on a file system error, so a leftover file cannot
        // break the teardown.
        fs::remove_all(root, ignored);
    }

    // The system's language as the environment gives it.
    void setSystemLanguage(const std::string& code) { language_->set(code); }

    fs::path settingsFile() const { return configHome / "karsolin" / "Karsolin.ini"; }
    std::string userStoreFile() const { return cUserStore::fileFor("karsolin"); }

    // The main window as the program creates it; formsCreated as the program
    // entry sets it once every window exists.
    TMainForm* createMainWindow() {
        // Call it once per test, or after destroyMainWindow: a second call would overwrite the
        // pointer to the first window.
        MainForm = new TMainForm;
        return MainForm;
    }

    void destroyMainWindow() {
        delete MainForm;
        // Cleared so that TearDown may run this again after a test has already destroyed the
        // window; deleting null does nothing.
        MainForm = nullptr;
    }

    // The windows a device daemon reports to besides the main window.
    void createWorkspaceWindows() {
        // The windows live in the program's global pointers, where other code finds them. TearDown
        // deletes them.
        ConfigForm = new TConfigForm;
        CalibForm = new TCalibForm;
        DisplayForm = new TDisplayForm;
        AutoIdleForm = new TAutoIdleForm;
        AutoDriveForm = new TAutoDriveForm;
        GetPasswdForm = new TGetPasswdForm;
        DiagForm = new TDiagForm;
        DebugForm = new TDebugForm;
        PrecalibForm = new TPrecalibForm;
        WatchForm = new TWatchForm;
        GasInjConfigForm = new TGasInjConfigForm;
    }

    void destroyWorkspaceWindows() {
        // The comma makes two steps of each line, delete and then clear, so the function may be
        // called twice or without any windows made.
        delete ConfigForm, ConfigForm = nullptr;
        delete CalibForm, CalibForm = nullptr;
        delete DisplayForm, DisplayForm = nullptr;
        delete AutoIdleForm, AutoIdleForm = nullptr;
        delete AutoDriveForm, AutoDriveForm = nullptr;
        delete GetPasswdForm, GetPasswdForm = nullptr;
        delete DiagForm, DiagForm = nullptr;
        delete DebugForm, DebugForm = nullptr;
        delete PrecalibForm, PrecalibForm = nullptr;
        delete WatchForm, WatchForm = nullptr;
        delete GasInjConfigForm, GasInjConfigForm = nullptr;
    }

    // An emulated controller on a pseudo-terminal serving the controller's
    // tree; stopped by the fixture.
    cControllerEmulator* startEmulator(eMaVersion version, unsigned firmware,
                                       const std::function<void(cDevTarvos&)>& fill = {}) {
        // The fixture keeps ownership; the returned pointer is valid until TearDown clears the
        // list.
        emulators.push_back(makeTarvosControllerEmulator(version, firmware, fill));
        // A failed start marks the test as failed but does not end it, so the caller still gets
        // the pointer.
        EXPECT_EQ(emulators.back()->start(), 0);
        return emulators.back().get();
    }

    // The ports offered besides the machine's own (none in tests).
    void offerPorts(const std::vector<std::string>& names) {
        std::string list;
        // Joins the names with colons: "a" and "b" give "a:b". An empty list sets an empty value.
        for (const auto& n : names) list += (list.empty() ? "" : ":") + n;
        setenv("KARSOLIN_EXTRA_PORTS", list.c_str(), 1);
    }

    // A catalogue "<code>.lc" in the locale folder, compiled with msgfmt from
    // the given translations.
    void makeCatalogue(const std::string& code, const std::vector<std::pair<std::string, std::string>>& entries,
                       const fs::path& folder = {}) {
        const fs::path target = folder.empty() ? localeDir : folder;
        const fs::path po = root / (code + ".po");
        {
            // The inner block closes the stream, so the whole text is on disk before msgfmt reads
            // it.
            std::ofstream out(po);
            // The entry with the empty msgid is the catalogue's header; its charset tells msgfmt
            // to read the texts as UTF-8.
            out << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
            for (const auto& [id, text] : entries) {
                out << "msgid \"" << escape(id) << "\"\nmsgstr \"" << escape(text) << "\"\n\n";
            }
        }
        const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
        // A failed ASSERT leaves just this function, so the calling test goes on without the
        // catalogue unless it checks for a fatal failure.
        ASSERT_FALSE(msgfmt.isEmpty()) << "msgfmt is needed to build the catalogues";
        const int r = QProcess::execute(msgfmt, {QStringLiteral("-o"), QString::fromStdString((target / (code + ".lc")).string()),
                                                  QString::fromStdString(po.string())});
        ASSERT_EQ(r, 0);
    }

    // The texts of the message boxes shown so far.
    std::vector<QString> boxTexts() const {
        std::vector<QString> texts;
        for (const auto& b : boxes) texts.push_back(b.text);
        return texts;
    }

    std::string settingsText() const {
        // A missing settings file gives an empty text, not an error.
        std::ifstream in(settingsFile());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Makes a text fit between the quotes of a .po entry: a line break becomes backslash and n,
    // while quotes and backslashes get a backslash in front.
    static std::string escape(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') {
                out += "\\n";
            } else if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else {
                out += c;
            }
        }
        return out;
    }

    // The four other folders lie under root, so removing root removes them too.
    fs::path root, configHome, programDir, localeDir, ttyDir;
    std::vector<sMessageBoxRequest> boxes;
    std::deque<int> answers;   // answers of the next boxes; then Ok, or No for Yes/No
    std::vector<std::unique_ptr<cControllerEmulator>> emulators;

private:
    std::vector<std::unique_ptr<ScopedEnv>> envs_;
    std::unique_ptr<ScopedEnv> language_;
    cDevTarvos* savedDevice_ = nullptr;
    cWriteLedger* savedLedger_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
    cIniFile* savedIni_ = nullptr;
    cObdModule* savedObd_ = nullptr;
    // Holds what setMessageBoxHook returned in SetUp, for TearDown to pass back.
    MessageBoxHook previousHook_;
};

}  // namespace main_window_test
