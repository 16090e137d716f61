// Every window of the program readable, connected to an emulated controller
// at a current firmware: the splash window while the program starts, the main
// window with its date fields' calendars, the four workspaces as their tool
// bars show them, and every other window, each laid out for the test screen
// and for a small and a large one.

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "app/Gui_main.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_passwd_get.h"
#include "app/Gui_passwd_progress.h"
#include "app/Gui_service_alert.h"
#include "app/Gui_splash.h"
#include "app/Gui_watch.h"
#include "app/Gui_watch_edit.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_map_editor.h"
#include "app/common/Gui_passwd_set.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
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
#include "readability_program.h"

using namespace readability_guard;

namespace {

class ReadableWindows : public ReadableProgram {};

}  // namespace

TEST_P(ReadableWindows, EveryWindowOfTheConnectedProgram) {
    running();
    if (HasFatalFailure()) return;
    // Shown as the program's message loop shows it.
    MainForm->Show();
    findings.judge(MainForm, label("main window"));
    // The date fields' calendars, as a click on a field's arrow opens them.
    for (QDateEdit* picker : {MainForm->InitDateDP, MainForm->GasInitDateDP}) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 4, picker->height() / 2));
        QWidget* popup = picker->calendarWidget()->window();
        ASSERT_TRUE(pumpEventsUntil([popup] { return popup->isVisible(); }, 10000))
            << picker->objectName().toStdString();
        findings.judge(popup, label(QStringLiteral("calendar of %1").arg(picker->objectName())));
        popup->hide();
    }
    const struct {
        eWorkspace workspace;
        QWidget* window;
        const char* name;
    } workspaces[] = {
        {eWorkspace::Config, ConfigForm, "configuration workspace"},
        {eWorkspace::Calib, CalibForm, "calibration workspace"},
        {eWorkspace::Display, DisplayForm, "visualisation workspace"},
        {eWorkspace::Diagn, DiagForm, "diagnostics workspace"},
    };
    for (const auto& w : workspaces) {
        showWorkspace(w.workspace);
        findings.judge(w.window, label(w.name));
        w.window->hide();
    }

    const struct {
        QWidget* window;
        const char* name;
    } windows[] = {
        {SimulForm, "simulation window"},
        {FormMapEditor, "map editor"},
        {ChooseFileForm, "vehicle file manager"},
        {ChooseDirForm, "folder chooser"},
        {SetPasswdForm, "password setting dialog"},
        {SetPasswdProgressForm, "password progress window"},
        {GetPasswdForm, "password dialog"},
        {DebugForm, "debug window"},
        {GasInjConfigForm, "gas injector window"},
        {SchForm, "wiring viewer"},
        {PrecalibForm, "precalibration window"},
        {WatchForm, "watch window"},
        {WatchEditForm, "watch edit window"},
        {LogOptionsForm, "log options window"},
        {VpowForm, "injector power dialog"},
        {ServiceAlertForm, "service alert"},
    };
    for (const auto& w : windows) findings.judgeShown(w.window, label(w.name));

    // No window of the program is left out: the two calibration windows are
    // judged running (readability_calib_test.cpp).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<TForm*>(window) || window == AutoIdleForm || window == AutoDriveForm) continue;
        EXPECT_TRUE(findings.judged(window)) << window->objectName().toStdString() << " is not judged";
    }

    // The controller gone: the main window without its identity.
    emulator->stop();
    ASSERT_TRUE(pumpEventsUntil([] { return !identityShown(); }, 15000));
    findings.judge(MainForm, label("main window, connection lost"));
}

// The guard itself, on a window of the program spoilt on purpose: a label
// white on white and a text longer than its label are found, by name and
// with their figures.
TEST(ReadabilityGuardOnAWindow, FindsWhiteOnWhiteAndATextLongerThanItsLabel) {
    testApplication();
    TServiceAlertForm alert;
    alert.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
    ASSERT_TRUE(readability::checkWindow(&alert, QStringLiteral("service alert")).empty());

    alert.VrBlotter1->setColor(Qt::white);   // the white texts on white
    alert.Label2->setText(alert.Label2->text().repeated(6));
    QCoreApplication::processEvents();
    const auto findings = readability::checkWindow(&alert, QStringLiteral("service alert"));
    bool whiteOnWhite = false;
    bool cut = false;
    for (const readability::sFinding& f : findings) {
        if (f.widget == QStringLiteral("Label1") && f.fault == readability::eFault::Contrast) {
            whiteOnWhite = true;
            EXPECT_LT(f.figure, 1.1);
        }
        if (f.widget == QStringLiteral("Label2") && f.fault == readability::eFault::Cut) {
            cut = true;
            EXPECT_GT(f.figure, f.limit);
            EXPECT_EQ(f.limit, alert.Label2->contentsRect().width());
        }
    }
    EXPECT_TRUE(whiteOnWhite) << readability::describeAll(findings);
    EXPECT_TRUE(cut) << readability::describeAll(findings);
    alert.hide();
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadableWindows, ::testing::ValuesIn(guardScreens), screenTestName);
