// Files the user points the program at that are no regular files (a named
// pipe, a link to one, a folder): refused at once with the message of an
// unreadable file, never waiting for a pipe's writer; and the vehicle data
// files' key setting: empty is the format's own key, one the cipher cannot
// take is named once, before a file name is asked for, and nothing is
// written with it.

#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/Gui_choose_file.h"
#include "app/Gui_main_files.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_vehicle_file_key.h"
#include "app/core/App_sim_vis_daemon.h"
#include "fifo_watchdog.h"
#include "files/Blowfish.h"
#include "files/Misc_capture_format.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"
#include "main_window_fixture.h"
#include "platform/Msw_file_dialog.h"
#include "platform/base/Msw_jpeg.h"

using namespace main_window_test;

namespace {

const QString pickedDamagedText = QStringLiteral("Incorrect format or file\nis damaged.");

// The key setting's message for a key the cipher cannot take.
QString keySettingText() {
    return QStringLiteral("The key in the setting VehicleFileKey cannot be used for vehicle data: it is longer than "
                          "56 bytes.");
}

// Each test gets an empty data folder that DataDir points to, a pipe nobody writes to, and its own
// main window. The three window callbacks do nothing but note their name in refreshed, so an empty
// list means that a load got no further than the refusal.
class PickedFiles : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        data = root / "data";
        fs::create_directories(data);
        gIniFile->writeString("Config", "DataDir", data.string());
        // Opening a pipe for reading blocks until a writer comes, so a wait shows as a hang. It
        // lies beside the data folder, not in it, so that counting the entries of data still
        // counts vehicle files only.
        ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
        ChooseFileForm = new TChooseFileForm;
        window = createMainWindow();
        // The callbacks are shared by the whole process, so the old set is kept and put back by
        // TearDown.
        savedWindows_ = vehicleLoadWindows();
        vehicleLoadWindows() = {[this] { refreshed.push_back("configuration"); },
                                [this] { refreshed.push_back("calibration"); },
                                [this] { refreshed.push_back("rail type"); }};
    }

    void TearDown() override {
        // Goes first, because the callbacks hold a pointer to this fixture and must not outlive
        // it.
        vehicleLoadWindows() = savedWindows_;
        destroyMainWindow();
        delete ChooseFileForm, ChooseFileForm = nullptr;
        MainWindowFixture::TearDown();
    }

    std::string pipe() const { return (root / "pipe").string(); }
    // Takes the bare name typed into the file manager; the extension is added here just as the
    // window is expected to add it.
    std::string file(const std::string& name) const { return (data / (name + ".pemra4")).string(); }

    // Has to be called before the button is clicked: the click returns only when the dialog is
    // closed, so the answer must already be waiting. The name is captured by value because the
    // handler runs after this function has returned.
    void choose(const std::string& name) {
        whenModal([name] {
            ChooseFileForm->FileNameED->setText(QString::fromStdString(name));
            ChooseFileForm->ExecBtnClick();
        });
    }

    void save(const std::string& name) {
        choose(name);
        window->SaveBtnClick(window->SaveBtn);
    }

    void load(const std::string& name) {
        choose(name);
        window->LoadBtnClick(window->LoadBtn);
    }

    // A file that cannot be opened gives an empty string, not a failure.
    std::string bytesOf(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The lock is held only for the copy; the text is then made from the copy.
    std::string liveText() {
        cDevTarvos copy;
        gDevice->lock();
        copy.assign(*gDevice);
        gDevice->unlock();
        return vehicleDataText(copy);
    }

    // The text of enciphered bytes under the format's own key.
    static std::string underTheFormatsKey(const std::string& bytes) {
        // A new cipher and a default key object keep this independent of the window's own cipher
        // and of the key setting. The check below is an EXPECT because a function that returns a
        // value cannot use ASSERT; after a fault the test goes on with whatever text came out.
        TBlowfish cipher;
        std::string text;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(decipherVehicleFile(std::span(b, bytes.size()), cipher, sVehicleFileCipher(), text),
                  eVehicleFileFault::none);
        return text;
    }

    fs::path data;
    TMainForm* window = nullptr;
    std::vector<std::string> refreshed;

private:
    sVehicleLoadWindows savedWindows_;
};

}  // namespace

