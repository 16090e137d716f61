// pyrelle-firmware-file, the tool the README gives for trying a firmware
// update by hand: what it writes is read by Pyrelle's own reader with the
// seeds Pyrelle would take (its settings' Protocol section, else the
// compiled-in ones), for the controller type asked, the version first at
// C000; a wrong command line writes nothing.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/Blowfish.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/Fw_firmware_file.h"

namespace {

namespace fs = std::filesystem;

class FirmwareFileTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "firmware-file-tool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The tool's exit status with these arguments, Pyrelle's settings in the
    // test's folder.
    int runTool(const std::string& arguments) const {
        const std::string command = "XDG_CONFIG_HOME='" + (folder_ / "config").string() + "' '" KARSOLIN_BUILD_DIR
                                    "/bin/pyrelle-firmware-file' " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    // The text Pyrelle's reader takes from the file, or why not.
    static std::string readWith(const std::string& path, const pyrelle::sCipherSeeds& seeds, int& type) {
        TBlowfish cipher(TCipherMode::CBC);
        const pyrelle::sFirmwareReading r = pyrelle::readFirmwareFile(path, seeds, cipher);
        if (r.outcome != pyrelle::sFirmwareReading::eOutcome::accepted) return "(not accepted) " + r.problem;
        type = r.controllerType;
        const std::vector<unsigned char>& bytes = r.plain->bytes();
        return {bytes.begin(), bytes.end()};
    }

    fs::path folder_;
};

}  // namespace

TEST_F(FirmwareFileTool, WritesWhatPyrelleReadsForEachControllerType) {
    const struct {
        const char* arguments;
        int type;
        const char* firstRecord;   // the version 1220100 (00 12 9E 04) or 42 at C000
    } cases[] = {
        {"", 4, "S113C00000129E04"},
        {"--type 2", 2, "S113C00000129E04"},
        {"--type 3 --version 42", 3, "S113C0000000002A"},
        {"--type 8 --bytes 0", 8, "S107C00000129E04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string path = file("f.ep");
        ASSERT_EQ(runTool(std::string(c.arguments) + " '" + path + "'"), 0);
        int type = -1;
        const std::string text = readWith(path, pyrelle::defaultCipherSeeds(), type);
        EXPECT_EQ(type, c.type);
        EXPECT_NE(text.find(std::string("\r\n") + c.firstRecord), std::string::npos) << text;
        EXPECT_NE(text.find("\r\nS9"), std::string::npos) << "no end record: " << text;
    }
}

TEST_F(FirmwareFileTool, TakesTheSeedsOfPyrellesSettings) {
    const pyrelle::sCipherSeeds own{"ABCDEFGHIJKLMNOPQ", "qponmlkjihgfedcba"};
    auto hex = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            static const char digits[] = "0123456789ABCDEF";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    fs::create_directories(folder_ / "config" / "pyrelle");
    std::ofstream(folder_ / "config" / "pyrelle" / "Pyrelle.ini")
        << "[Protocol]\nKeySeed=" << hex(own.keySeed) << "\nIvSeed=" << hex(own.ivSeed) << "\n";
    const std::string path = file("own.ep4");
    ASSERT_EQ(runTool("'" + path + "'"), 0);
    int type = -1;
    EXPECT_NE(readWith(path, own, type).find("S113C00000129E04"), std::string::npos);
    EXPECT_EQ(readWith(path, pyrelle::defaultCipherSeeds(), type).rfind("(not accepted)", 0), 0u);
}

TEST_F(FirmwareFileTool, AWrongCommandLineWritesNothing) {
    for (const char* arguments : {"", "--type 5", "--type", "--version x", "--bytes 5000", "--colour red"}) {
        SCOPED_TRACE(arguments);
        const std::string path = file("never.ep4");
        EXPECT_EQ(runTool(std::string(arguments) + (std::string(arguments).empty() ? "" : " '" + path + "'")), 2);
        EXPECT_FALSE(fs::exists(path));
    }
}
