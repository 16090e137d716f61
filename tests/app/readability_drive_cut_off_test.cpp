// Readability guard: the drive calibration window's pages once a run was cut
// off by a silent line and another controller came back, then with each text
// a cut-off run leaves on its instruction lines: each line keeps its size,
// wraps whole words and runs into no other text.

#include <QApplication>

#include <string>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "controller_emulator_traffic.h"
#include "drive_window_caught_up.h"
#include "readability_cut_off_texts.h"
#include "readability_program.h"
#include "widgets/Wg_instruction_label.h"

using namespace readability_guard;

namespace {

class ReadableDriveCutOff : public ReadableProgram {};

}  // namespace

TEST_P(ReadableDriveCutOff, BothPagesSayThatTheRunWasCutOffAndWhatCameBack) {
    emulator->set("display.reducerTemp", 60);
    emulator->set("display.currFuel", 2);
    running();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pumpEventsUntil([this] { return driveWindowCaughtUp(recorder); }, 15000));
    AutoDriveForm->Open(4);
    AutoDriveForm->TBmaxCalibStartBtnClick();
    ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    // The run has left its masks on the controller, so its stop waits for it.
    const auto masksTaken = [this] {
        for (const sTransaction& w : writesTo(*emulator, "config.injector.enableMaskOnGas")) {
            if (w.answered()) return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpEventsUntil(masksTaken, 30000)) << trafficDump(*emulator);
    emulator->injectSilence(6);
    emulator->set("controller.serialNo", emulator->get("controller.serialNo") + 1);
    const QString said = QString::fromLatin1(run_interruption_text::connectionLost) + QLatin1Char('\n') +
                         QString::fromLatin1(run_interruption_text::otherController);
    ASSERT_TRUE(pumpEventsUntil([&] { return AutoDriveForm->CommandLL->text() == said; }, 60000))
        << AutoDriveForm->CommandLL->text().toStdString();
    const struct {
        int mode;
        const char* name;
    } pages[] = {{1, "drive calibration, OBD page, cut off"}, {4, "drive calibration, idle and drive, cut off"}};
    for (const auto& p : pages) {
        AutoDriveForm->Open(p.mode);
        ASSERT_TRUE(AutoDriveForm->isVisible()) << p.name;
        findings.judge(AutoDriveForm, label(p.name));
    }
    for (const QString& text : cutOffTexts()) {
        AutoDriveForm->setLabelText(eDriveLabel::CommandLL, text.toStdString());
        AutoDriveForm->setLabelText(eDriveLabel::ObdCommandLL, text.toStdString());
        for (const auto& p : pages) {
            AutoDriveForm->Open(p.mode);
            findings.judge(AutoDriveForm, label(QStringLiteral("%1, saying \"%2\"").arg(QString::fromLatin1(p.name), oneLine(text))));
        }
        // In English every such text keeps the lines' own size; one that
        // names the windows' longest labels may go down to the floor of
        // four fifths.
        for (cInstructionLabel* line : {AutoDriveForm->CommandLL, AutoDriveForm->ObdCommandLL}) {
            const int size = line->font().pixelSize();
            if (namesSettings(text)) {
                EXPECT_GE(size * 5, line->laidOutPixelSize() * 4)
                    << line->objectName().toStdString() << " \"" << text.toStdString() << "\"";
            } else {
                EXPECT_EQ(size, line->laidOutPixelSize())
                    << line->objectName().toStdString() << " \"" << text.toStdString() << "\"";
            }
        }
    }
    AutoDriveForm->ExitBtnClick();
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadableDriveCutOff, ::testing::ValuesIn(guardScreens), screenTestName);