// Covers a pipe and a folder, each both directly and through a link, since a check that does not
// follow links would miss two of the four.
TEST_F(PickedFiles, AVehicleFileThatIsNoFileIsRefusedAtOnce) {
    *gDevice->config.engine.cylCount.value() = 5;
    fs::create_symlink(pipe(), file("linked pipe"));
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    fs::create_directories(file("folder"));
    fs::create_directory_symlink(data / "folder.pemra4", file("linked folder"));
    const std::string before = liveText();
    for (const std::string name : {"linked pipe", "pipe", "folder", "linked folder"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        // Started before the load, which would otherwise block with nothing to end it. It must
        // watch the pipe that the name leads to: the one in data for "pipe", the fixture's for
        // "linked pipe".
        cFifoWatchdog watchdog(name == "pipe" ? file("pipe") : pipe());
        load(name);
        EXPECT_FALSE(watchdog.finish()) << "the window waited for a writer";
        // An ASSERT, because front() on an empty list is undefined.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front().icon, TMsgIcon::Error);
        EXPECT_EQ(boxes.front().text, QStringLiteral("Cannot open file ") + QString::fromStdString(file(name)));
        EXPECT_EQ(liveText(), before);
        EXPECT_TRUE(refreshed.empty());
    }
}

// The replay opens its recording in the background, so the test pumps events for up to ten seconds
// until it has finished instead of checking right after resume().
TEST_F(PickedFiles, ARecordingThatIsNoFileIsNotReplayed) {
    fs::create_symlink(pipe(), root / "linked.dat");
    fs::create_directories(root / "folder.dat");
    for (const fs::path& path : {root / "linked.dat", root / "folder.dat"}) {
        SCOPED_TRACE(path.string());
        cFifoWatchdog watchdog(pipe());
        cSimVisDaemon replay(path.string());
        ASSERT_EQ(replay.resume(), 0);
        ASSERT_TRUE(pumpEventsUntil([&] { return replay.isFinished(); }, 10000));
        EXPECT_FALSE(watchdog.finish()) << "the replay waited for a writer";
        EXPECT_FALSE(replay.isLive());
    }
}

TEST_F(PickedFiles, APictureThatIsNoFileIsNoPicture) {
    fs::create_symlink(pipe(), root / "linked.jpg");
    fs::create_directories(root / "folder.jpg");
    for (const fs::path& path : {root / "linked.jpg", root / "folder.jpg"}) {
        SCOPED_TRACE(path.string());
        cFifoWatchdog watchdog(pipe());
        const sJpegPicture picture = decodeJpegFile(path.string());
        EXPECT_FALSE(watchdog.finish()) << "waited for a writer";
        // Both halves count: no pixels, and an error text that tells the refusal from an empty
        // picture.
        EXPECT_TRUE(picture.rgb.empty());
        EXPECT_FALSE(picture.error.empty());
    }
}

TEST_F(PickedFiles, AnEmptyKeySettingIsTheFormatsOwnKey) {
    *gDevice->config.engine.cylCount.value() = 5;
    gIniFile->writeString("Config", vehicleFileKeySetting, "");
    save("empty key");
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    const std::string text = underTheFormatsKey(bytesOf(file("empty key")));
    EXPECT_EQ(text, liveText());

    *gDevice->config.engine.cylCount.value() = 3;
    // The tree was just set to 3 cylinders, so finding 5 again proves that the load read the file.
    load("empty key");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(*gDevice->config.engine.cylCount.value(), 5);
}

TEST_F(PickedFiles, AKeyTheCipherCannotTakeIsNamedOnceAndNothingIsWritten) {
    *gDevice->config.engine.cylCount.value() = 5;
    // Saved while the key is still usable, as the reference for the folder count and for the load
    // below. The tree then goes from 5 to 3 cylinders, so that a load that went through would
    // show.
    save("good");
    const std::string good = bytesOf(file("good"));
    *gDevice->config.engine.cylCount.value() = 3;
    const std::string before = liveText();

    // Said before a name is asked for: the file list never opens.
    gIniFile->writeString("Config", vehicleFileKeySetting, std::string(TBlowfish::kMaxKeyLength + 1, 'k'));
    bool asked = false;
    // Answers the file manager if it does open, so that a failure is reported instead of the test
    // hanging in the dialog.
    whenModal([&asked] {
        if (!ChooseFileForm->isVisible()) return;
        asked = true;
        ChooseFileForm->FileNameED->setText(QStringLiteral("too long"));
        ChooseFileForm->ExecBtnClick();
    });
    window->SaveBtnClick(window->SaveBtn);
    // Lets a handler that is still queued run now, before asked is checked and the next load
    // queues its own.
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked) << "a name was asked for";
    EXPECT_EQ(boxTexts(), std::vector<QString>{keySettingText()});
    EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 1) << "only the good file";
    EXPECT_FALSE(window->Blow.KeySet());

    // Nor is a file read with it: the setting is at fault, not the file.
    boxes.clear();
    load("good");
    EXPECT_EQ(boxTexts(), std::vector<QString>{keySettingText()});
    EXPECT_EQ(liveText(), before);
    EXPECT_TRUE(refreshed.empty());
    EXPECT_EQ(bytesOf(file("good")), good);
}

