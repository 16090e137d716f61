#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "platform/base/Msw_ini_file.h"

namespace {

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kr_ini_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

}  // namespace

TEST_F(IniFile, MissingFileIsEmptyAndDefaultsApply) {
    cIniFile ini(path("none.ini"));
    EXPECT_FALSE(ini.sectionExists("Config"));
    EXPECT_EQ(ini.readString("Config", "Language", "pl"), "pl");
    EXPECT_EQ(ini.readInteger("Config", "Baudrate", 9600), 9600);
    EXPECT_FALSE(std::filesystem::exists(path("none.ini")));
}

TEST_F(IniFile, NamesAreComparedWithoutRegardToCase) {
    cIniFile ini(path("k.ini"));
    ini.writeString("Config", "EcuInterface", "ttyUSB0");
    EXPECT_EQ(ini.readString("CONFIG", "ecuinterface", ""), "ttyUSB0");
    EXPECT_TRUE(ini.valueExists("config", "ECUINTERFACE"));
    ini.writeString("config", "ECUINTERFACE", "Auto");   // same key, new spelling
    EXPECT_EQ(ini.readSection("Config"), (std::vector<std::string>{"ECUINTERFACE"}));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Config"}));
    EXPECT_EQ(ini.readString("Config", "EcuInterface", ""), "Auto");
}

TEST_F(IniFile, RoundTripThroughTheFileWithMixedCase) {
    const std::string file = path("sub/folder/Karsolin.ini");   // missing folders are created
    {
        cIniFile ini(file);
        ini.writeString("Config", "EcuInterface", "/dev/ttyS0");
        ini.writeInteger("Config", "Baudrate", 38400);
        ini.writeString("Config", "Language", "de");
        ini.writeString("Config", "DataDir", "/home/user/Vehicle data");
        ini.writeBool("Other", "Flag", true);
        ini.writeFloat("Other", "Ratio", 0.1);
        ini.writeInteger("Other", "Negative", -2147483647 - 1);
        ASSERT_EQ(ini.updateFile(), errOk);
    }
    EXPECT_EQ(contents(file),
              "[Config]\nEcuInterface=/dev/ttyS0\nBaudrate=38400\nLanguage=de\nDataDir=/home/user/Vehicle data\n\n"
              "[Other]\nFlag=1\nRatio=0.1\nNegative=-2147483648\n\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    cIniFile back(file);
    EXPECT_EQ(back.readString("config", "ecuINTERFACE", ""), "/dev/ttyS0");
    EXPECT_EQ(back.readInteger("CONFIG", "baudrate", 0), 38400);
    EXPECT_EQ(back.readString("Config", "DATADIR", ""), "/home/user/Vehicle data");
    EXPECT_TRUE(back.readBool("other", "flag", false));
    EXPECT_DOUBLE_EQ(back.readFloat("OTHER", "RATIO", 0), 0.1);
    EXPECT_EQ(back.readInteger("Other", "Negative", 0), -2147483647 - 1);
}

TEST_F(IniFile, ReadsWhatOthersWrote) {
    const std::string file = path("hand.ini");
    std::ofstream(file) << "; a comment\r\n"
                           "orphan=before any section\r\n"
                           "  [Config]  \r\n"
                           "  Language =  pl  \r\n"
                           "Baudrate=$2580\r\n"
                           "Hex=0x10\r\n"
                           "Bad=12x\r\n"
                           "Float=2.5\r\n"
                           "FloatComma=2,5\r\n"
                           "line without equals\r\n"
                           "Language=second\r\n"
                           "\r\n"
                           "[config]\r\n"
                           "Language=other section\r\n";
    cIniFile ini(file);
    EXPECT_EQ(ini.readString("Config", "Language", ""), "pl");   // first of equal names
    EXPECT_EQ(ini.readInteger("Config", "Baudrate", 0), 9600);
    EXPECT_EQ(ini.readInteger("Config", "Hex", 0), 16);
    EXPECT_EQ(ini.readInteger("Config", "Bad", -1), -1);
    EXPECT_FALSE(ini.readBool("Config", "Bad", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Float", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "FloatComma", -1), -1);   // numbers in the "C" locale
    EXPECT_FALSE(ini.valueExists("Config", "orphan"));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Config", "config"}));
    EXPECT_EQ(ini.text(),
              "[Config]\nLanguage=pl\nBaudrate=$2580\nHex=0x10\nBad=12x\nFloat=2.5\nFloatComma=2,5\n"
              "line without equals\nLanguage=second\n\n[config]\nLanguage=other section\n\n");
}

TEST_F(IniFile, EraseDeleteAndEmptySections) {
    cIniFile ini(path("e.ini"));
    ini.writeString("A", "x", "1");
    ini.writeString("A", "y", "2");
    ini.addSection("Empty");
    ini.addSection("a");   // exists already
    ini.writeString("B", "z", "3");
    ini.deleteKey("a", "X");
    ini.deleteKey("A", "missing");
    EXPECT_EQ(ini.readSection("A"), (std::vector<std::string>{"y"}));
    ini.eraseSection("b");
    EXPECT_EQ(ini.text(), "[A]\ny=2\n\n[Empty]\n\n");
    ASSERT_EQ(ini.updateFile(), errOk);
    cIniFile back(path("e.ini"));
    EXPECT_TRUE(back.sectionExists("EMPTY"));
    back.clear();
    EXPECT_TRUE(back.readSections().empty());
}

TEST_F(IniFile, UnwritableFolderReportsFailureAndKeepsTheOldFile) {
    if (geteuid() == 0) {
        // root writes anywhere; a path below a plain file fails for everyone.
        std::ofstream(path("plain")) << "x";
        cIniFile ini(path("plain/k.ini"));
        ini.writeString("A", "b", "c");
        EXPECT_EQ(ini.updateFile(), errSystem);
        return;
    }
    const std::string file = path("ro/k.ini");
    std::filesystem::create_directories(path("ro"));
    std::ofstream(file) << "[A]\nb=old\n";
    chmod(path("ro").c_str(), 0500);
    cIniFile ini(file);
    ini.writeString("A", "b", "new");
    EXPECT_EQ(ini.updateFile(), errSystem);
    chmod(path("ro").c_str(), 0700);
    EXPECT_EQ(cIniFile(file).readString("A", "b", ""), "old");
}
