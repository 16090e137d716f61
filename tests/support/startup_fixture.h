#pragma once

// The whole program started in-process as its entry starts it, against an
// emulated controller offered through KARSOLIN_EXTRA_PORTS: private per-user
// config and runtime folders (no real settings are touched), no machine
// ports, the program's folder of the build for the read-only data, recorded
// message boxes, and the daemon reports every window receives.

#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_forms.h"
#include "app/App_program.h"
#include "app/Gui_main.h"
#include "app/Gui_main_texts.h"
#include "app/core/App_tarvos.h"
#include "app/core/App_vis_daemon.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "framework/Ipc_daemon_messages.h"
#include "main_window_fixture.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_window_messages.h"
#include "platform/base/Msw_translation.h"
#include "test_application.h"

namespace startup_test {

namespace fs = std::filesystem;
using main_window_test::ScopedEnv;

// One daemon report as a window received it.
struct sReceived {
    QObject* window;
    unsigned message;
    int code;
    bool stale;   // its daemon had been deleted by then
};

// Records the daemon reports of the windows it watches, before the windows
// handle (or drop) them.
class ReportRecorder : public QObject {
public:
    void watch(QObject* window) {
        if (window) window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            received.push_back({watched, m->message, m->code, cWindowMessageTarget::isStale(*m)});
        }
        return false;
    }
    // The windows that received a report, in order, of those from daemons
    // still alive when it was handled.
    std::vector<QObject*> receivers(unsigned message, int code) const {
        std::vector<QObject*> out;
        for (const auto& r : received) {
            if (r.message == message && r.code == code && !r.stale) out.push_back(r.window);
        }
        return out;
    }
    std::vector<sReceived> received;
};

class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        char pattern[] = "/tmp/karsolin-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        configHome = root / "config";
        runtimeDir = root / "run";
        localeDir = root / "locale";
        ttyDir = root / "sys-tty";
        for (const fs::path& p : {configHome, runtimeDir, localeDir, ttyDir}) fs::create_directories(p);
        fs::permissions(runtimeDir, fs::perms::owner_all);

        emulator = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
        ASSERT_EQ(emulator->start(), 0);

        envs_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", configHome.string()));
        // The user's data folder, made when the settings name none.
        envs_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root / "share").string()));
        envs_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtimeDir.string()));
        envs_.push_back(std::make_unique<ScopedEnv>("KARSOLIN_EXTRA_PORTS", emulator->portName()));
        envs_.push_back(std::make_unique<ScopedEnv>("LANGUAGE", "en"));
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            envs_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        }
        setSystemTtyFolder(ttyDir.string());
        TMainForm::setProgramFolder(KARSOLIN_PROGRAM_DIR);
        i18n::resetTranslations();
        i18n::setLocaleFolder(localeDir.string());

        previousBoxHook_ = setMessageBoxHook([this](const sMessageBoxRequest& request) {
            boxes.push_back(request.text);
            return request.buttons == TMsgButtons::YesNo ? int(mrNo) : int(mrOk);
        });
        previousDialogHook_ = setFileDialogHook([this](const sFileDialogRequest& request) {
            dialogs.push_back(request);
            return dialogAnswer;
        });
    }

    void TearDown() override {
        endProgram();
        destroyForms();
        setStartupProgressObserver({});
        setFileDialogHook(previousDialogHook_);
        setMessageBoxHook(previousBoxHook_);
        if (emulator) emulator->stop();
        setSystemTtyFolder("/sys/class/tty");
        TMainForm::setProgramFolder("");
        i18n::resetTranslations();
        envs_.clear();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Start-up as the program entry runs it; the recorder watches every
    // window from the moment it exists.
    eStartup start() {
        setStartupProgressObserver([this](int step, int barPosition, const std::string& window) {
            progress.push_back({step, barPosition, window});
            for (QWidget* w : QApplication::topLevelWidgets()) recorder.watch(w);
            if (onProgress) onProgress(step, window);
        });
        return startProgram();
    }

    static bool identityShown() {
        return MainForm && !MainForm->EcuTypeLL->isHidden() && !MainForm->ConnStatusLL->isHidden();
    }

    // Connected: the device daemon has read the controller, the identity is
    // shown and the live daemon answers live. The line's part is quick (the
    // far end and the device thread run raised); what takes long on a busy
    // machine is the window thread, at the normal priority, handling the
    // reports that show the identity: under a sanitizer beside busy loops it
    // can get a tenth of a core, so the bound is that of a stalled program,
    // not of a slow one.
    static bool waitConnected(int ms = 60000) {
        return pumpEventsUntil(
            [] { return gDevDaemon && gDevDaemon->isReady() && identityShown() && gVisDaemon && gVisDaemon->isLive(); },
            ms);
    }

    // Which part of a connection is missing, for a failure's message.
    static std::string connectionState() {
        std::string s = !gDevDaemon ? "no device daemon" : gDevDaemon->isReady() ? "device daemon ready" : "device daemon not ready";
        s += identityShown() ? ", identity shown" : ", identity not shown";
        s += !gVisDaemon ? ", no live daemon" : gVisDaemon->isLive() ? ", live" : ", not live";
        if (MainForm) s += ", status \"" + MainForm->StatusLL->text().toStdString() + "\"";
        return s;
    }

    static void pumpFor(int ms) { pumpEventsUntil([] { return false; }, ms); }

    std::string settingsText() const {
        std::ifstream in(configHome / "karsolin" / "Karsolin.ini");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    struct sProgress {
        int step;
        int barPosition;
        std::string window;
    };

    fs::path root, configHome, runtimeDir, localeDir, ttyDir;
    std::unique_ptr<cControllerEmulator> emulator;
    std::vector<sProgress> progress;
    std::function<void(int, const std::string&)> onProgress;
    ReportRecorder recorder;
    std::vector<QString> boxes;
    std::vector<sFileDialogRequest> dialogs;
    std::optional<QString> dialogAnswer;   // the file dialog's answer; nothing: cancelled

private:
    std::vector<std::unique_ptr<ScopedEnv>> envs_;
    MessageBoxHook previousBoxHook_;
    FileDialogHook previousDialogHook_;
};

}  // namespace startup_test
