// What follows the reads of the controller's settings, against emulated
// controllers: the drive and idle calibration windows, shown for one
// controller and left open, follow every read (the read after "Factory
// settings", another controller's initial read); a capture, whose header
// holds the settings, waits for the read after "Factory settings".

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/Gui_log_options.h"

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "controller_emulator_reactions.h"
#include "device/Dd_dev_daemon.h"
#include "gui/calib/Gui_calib.h"
#include "gui/display/Gui_display.h"
#include "main_window_fixture.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_message_box.h"
#include "widgets/Wg_chart.h"

using namespace main_window_test;

namespace {

constexpr const char* probeTypePath = "config.lambdaSensor.type";

// The windows set their axes in single or double precision: compared as floats.
struct sAxisBounds {
    float minimum, maximum;
    bool operator==(const sAxisBounds&) const = default;
};

sAxisBounds axisOf(cChart* chart) {
    return {static_cast<float>(chart->leftAxis().minimum()), static_cast<float>(chart->leftAxis().maximum())};
}

class SettingsReadFollowers : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
        LogOptionsForm = new TLogOptionsForm;
        MainForm = createMainWindow();
        MainForm->formsCreated = true;
        MainForm->show();
        previousDialogs_ = setFileDialogHook([this](const sFileDialogRequest& r) -> std::optional<QString> {
            dialogs.push_back(r);
            return std::nullopt;
        });
    }

    void TearDown() override {
        setFileDialogHook(previousDialogs_);
        MainWindowFixture::TearDown();
        delete LogOptionsForm;
        LogOptionsForm = nullptr;
    }

    // The main window connects to emu's port; true once its identity shows.
    bool connectTo(cControllerEmulator& emu) {
        offerPorts({emu.portName()});
        MainForm->EcuIFaceCBDropDown(nullptr);
        MainForm->EcuIFaceCB->setCurrentIndex(MainForm->EcuIFaceCB->findData(QString::fromStdString(emu.portName())));
        MainForm->EcuIFaceCBChange(MainForm->EcuIFaceCB);
        return pumpEventsUntil(
            [&] {
                return gDevDaemon && gDevDaemon->isReady() && !MainForm->EcuTypeLL->isHidden() &&
                       MainForm->portName() == emu.portName();
            },
            20000);
    }

    std::vector<sFileDialogRequest> dialogs;   // answered as cancelled

private:
    FileDialogHook previousDialogs_;
};

}  // namespace

TEST_F(SettingsReadFollowers, LeftOpenTheyShowTheProbeAndFirmwareOfEachReadOfTheSettings) {
    // A controller with a 0.8 - 1.6 V probe, whose factory settings have a
    // 0 - 5 V one.
    cControllerEmulator* first = startEmulator(eMaVersion::V1, 1220000);
    first->set(probeTypePath, 1);
    controllerReactions(*first).keepAsFactorySettings();
    first->set(probeTypePath, 4);
    ASSERT_TRUE(connectTo(*first));
    AutoDriveForm->Open(4);
    AutoIdleForm->Show();
    ASSERT_EQ(axisOf(AutoDriveForm->LambdaCH), (sAxisBounds{0.8f, 1.6f}));
    ASSERT_EQ(axisOf(AutoIdleForm->LambdaCH), (sAxisBounds{0.8f, 1.6f}));
    ASSERT_EQ(AutoIdleForm->ViewPC->currentWidget(), AutoIdleForm->BehemothTS);
    ASSERT_TRUE(AutoDriveForm->UseLambdaCB->isEnabled());

    // "Factory settings": once they are read, both windows show the probe
    // the controller holds now.
    answers.push_back(mrYes);
    MainForm->RestoreBtnClick(MainForm->RestoreBtn);
    EXPECT_TRUE(pumpEventsUntil([] { return axisOf(AutoDriveForm->LambdaCH) == sAxisBounds{0.0f, 5.0f}; }, 20000));
    EXPECT_EQ(first->get(probeTypePath), 1);
    EXPECT_EQ(axisOf(AutoIdleForm->LambdaCH), (sAxisBounds{0.0f, 5.0f}));
    EXPECT_TRUE(AutoDriveForm->isVisible());

    // Another controller, of the first generation, with a wide-band probe:
    // the drive window does not use its lambda, the idle window shows its
    // generation's page.
    cControllerEmulator* second = startEmulator(eMaVersion::V1, 1090000);
    second->set(probeTypePath, 5);
    ASSERT_TRUE(connectTo(*second));
    EXPECT_EQ(AutoIdleForm->ViewPC->currentWidget(), AutoIdleForm->ObsTS);
    EXPECT_FALSE(AutoDriveForm->UseLambdaCB->isEnabled());
    EXPECT_EQ(AutoDriveForm->UseLambdaCB->currentIndex(), 1);
    EXPECT_FALSE(AutoDriveForm->useLambda);
}

TEST_F(SettingsReadFollowers, ACaptureWaitsForTheReadAfterFactorySettings) {
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    emu->set("config.engine.displacement", 1600);
    controllerReactions(*emu).keepAsFactorySettings();
    emu->set("config.engine.displacement", 1998);
    ASSERT_TRUE(connectTo(*emu));

    // At the outcome's box the settings are on their way: a capture asked
    // then says so and asks for no file name.
    std::vector<QString> said;
    std::size_t dialogsAtTheBox = 0;
    const MessageBoxHook previousBoxes = setMessageBoxHook([&](const sMessageBoxRequest& r) {
        said.push_back(r.text);
        if (r.buttons == TMsgButtons::YesNo) return int(mrYes);
        if (said.size() == 2) {
            DisplayForm->btnCaptureClick();
            dialogsAtTheBox = dialogs.size();
        }
        return int(mrOk);
    });
    MainForm->RestoreBtnClick(MainForm->RestoreBtn);
    const bool read = pumpEventsUntil([] { return ConfigForm->DisplacementED->text() == QStringLiteral("1600"); }, 20000);
    setMessageBoxHook(previousBoxes);
    ASSERT_TRUE(read);
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[2], QStringLiteral("The controller's settings are being read again after \"Factory settings\". Try "
                                      "again once they are read."));
    EXPECT_EQ(dialogsAtTheBox, 0u);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);

    // Read and shown: the capture asks for its file, and says nothing.
    const std::size_t boxesBefore = boxes.size();
    DisplayForm->btnCaptureClick();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(boxes.size(), boxesBefore);
}
