// A firmware file the user picks that is no regular file (a link to a named
// pipe, a folder, a link to one): unreadable at once, saying why, and never
// waiting for the pipe's writer.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fifo_watchdog.h"
#include "files/Blowfish.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/Fw_firmware_file.h"

using namespace pyrelle;
namespace fs = std::filesystem;

namespace {

class PickedFirmwareFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pyrelle-picked-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
    TBlowfish cipher_{TCipherMode::CBC};
};

}  // namespace

TEST_F(PickedFirmwareFile, NoRegularFileIsUnreadableAtOnce) {
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, dir_ / "linked-pipe.ep4");
    fs::create_directories(dir_ / "folder.ep4");
    fs::create_directory_symlink(dir_ / "folder.ep4", dir_ / "linked-folder.ep4");
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"linked-pipe.ep4", "The file is no regular file"},
        {"folder.ep4", "The name is a folder"},
        {"linked-folder.ep4", "The name is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cFifoWatchdog watchdog(pipe);
        const sFirmwareReading r = readFirmwareFile((dir_ / c.name).string(), defaultCipherSeeds(), cipher_);
        EXPECT_FALSE(watchdog.finish()) << "waited for a writer";
        EXPECT_EQ(r.outcome, sFirmwareReading::eOutcome::unreadable);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.plain, nullptr);
    }
}