TEST_F(PickedFiles, ACaptureTakesTheKeySettingAsSaveDoes) {
    // Both forms live on the stack, so the global pointer to the options is cleared again at the
    // end of the test.
    TLogOptionsForm options;
    LogOptionsForm = &options;
    TDisplayForm display;
    std::optional<QString> answer;
    int dialogs = 0;
    // Stands in for the system's Save-As dialog: it counts the calls and returns whatever answer
    // holds at that moment.
    const FileDialogHook oldHook = setFileDialogHook([&](const sFileDialogRequest&) {
        ++dialogs;
        return answer;
    });
    // Runs one whole capture. The path and the click on the options' OK are prepared first, as the
    // capture button goes through both dialogs, and the stop comes before the file is read.
    auto capture = [&](const std::string& path) {
        answer = QString::fromStdString(path);
        whenModal([&] { options.OkBtnClick(); });
        display.btnCaptureClick(nullptr);
        display.btnStopClick(nullptr);
    };

    gIniFile->writeString("Config", vehicleFileKeySetting, "");
    const std::string empty = (root / "empty.dat").string();
    capture(empty);
    EXPECT_TRUE(boxes.empty());
    const std::string header = bytesOf(empty);
    std::string image;
    // The recording's first line, up to the first CR LF, carries the enciphered vehicle data in a
    // text form; decoded, it must open with the format's own key just like a saved file.
    ASSERT_TRUE(decodeImageLine(header.substr(0, header.find("\r\n")), image));
    EXPECT_EQ(underTheFormatsKey(image), liveText());

    // Said before a name is asked for: neither the Save-As dialog nor the
    // capture's options open.
    gIniFile->writeString("Config", vehicleFileKeySetting, std::string(TBlowfish::kMaxKeyLength + 1, 'k'));
    const std::string tooLong = (root / "too-long.dat").string();
    answer = QString::fromStdString(tooLong);
    // The first capture has already used the hook, so the count starts anew.
    dialogs = 0;
    bool optionsShown = false;
    whenModal([&] {
        if (!options.isVisible()) return;
        optionsShown = true;
        options.OkBtnClick();
    });
    display.btnCaptureClick(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 0) << "a name was asked for";
    EXPECT_FALSE(optionsShown);
    EXPECT_EQ(boxTexts(), std::vector<QString>{keySettingText()});
    EXPECT_FALSE(fs::exists(tooLong));
    // The display is still in its live state, so the refusal came before any capture began.
    EXPECT_EQ(display.captureState, TDisplayForm::csLive);
    display.btnStopClick(nullptr);

    // The hook refers to locals of this test and must be gone before they are.
    setFileDialogHook(oldHook);
    LogOptionsForm = nullptr;
}
