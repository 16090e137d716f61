// The main window's vehicle data files and settings commands without a
// controller: save and load through the file manager, refused files, the
// refresh of the other windows, and the commands that need a connection.

#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/Gui_choose_file.h"
#include "app/Gui_main_files.h"
#include "app/Gui_passwd_progress.h"
#include "app/common/Gui_passwd_set.h"
#include "app/common/Gui_vehicle_file_key.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

const QString damagedFileText = QStringLiteral("Incorrect format or file\nis damaged.");
const QString notConnectedText = QStringLiteral("ECU not connected.");

// Each test works on its own data folder and its own temporary folder, so leftovers of a save can
// be counted. The three forms are globals that the window's commands open; refreshed records the
// order in which a load calls the other windows.
class MainFiles : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        data = root / "data";
        temp = root / "tmp";
        fs::create_directories(data);
        fs::create_directories(temp);
        // Points temporary files at a folder that starts empty. It is held by pointer so that
        // TearDown can end the override before the base fixture is taken down.
        tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", temp.string());
        gIniFile->writeString("Config", "DataDir", data.string());
        ChooseFileForm = new TChooseFileForm;
        SetPasswdForm = new TSetPasswdForm;
        SetPasswdProgressForm = new TSetPasswdProgressForm;
        window = createMainWindow();
        savedWindows_ = vehicleLoadWindows();
        vehicleLoadWindows() = {[this] { refreshed.push_back("configuration"); },
                                [this] { refreshed.push_back("calibration"); },
                                [this] { refreshed.push_back("rail type"); }};
    }

    void TearDown() override {
        // These callbacks capture the fixture, so the process-wide set is restored before anything
        // else goes.
        vehicleLoadWindows() = savedWindows_;
        destroyMainWindow();
        delete ChooseFileForm, ChooseFileForm = nullptr;
        delete SetPasswdForm, SetPasswdForm = nullptr;
        delete SetPasswdProgressForm, SetPasswdProgressForm = nullptr;
        tmpdir_.reset();
        MainWindowFixture::TearDown();
    }

    // The file manager answers with a name, or is left.
    void chooseFile(const std::optional<std::string>& name) {
        // Queued ahead of the click that opens the dialog, and run while the dialog is open. No
        // name means leaving through the exit button; the name is copied because the caller's
        // string may be gone by then.
        whenModal([name] {
            if (name) {
                ChooseFileForm->FileNameED->setText(QString::fromStdString(*name));
                ChooseFileForm->ExecBtnClick();
            } else {
                ChooseFileForm->ExitBtnClick();
            }
        });
    }

    void save(const std::string& name) {
        chooseFile(name);
        window->SaveBtnClick(window->SaveBtn);
    }

    void load(const std::optional<std::string>& name) {
        chooseFile(name);
        window->LoadBtnClick(window->LoadBtn);
    }

    std::string file(const std::string& name) const { return (data / (name + ".pemra4")).string(); }

    std::vector<unsigned char> fileBytes(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Writes the bytes as they are, past the window and its cipher, so a test can plant damaged
    // files or files made elsewhere. An existing file is replaced.
    void writeFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Two trees count as equal here when their vehicle data text is equal; values that do not go
    // into that text are not compared.
    std::string treeText() {
        cDevTarvos copy;
        gDevice->lock();
        copy.assign(*gDevice);
        gDevice->unlock();
        return vehicleDataText(copy);
    }

    // The change runs while the device is locked, so it should work on the tree it is handed and
    // not call treeText(), which takes the lock itself.
    void changeTree(const std::function<void(cDevTarvos&)>& change) {
        gDevice->lock();
        change(*gDevice);
        gDevice->unlock();
    }

    std::size_t tempFiles() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(temp), {}));
    }

    fs::path data, temp;
    TMainForm* window = nullptr;
    std::vector<std::string> refreshed;

private:
    std::unique_ptr<ScopedEnv> tmpdir_;
    sVehicleLoadWindows savedWindows_;
};

}  // namespace

