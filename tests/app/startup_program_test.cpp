// The program's start-up and shutdown run in-process: the windows in their
// order with the splash window's progress, the first connection to an
// emulated controller, the live daemon's windows, the combo boxes, and the
// order and speed of the shutdown.

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/App_combo_boxes.h"
#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_map_editor.h"
#include "app/Gui_passwd_get.h"
#include "app/Gui_passwd_progress.h"
#include "app/common/Gui_passwd_set.h"
#include "app/Gui_service_alert.h"
#include "app/Gui_watch.h"
#include "app/Gui_watch_edit.h"
#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "gui/calib/Gui_dlg_vpow.h"
#include "gui/config/Gui_config.h"
#include "gui/config/Gui_gas_inj_config.h"
#include "gui/config/Gui_sch.h"
#include "gui/debug/Gui_debug.h"
#include "gui/debug/Gui_simul.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "obd/Obd_daemon.h"
#include "obd/Obd_notify_target.h"
#include "obd/Obd_petrol_ecu.h"
#include "obd/Obd_zentro_module.h"
#include "platform/base/Msw_ini_file.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

// Every window variable of the program by name.
const std::map<std::string, std::function<QWidget*()>>& windowVariables() {
    static const std::map<std::string, std::function<QWidget*()>> vars = {
        {"MainForm", [] { return MainForm; }},
        {"SimulForm", [] { return SimulForm; }},
        {"ConfigForm", [] { return ConfigForm; }},
        {"DisplayForm", [] { return DisplayForm; }},
        {"CalibForm", [] { return CalibForm; }},
        {"FormMapEditor", [] { return FormMapEditor; }},
        {"AutoIdleForm", [] { return AutoIdleForm; }},
        {"AutoDriveForm", [] { return AutoDriveForm; }},
        {"ChooseFileForm", [] { return ChooseFileForm; }},
        {"ChooseDirForm", [] { return ChooseDirForm; }},
        {"SetPasswdForm", [] { return SetPasswdForm; }},
        {"SetPasswdProgressForm", [] { return SetPasswdProgressForm; }},
        {"GetPasswdForm", [] { return GetPasswdForm; }},
        {"DiagForm", [] { return DiagForm; }},
        {"DebugForm", [] { return DebugForm; }},
        {"GasInjConfigForm", [] { return GasInjConfigForm; }},
        {"SchForm", [] { return SchForm; }},
        {"PrecalibForm", [] { return PrecalibForm; }},
        {"WatchForm", [] { return WatchForm; }},
        {"WatchEditForm", [] { return WatchEditForm; }},
        {"LogOptionsForm", [] { return LogOptionsForm; }},
        {"VpowForm", [] { return VpowForm; }},
        {"ServiceAlertForm", [] { return ServiceAlertForm; }},
    };
    return vars;
}

std::set<std::string> existingWindows() {
    std::set<std::string> names;
    for (const auto& [name, get] : windowVariables()) {
        if (get()) names.insert(name);
    }
    return names;
}

// An OBD daemon as one would be added: it idles until stopped and notes
// whether the module library could still have reached it when it went.
class WatchedObdDaemon : public cObdDaemon {
public:
    explicit WatchedObdDaemon(bool* stillTargetWhenDeleted) : stillTarget_(stillTargetWhenDeleted) {}
    ~WatchedObdDaemon() override {
        finish();
        *stillTarget_ = gObdNotifyTarget.get() == this;
    }
    int work() override {
        while (!sleepUnlessStopped(10)) {
        }
        return 0;
    }
    int readPetrolValues() override { return 0; }
    int readFaultCodes(std::vector<sDtc>&) override { return 0; }

private:
    bool* stillTarget_;
};

using Ms = std::chrono::milliseconds;

}  // namespace

