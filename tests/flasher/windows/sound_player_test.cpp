// Pyrelle's sound player: which file a cue plays, the beep when the file is
// missing, cues from a worker thread, and silence on headless platforms.
// Nothing here reaches a sound device.

#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "flasher/Fl_sound.h"
#include "flasher/windows/Gui_sound_player.h"
#include "test_application.h"

namespace fs = std::filesystem;
using namespace pyrelle;

TEST(SoundFileTest, EachCueHasItsFileAndNothingElseHasOne) {
    const struct {
        unsigned char cue;
        const char* file;
    } cases[] = {
        {scWelcome, "media/Welcome.wav"}, {scAlarm, "media/Alarm.wav"},   {scRegSaved, "media/RegSaved.wav"},
        {scRegStop, "media/RegStop.wav"}, {scStatus, "media/Status.wav"}, {scConnected, "media/Connected.wav"},
        {scKey, "media/Key.wav"},         {scDone, "media/Done.wav"},     {0x00, ""},
        {0x81, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(soundFileOf(c.cue), c.file) << int(c.cue);
}

TEST(SoundPlatformTest, HeadlessPlatformsPlayNothing) {
    EXPECT_FALSE(soundsPlayOn(QStringLiteral("offscreen")));
    EXPECT_FALSE(soundsPlayOn(QStringLiteral("minimal")));
    EXPECT_TRUE(soundsPlayOn(QStringLiteral("xcb")));
    EXPECT_TRUE(soundsPlayOn(QStringLiteral("wayland")));
}

// A program folder of the test's own, with some of the sound files, and
// the player with the machine's file look-up but recorded output.
class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        dir_ = fs::temp_directory_path() / ("pyrelle-sound-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "media");
        std::ofstream(dir_ / "media" / "Done.wav") << "RIFF";
        std::ofstream(dir_ / "media" / "Welcome.wav") << "RIFF";
        fs::create_directories(dir_ / "media" / "Key.wav");   // a folder is no sound

        sSoundOutput out = systemSoundOutput();
        out.play = [this](const QString& path) { played.push_back(path.toStdString()); };
        out.beep = [this] { ++beeps; };
        previous_ = setSoundPlayer(makeSoundPlayer(QString::fromStdString(dir_.string()), out));
    }
    void TearDown() override {
        setSoundPlayer(previous_);
        fs::remove_all(dir_);
    }

    std::string file(const char* name) const { return (dir_ / "media" / name).string(); }

    std::vector<std::string> played;
    int beeps = 0;

private:
    fs::path dir_;
    SoundPlayer previous_;
};

TEST_F(SoundPlayerTest, AnExistingFileIsPlayedAndAMissingOneBeeps) {
    playSound(0x81);   // the lowest bit: Welcome
    playSound(scDone);
    EXPECT_EQ(played, (std::vector<std::string>{file("Welcome.wav"), file("Done.wav")}));
    EXPECT_EQ(beeps, 0);

    playSound(scAlarm);   // no such file
    playSound(scKey);     // a folder of that name
    EXPECT_EQ(played.size(), 2u);
    EXPECT_EQ(beeps, 2);

    playSound(0x00);
    EXPECT_EQ(played.size(), 2u);
    EXPECT_EQ(beeps, 2);
}

TEST_F(SoundPlayerTest, ACueFromAnotherThreadPlaysOnTheApplicationsThread) {
    std::thread worker([] { playSound(scDone); });
    worker.join();
    EXPECT_TRUE(played.empty());   // not on the worker's thread
    ASSERT_TRUE(pumpEventsUntil([&] { return !played.empty(); }));
    EXPECT_EQ(played, std::vector<std::string>{file("Done.wav")});
}