TEST_F(MainFiles, SaveThenLoadRestoresTheTreeAndRefreshesTheWindowsInOrder) {
    changeTree([](cDevTarvos& t) {
        *t.config.engine.cylCount.value() = 6;
        *t.calib.changeOver.railTempOn.value() = -12;
        // Zeros a load turns into defaults.
        *t.calib.changeOver.maxGasInjTime.value() = 15000;
        *t.calib.changeOver.overlappingTime.value() = 30;
        // The array has six characters with its terminator; only the five letters are copied.
        const char make[] = "Skoda";
        std::copy(make, make + 5, t.passport.make.value());
    });
    const std::string saved = treeText();
    save("car");
    const std::vector<unsigned char> bytes = fileBytes("car");
    // The file holds exactly what the window produces for the current tree, with nothing put
    // before or after it.
    EXPECT_EQ(bytes, window->writeVehicleData());
    // The key must not stay in the window's cipher once the command is done; the same is checked
    // after the load.
    EXPECT_FALSE(window->Blow.KeySet());
    EXPECT_EQ(tempFiles(), 0u);
    // Two saves of one state are the same bytes.
    save("again");
    EXPECT_EQ(fileBytes("again"), bytes);

    // Changes values that the file also holds, so that the comparison below fails unless the load
    // puts each of them back.
    changeTree([](cDevTarvos& t) {
        *t.config.engine.cylCount.value() = 4;
        *t.calib.changeOver.railTempOn.value() = 30;
        t.passport.make.value()[0] = 'X';
    });
    load("car");
    EXPECT_EQ(treeText(), saved);
    // The order is part of the check, and each window is told exactly once.
    EXPECT_EQ(refreshed, (std::vector<std::string>{"configuration", "calibration", "rail type"}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window->MakeED->text(), QStringLiteral("Skoda"));
    EXPECT_EQ(tempFiles(), 0u);
    EXPECT_FALSE(window->Blow.KeySet());
}

TEST_F(MainFiles, RefusedFilesChangeNothingAndSaySoOnce) {
    save("good");
    const std::vector<unsigned char> good = fileBytes("good");
    // Eight bytes are one Blowfish block, so this takes off a block's worth and not a fraction of
    // one.
    std::vector<unsigned char> cut(good.begin(), good.end() - 8);
    // One block over the size limit.
    std::vector<unsigned char> big(kMaxVehicleFileSize + 8, 0x55);
    std::vector<unsigned char> noise(4096);
    // A fixed pattern that is the same on every run: 19, 92, 165, 238, then 311, which wraps to
    // 55.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 73 + 19);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {{"cut", cut}, {"empty", {}}, {"big", big}, {"noise", noise}, {"plus3", [&] {
                      // Three bytes are less than a block, so here intact content is followed by a
                      // partial one.
                      auto b = good;
                      b.insert(b.end(), {1, 2, 3});
                      return b;
                  }()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        // Both lists are emptied for each file, so the single message and the missing refresh
        // belong to this case alone.
        boxes.clear();
        refreshed.clear();
        // The group's visibility shows that the passport was shown again.
        window->CarInfoGB->setVisible(false);
        const std::string before = treeText();
        load(c.name);
        EXPECT_EQ(treeText(), before);
        // Comparing the whole list also catches a second message.
        EXPECT_EQ(boxTexts(), std::vector<QString>{damagedFileText});
        EXPECT_EQ(boxes.front().owner, nullptr);
        EXPECT_EQ(boxes.front().icon, TMsgIcon::Information);
        EXPECT_TRUE(refreshed.empty());
        EXPECT_FALSE(window->CarInfoGB->isHidden());
        // A refused file must not cause the calibration to be read from the controller either.
        EXPECT_EQ(gDevice->calib.getReadRequest(), 0);
    }
}

// Three ways to get no data, told apart by the passport group and the messages: leaving the dialog
// shows the group again, a name with no file behind it does nothing at all, and a folder gives an
// error box.
TEST_F(MainFiles, ACancelledOrVanishedChoiceReadsNothing) {
    window->CarInfoGB->setVisible(false);
    load(std::nullopt);
    EXPECT_FALSE(window->CarInfoGB->isHidden());   // shown again all the same
    window->CarInfoGB->setVisible(false);
    load("vanished");
    EXPECT_TRUE(window->CarInfoGB->isHidden());    // not even the passport
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(refreshed.empty());
    // A listed name that cannot be read is the standard exception message.
    fs::create_directories(data / "folder.pemra4");
    // The folder carries the extension of a vehicle file, so the name resolves to something that
    // exists but cannot be read as a file.
    load("folder");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().icon, TMsgIcon::Error);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("folder.pemra4")));
}

TEST_F(MainFiles, AFailedSaveKeepsTheOldFileAndNamesIt) {
    // Leaving the file manager during a save must write nothing, so the data folder is still
    // empty.
    chooseFile(std::nullopt);
    window->SaveBtnClick(window->SaveBtn);
    EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 0);

    // A folder of the chosen name cannot be replaced by the file.
    fs::create_directories(data / "taken.pemra4");
    save("taken");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text,
              QStringLiteral("The vehicle data could not be saved to\n") + QString::fromStdString(file("taken")));
    EXPECT_TRUE(fs::is_directory(data / "taken.pemra4"));
    // Still one entry: the failed save left no partly written file beside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 1);
    // The key is cleared on the failing path as well.
    EXPECT_FALSE(window->Blow.KeySet());
}