TEST_F(StartupFixture, CreatesTheWindowsInOrderWithTheSplashProgress) {
    // At every step exactly the windows named so far exist.
    std::set<std::string> expected = {"MainForm"};
    std::vector<std::string> mismatches;
    onProgress = [&](int step, const std::string& window) {
        if (!window.empty()) expected.insert(window);
        if (existingWindows() != expected) mismatches.push_back("step " + std::to_string(step) + " " + window);
    };
    ASSERT_EQ(start(), eStartup::running);
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();

    struct sStep {
        int step;
        std::string window;
    };
    const std::vector<sStep> steps = {
        {1, "SimulForm"},     {2, "ConfigForm"},       {3, "DisplayForm"},         {4, "CalibForm"},
        {5, "FormMapEditor"}, {6, "AutoIdleForm"},     {7, "AutoDriveForm"},       {8, ""},
        {9, "ChooseFileForm"}, {10, "ChooseDirForm"},  {11, ""},                   {12, ""},
        {13, "SetPasswdForm"}, {14, "SetPasswdProgressForm"}, {15, "GetPasswdForm"}, {16, "DiagForm"},
        {17, "DebugForm"},    {18, "GasInjConfigForm"}, {19, "SchForm"},            {20, "PrecalibForm"},
        {21, "WatchForm"},    {22, "WatchEditForm"},   {23, "LogOptionsForm"},     {24, "VpowForm"},
        {25, "ServiceAlertForm"}, {26, ""},
    };
    ASSERT_EQ(progress.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(progress[i].step, steps[i].step) << i;
        EXPECT_EQ(progress[i].window, steps[i].window) << i;
    }
    EXPECT_EQ(existingWindows().size(), 23u);
    // The bar stops at its maximum.
    EXPECT_EQ(progress.back().barPosition, 16);
    EXPECT_TRUE(MainForm->formsCreated);
    EXPECT_EQ(applicationMainForm(), MainForm);
    // The splash window is closed; no other window is shown before the loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm*>(w)) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(applicationTitle(), QStringLiteral("Karsolin"));
    EXPECT_EQ(MainForm->BuildLL->text(), QStringLiteral("build: ") + QString::fromStdString(cApp::versionString(true)));

    // The global objects of the application object exist.
    EXPECT_NE(gIniFile, nullptr);
    EXPECT_NE(gObdModule, nullptr);
    EXPECT_NE(gDevice, nullptr);
    EXPECT_NE(gVelmora, nullptr);
    EXPECT_NE(gPetEcu, nullptr);
    EXPECT_NE(dynamic_cast<cDirectVisDaemon*>(gVisDaemon), nullptr);
    EXPECT_NE(gObdEvent, nullptr);
}

