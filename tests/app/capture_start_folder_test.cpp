// Where the capture's first Save-As starts: the user's data folder (the one
// the vehicle files go to), never the program's folder.

#include <QFileInfo>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_log_options.h"
#include "gui/display/Gui_display.h"
#include "main_window_fixture.h"
#include "platform/Msw_file_dialog.h"

using namespace main_window_test;

namespace {

class CaptureStartFolder : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        previousFileHook_ = setFileDialogHook([this](const sFileDialogRequest& r) -> std::optional<QString> {
            captureRequests.push_back(r);
            return std::nullopt;   // cancelled: no folder is remembered
        });
        createMainWindow();
        createWorkspaceWindows();
        LogOptionsForm = new TLogOptionsForm;
    }
    void TearDown() override {
        delete LogOptionsForm;
        LogOptionsForm = nullptr;
        setFileDialogHook(previousFileHook_);
        MainWindowFixture::TearDown();
    }

    // The folder of the name the last Save-As offered.
    std::string offeredFolder() const {
        return QFileInfo(captureRequests.back().fileName).absolutePath().toStdString();
    }

    std::vector<sFileDialogRequest> captureRequests;

private:
    FileDialogHook previousFileHook_;
};

}  // namespace

TEST_F(CaptureStartFolder, TheFirstCaptureIsOfferedInTheUsersDataFolder) {
    ASSERT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    DisplayForm->btnCaptureClick();
    ASSERT_EQ(captureRequests.size(), 1u);
    const fs::path own = root / "share" / "karsolin";
    EXPECT_EQ(offeredFolder(), own.string());
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_NE(offeredFolder(), TMainForm::dataFolder());

    // The folder the settings name.
    const fs::path vehicles = root / "vehicles";
    gIniFile->writeString("Config", "DataDir", vehicles.string());
    DisplayForm->btnCaptureClick();
    ASSERT_EQ(captureRequests.size(), 2u);
    EXPECT_EQ(offeredFolder(), vehicles.string());
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
}