TEST_F(MainFiles, TheFormatKeyIsASettingWithTheFormatsDefault) {
    save("default");
    // Spelling this key out gives the same bytes as having no setting, which shows that it is the
    // default.
    gIniFile->writeString("Config", vehicleFileKeySetting, "WOMBATFIDDLE");
    save("same");
    EXPECT_EQ(fileBytes("same"), fileBytes("default"));
    gIniFile->writeString("Config", vehicleFileKeySetting, "another key");
    save("other");
    EXPECT_NE(fileBytes("other"), fileBytes("default"));
    // The other key is still set here, so the file saved with it opens. The file saved with the
    // default key does not, and a wrong but usable key gives the same message as a damaged file.
    load("other");
    EXPECT_TRUE(boxes.empty());
    load("default");
    EXPECT_EQ(boxTexts(), std::vector<QString>{damagedFileText});
}

TEST_F(MainFiles, OfflineLoadTakesTheFilesFirmwareAndSavesTheSameFileAgain) {
    // A file of the older generation into the offline tree (1220000).
    cDevTarvos older;
    *older.controller.softwareVer.value() = 1099999;
    *older.controller.id.value() = 0x24;
    *older.controller.hardwareVer.value() = 3;
    *older.calib.changeOver.maxGasInjTime.value() = 50000;
    *older.calib.changeOver.overlappingTime.value() = 30;
    // Gives each of the 90 cells its own value, from 900 up to 900 + 14 * 6 + 5 = 989, so a
    // swapped row or column would show. The last cell is checked after the load.
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 6; ++c) older.calib.coeffs.value()[r][c] = static_cast<unsigned short>(900 + r * 6 + c);
    TBlowfish cipher;
    // Made without the window, with a local cipher and the default key, so the load is tested on a
    // file that the save command did not write.
    writeFile("older", encipherVehicleText(vehicleDataText(older), cipher, sVehicleFileCipher()));
    load("older");
    EXPECT_EQ(*gDevice->controller.softwareVer.value(), 1099999u);
    EXPECT_EQ(*gDevice->controller.id.value(), 0x24);
    // The firmware version has to reach the shared snapshot too, not just the tree.
    EXPECT_EQ(gVelmora->snapshot().softwareVer, 1099999u);
    EXPECT_EQ(gDevice->calib.coeffs.value()[14][5], 989);
    EXPECT_TRUE(window->CarInfoGB->isHidden());
    save("again");
    // Equal bytes mean that the load neither dropped nor adjusted anything that goes into the
    // file.
    EXPECT_EQ(fileBytes("again"), fileBytes("older"));
}

TEST_F(MainFiles, StoreAndFactorySettingsNeedAConnectedController) {
    // Copies the eight bytes, since a pointer into the tree would follow any change and the
    // comparison would prove nothing.
    const auto before = std::vector<unsigned char>(gDevice->controller.passwdCmp.value(),
                                                   gDevice->controller.passwdCmp.value() + 8);
    bool dialogShown = false;
    // If the password dialog opened after all, this notes it and cancels it, so the test fails
    // instead of hanging.
    whenModal([&] {
        dialogShown = SetPasswdForm->isVisible();
        SetPasswdForm->setModalResult(mrCancel);
    });
    window->StoreBtnClick(window->StoreBtn);
    // The condition is never true, so events are pumped for the full 50 ms and the queued handler
    // gets its chance before the second command.
    pumpEventsUntil([] { return false; }, 50);
    window->RestoreBtnClick(window->RestoreBtn);
    EXPECT_FALSE(dialogShown);
    // One message for each of the two buttons.
    EXPECT_EQ(boxTexts(), (std::vector<QString>{notConnectedText, notConnectedText}));
    EXPECT_EQ(std::vector<unsigned char>(gDevice->controller.passwdCmp.value(), gDevice->controller.passwdCmp.value() + 8),
              before);
    EXPECT_EQ(*gDevice->controller.eepromMemSet.value(), 0);
    // Checking the values alone would not do: a write request left pending could still go out once
    // a controller is connected.
    EXPECT_EQ(gDevice->controller.eepromMemSet.getWriteRequest(), 0);
    EXPECT_EQ(gDevice->controller.passwdCmp.getWriteRequest(), 0);
}
