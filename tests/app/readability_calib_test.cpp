// The automatic calibration windows readable while they run: the drive
// calibration window in each of its modes before and during a calibration,
// and the idle calibration window of each generation waiting, running, cut
// off by the line and after the run, on the emulated installed controller
// with its engine idling.

#include <QApplication>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "device/Dev_tarvos.h"
#include "gui/calib/Gui_calib.h"
#include "readability_cut_off_texts.h"
#include "readability_program.h"
#include "widgets/Wg_instruction_label.h"

using namespace readability_guard;

namespace {

class ReadableCalibration : public ReadableProgram {
protected:
    // The engine warm and on petrol, as a calibration starts from.
    void warmOnPetrol() {
        emulator->set("display.reducerTemp", 60);
        emulator->set("display.currFuel", 3);
    }

    static void pumpForCalib(int ms) { pumpEventsUntil([] { return false; }, ms); }

    // The idle calibration window shows the page of the controller's
    // generation: waiting, running, cut off by a silent line and settled
    // when the controller answers again, and with every text a cut-off run
    // leaves on its line.
    void idleWindowThroughARun(const QString& generation) {
        warmOnPetrol();
        running();
        if (HasFatalFailure()) return;
        AutoIdleForm->Show();
        QWidget* page = controllerFirmware >= 1100000 ? AutoIdleForm->BehemothTS : AutoIdleForm->ObsTS;
        ASSERT_TRUE(AutoIdleForm->ViewPC->currentWidget() == page) << generation.toStdString();
        ASSERT_TRUE(pumpEventsUntil([] { return AutoIdleForm->StartBtn->isEnabled(); }, 10000));
        findings.judge(AutoIdleForm, label(generation + QStringLiteral(", waiting")));
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating());
        for (int step = 1; step <= 2; ++step) {
            pumpForCalib(1500);
            findings.judge(AutoIdleForm,
                           label(generation + QStringLiteral(", %1 s after the start").arg(step * 1.5)));
        }
        emulator->injectSilence(6);
        ASSERT_TRUE(pumpEventsUntil([] { return AutoIdleForm->RunEndLL->isVisible(); }, 60000));
        // What the window says once the same controller answers again.
        ASSERT_TRUE(pumpEventsUntil(
            [] {
                return !AutoIdleForm->IsCalibrating() && !AutoIdleForm->hasInterruptedRun() &&
                       AutoIdleForm->RunEndLL->text() != QString::fromLatin1(run_interruption_text::connectionLost);
            },
            60000))
            << AutoIdleForm->RunEndLL->text().toStdString();
        findings.judge(AutoIdleForm, label(generation + QStringLiteral(", cut off by the line")));
        for (const QString& text : cutOffTexts()) {
            AutoIdleForm->RunEndLL->setText(text);
            findings.judge(AutoIdleForm, label(generation + QStringLiteral(", saying \"%1\"").arg(oneLine(text))));
            // As on the drive window: a list of every setting a write-back
            // had refused may go down to the floor of four fifths.
            const int size = AutoIdleForm->RunEndLL->font().pixelSize();
            if (namesSettings(text)) {
                EXPECT_GE(size * 5, AutoIdleForm->RunEndLL->laidOutPixelSize() * 4) << text.toStdString();
            } else {
                EXPECT_EQ(size, AutoIdleForm->RunEndLL->laidOutPixelSize()) << text.toStdString();
            }
        }
        AutoIdleForm->Reset();
        findings.judge(AutoIdleForm, label(generation + QStringLiteral(", ended")));
    }
};

// The first generation's idle calibration: a controller of an older firmware.
class ReadableFirstGenerationIdle : public ReadableCalibration {
protected:
    ReadableFirstGenerationIdle() { controllerFirmware = 1090000; }
};

}  // namespace

TEST_P(ReadableCalibration, TheDriveCalibrationWindowInEachModeBeforeAndWhileItRuns) {
    warmOnPetrol();
    running();
    if (HasFatalFailure()) return;
    const struct {
        int mode;
        const char* name;
    } modes[] = {
        {0, "drive calibration, chart page"},
        {1, "drive calibration, OBD page"},
        {2, "drive calibration, point map"},
        {4, "drive calibration, idle and drive"},
    };
    for (const auto& m : modes) {
        AutoDriveForm->Open(m.mode);
        ASSERT_TRUE(AutoDriveForm->isVisible()) << m.name;
        findings.judge(AutoDriveForm, label(QStringLiteral("%1, waiting").arg(QString::fromLatin1(m.name))));
        if (m.mode == 1) {
            AutoDriveForm->StartCDBtnClick();
        } else {
            AutoDriveForm->TBmaxCalibStartBtnClick();
        }
        pumpForCalib(1000);
        findings.judge(AutoDriveForm, label(QStringLiteral("%1, %2").arg(QString::fromLatin1(m.name),
                                                                          AutoDriveForm->IsCalibrating()
                                                                              ? QStringLiteral("running")
                                                                              : QStringLiteral("after the start"))));
        // The calibration window it lies over.
        if (CalibForm->isVisible()) findings.judge(CalibForm, label(QStringLiteral("calibration workspace under the drive calibration")));
        // Dropped as a replay's start drops it: nothing is written back.
        AutoDriveForm->abandonCalibration();
        AutoDriveForm->ExitBtnClick();
    }
}

TEST_P(ReadableCalibration, TheDriveCalibrationWindowWhenTheControllerRefusesTheRun) {
    // A controller that cannot switch cylinders it does not know of.
    emulator->set("config.engine.cylCount", 0);
    warmOnPetrol();
    running();
    if (HasFatalFailure()) return;
    AutoDriveForm->Open(4);
    AutoDriveForm->TBmaxCalibStartBtnClick();
    pumpForCalib(200);
    findings.judge(AutoDriveForm, label("drive calibration, idle and drive, refused"));
    AutoDriveForm->abandonCalibration();
    AutoDriveForm->ExitBtnClick();
}

TEST_P(ReadableCalibration, TheCurrentGenerationsIdleCalibrationPageThroughARun) {
    idleWindowThroughARun(QStringLiteral("idle calibration, current generation"));
}

TEST_P(ReadableFirstGenerationIdle, TheFirstGenerationsIdleCalibrationPageThroughARun) {
    idleWindowThroughARun(QStringLiteral("idle calibration, first generation"));
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadableCalibration, ::testing::ValuesIn(guardScreens), screenTestName);
INSTANTIATE_TEST_SUITE_P(Screens, ReadableFirstGenerationIdle, ::testing::ValuesIn(guardScreens), screenTestName);