TEST_F(StartupFixture, ConnectsAtOnceAndTheLiveDaemonReportsToItsTenWindows) {
    ASSERT_EQ(start(), eStartup::running);
    // The first attempt is under way before the message loop runs.
    EXPECT_NE(gDevDaemon, nullptr);
    ASSERT_TRUE(waitConnected());
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();

    // Live ticks reach the ten windows in their order, and no other window.
    recorder.received.clear();
    pumpEventsUntil([&] { return recorder.receivers(WM_VIS_DAEMON, dcLiveData).size() >= 20; });
    const std::vector<QObject*> ten = {MainForm,     ConfigForm,    CalibForm, DisplayForm,  AutoIdleForm,
                                       AutoDriveForm, DiagForm,     DebugForm, PrecalibForm, WatchForm};
    const auto live = recorder.receivers(WM_VIS_DAEMON, dcLiveData);
    ASSERT_GE(live.size(), 20u);
    // A tick's reports may be cut by the clearing above: align on the main window.
    std::size_t first = 0;
    while (first < live.size() && live[first] != MainForm) ++first;
    ASSERT_LE(first + 10, live.size());
    EXPECT_EQ(std::vector<QObject*>(live.begin() + first, live.begin() + first + 10), ten);
    for (QObject* w : live) EXPECT_NE(std::find(ten.begin(), ten.end(), w), ten.end());

    // The controller is read again and again: the live values are marked.
    emulator->clearRequests();
    EXPECT_TRUE(pumpEventsUntil([&] { return emulator->requests().size() >= 5; }));

    // The attempt and the language are in the settings at once.
    const std::string settings = settingsText();
    EXPECT_NE(settings.find("EcuInterface=Auto"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Language=en"), std::string::npos) << settings;
}

TEST_F(StartupFixture, EveryComboBoxBecomesADropDownListOfTheSameHeight) {
    // Some windows' combo boxes start editable; each must end as a list.
    std::vector<std::pair<QComboBox*, int>> madeEditable;
    onProgress = [&](int, const std::string& window) {
        if (window != "ConfigForm" && window != "WatchEditForm" && window != "SimulForm") return;
        QWidget* w = windowVariables().at(window)();
        for (QComboBox* combo : w->findChildren<QComboBox*>()) {
            combo->setEditable(true);
            madeEditable.push_back({combo, combo->height()});
        }
    };
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_FALSE(madeEditable.empty());
    for (const auto& [combo, height] : madeEditable) {
        EXPECT_FALSE(combo->isEditable()) << combo->objectName().toStdString();
        EXPECT_EQ(combo->height(), height) << combo->objectName().toStdString();
    }
    int combos = 0;
    for (const auto& [name, get] : windowVariables()) {
        for (QComboBox* combo : get()->findChildren<QComboBox*>()) {
            EXPECT_FALSE(combo->isEditable()) << name << "." << combo->objectName().toStdString();
            ++combos;
        }
    }
    EXPECT_GT(combos, 2);
}

// The program started again while it runs: the second process ends by
// itself without a window, and the running program's main window takes the
// wake-up with its 300 ms poll and comes to the front. The bounds are those
// of a process or window that never does so: a sanitized process started on
// a busy machine takes seconds.
TEST_F(StartupFixture, ASecondStartEndsAtOnceAndWakesTheRunningProgram) {
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_FALSE(MainForm->isVisible());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();   // the same user folders
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KARSOLIN_PROGRAM_DIR "/karsolin"), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(pumpEventsUntil([] { return MainForm->isVisible(); }, 30000));
    EXPECT_FALSE(gApp->wasWoken());   // taken by the main window's poll
    // The running program went on with its connection.
    EXPECT_TRUE(waitConnected());
}

TEST_F(StartupFixture, ShutdownStopsTheDaemonsInOrderWithinTheirGraceAndWritesTheSettings) {
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected());

    bool obdStillTarget = true;
    gObdDaemon = new WatchedObdDaemon(&obdStillTarget);
    gObdDaemon->addSlot(new cSimpleSignalSlot(MainForm->Handle()));
    gObdDaemon->setMessageId(obdDaemonMessageId);
    gObdDaemon->resume();
    gObdNotifyTarget.set(gObdDaemon);
    ASSERT_TRUE(pumpEventsUntil([&] { return !recorder.receivers(WM_OBD_DAEMON, dcStarted).empty(); }));
    gIniFile->writeString("Config", "Baudrate", "9600");

    recorder.received.clear();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(endProgram(), 0);
    const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(took, Ms(2000)) << took.count();

    EXPECT_FALSE(obdStillTarget);
    EXPECT_EQ(gObdNotifyTarget.get(), nullptr);
    for (const void* p : {(const void*)gObdDaemon, (const void*)gVisDaemon, (const void*)gDevDaemon,
                          (const void*)gVelmora, (const void*)gDevice, (const void*)gPetEcu, (const void*)gObdModule,
                          (const void*)gIniFile, (const void*)gApp, (const void*)gObdEvent}) {
        EXPECT_EQ(p, nullptr);
    }

    // Each daemon ended on its own (its end reported), in the order OBD,
    // live, device.
    pumpFor(50);
    std::vector<unsigned> finished;
    for (const auto& r : recorder.received) {
        if (r.window == MainForm && r.code == dcFinished) finished.push_back(r.message);
    }
    EXPECT_EQ(finished, (std::vector<unsigned>{WM_OBD_DAEMON, WM_VIS_DAEMON, WM_DEV_DAEMON}));

    // The settings were written back, with what was stored in them last.
    EXPECT_NE(settingsText().find("Baudrate=9600"), std::string::npos) << settingsText();
}

TEST_F(StartupFixture, ASettingsFileThatCannotBeWrittenBackAtShutdownIsReported) {
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected());
    // A folder where the file belongs: the write cannot replace it, even as root.
    const fs::path settings = configHome / "karsolin" / "Karsolin.ini";
    std::error_code ignored;
    fs::remove(settings, ignored);
    fs::create_directories(settings / "in-the-way");
    boxes.clear();

    EXPECT_NE(endProgram(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith("The settings could not be saved to\n")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QString::fromStdString(settings.string()))) << boxes[0].toStdString();
    EXPECT_EQ(gApp, nullptr);
    EXPECT_EQ(gIniFile, nullptr);
}

TEST_F(StartupFixture, ClosingDuringAConnectionAttemptEndsWithinTheGrace) {
    // The controller stays silent: the device daemon waits for its replies.
    emulator->injectSilence(1000);
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(pumpEventsUntil([] { return MainForm->StatusLL->text().startsWith(QStringLiteral("Connecting")); }));
    ASSERT_NE(gDevDaemon, nullptr);
    EXPECT_FALSE(gDevDaemon->isFinished());

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(endProgram(), 0);
    const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(took, Ms(1500)) << took.count();
    EXPECT_EQ(gDevDaemon, nullptr);
    // A missing settings file is written at shutdown.
    EXPECT_NE(settingsText().find("[Config]"), std::string::npos);
}
