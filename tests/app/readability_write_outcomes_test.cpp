// The lines that say what became of the user's edits, readable where they
// show: below the configuration workspace's engine group, below the
// calibration workspace's change-over group, and below the main window's
// commands, each full with its longest texts (made while no controller
// answers, the longest cause).

#include <QTest>

#include <gtest/gtest.h>

#include "app/Gui_main.h"
#include "app/Gui_main_windows.h"
#include "device/Dd_dev_daemon.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "readability_program.h"

using namespace readability_guard;

namespace {

class ReadableWriteOutcomes : public ReadableProgram {
protected:
    // The controller goes: the edits from now on stay in the program.
    void controllerGone() {
        emulator->stop();
        ASSERT_TRUE(pumpEventsUntil([] { return !gDevDaemon || !gDevDaemon->isControllerAnswering(); }, 20000));
    }

    static void choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }
};

}  // namespace

TEST_P(ReadableWriteOutcomes, TheLinesOfTheConfigurationWorkspaceAndTheMainWindow) {
    running();
    if (HasFatalFailure()) return;
    controllerGone();
    if (HasFatalFailure()) return;

    showWorkspace(eWorkspace::Config);
    TConfigForm& f = *ConfigForm;
    f.InvertedPolarityCK->click();
    f.TurbochargedCK->click();
    choose(f.RailTempSensorTypeCB, 1 - f.RailTempSensorTypeCB->currentIndex());
    choose(f.ReducerTempSensorTypeCB, 1 - f.ReducerTempSensorTypeCB->currentIndex());
    ASSERT_TRUE(pumpEventsUntil([&f] { return f.WriteOutcomeLL->text().count(QLatin1Char('\n')) == 3; }, 20000))
        << f.WriteOutcomeLL->text().toStdString();
    findings.judge(ConfigForm, label("configuration workspace with what its edits became"));
    ConfigForm->hide();

    showWorkspace(eWorkspace::Calib);
    TCalibForm& c = *CalibForm;
    for (QComboBox* list : {c.OffReducerTempCB, c.OnReducerTempCB, c.PhasePeriodCB, c.MaxGasInjTimeCB}) {
        choose(list, list->currentIndex() == 0 ? 1 : 0);
    }
    // Four settings, the two reducer temperatures of the Petrol and the Gas column among them: four lines.
    ASSERT_TRUE(pumpEventsUntil([&c] { return c.WriteOutcomeLL->text().count(QLatin1Char('\n')) == 3; }, 20000))
        << c.WriteOutcomeLL->text().toStdString();
    findings.judge(CalibForm, label("calibration workspace with what its edits became"));
    CalibForm->hide();

    MainForm->Show();
    TMainForm& m = *MainForm;
    ASSERT_TRUE(m.CarInfoGB->isVisible());
    // Its three newest, each made while no controller answers, with the
    // longest values the fields hold.
    m.CommentsED->setText(QStringLiteral("Serviced 2026-12-01"));
    m.CommentsEDExit(m.CommentsED);
    m.ModelED->setText(QStringLiteral("Octavia Combi 2.0 TS"));
    m.ModelEDExit(m.ModelED);
    m.VinED->setText(QStringLiteral("TMBJJ7NE5H0123456"));
    m.VinEDExit(m.VinED);
    // On a busy machine the program may be trying the line again: what was
    // asked meanwhile is settled by that attempt.
    ASSERT_TRUE(pumpEventsUntil(
        [&m] {
            return m.WriteOutcomeLL->text().count(QStringLiteral("no controller is connected")) == 3;
        },
        20000))
        << m.WriteOutcomeLL->text().toStdString();
    findings.judge(MainForm, label("main window with what its edits became"));
    // The line's own measure too: wrapped at its width, its text needs no
    // more rows than it has.
    EXPECT_LE(m.WriteOutcomeLL->heightForWidth(m.WriteOutcomeLL->width()), m.WriteOutcomeLL->height());
    // And the line of the mileage field's own among them.
    m.MileageED->setText(QStringLiteral("700000"));
    m.MileageEDExit(m.MileageED);
    ASSERT_TRUE(m.WriteOutcomeLL->text().contains(QStringLiteral("is not a mileage")));
    findings.judge(MainForm, label("main window with what its edits became and a refused mileage"));
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadableWriteOutcomes, ::testing::ValuesIn(guardScreens), screenTestName);
