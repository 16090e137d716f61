// The external charting tool's program: an absolute path to an executable
// file from the settings, else none.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/App_charting_tool.h"
#include "app/core/App_globals.h"
#include "platform/base/Msw_ini_file.h"

namespace fs = std::filesystem;

namespace {

// Checks chartingToolPath() against real files in a temporary folder made anew for each test.
// While a test runs, gIniFile points at the fixture's own ini, so the text a test puts there is
// the setting the lookup reads. TearDown puts the earlier pointer back and removes the folder.
class ChartingTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "karsolin-chart-XXXXXX").string();
        // mkdtemp replaces the X's in pattern itself, so dir is taken from it only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        saved_ = gIniFile;
        gIniFile = &ini;
    }
    void TearDown() override {
        // ini goes with the fixture, so gIniFile must not keep pointing at it.
        gIniFile = saved_;
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path file(const std::string& name, fs::perms perms) {
        const fs::path p = dir / name;
        // The unnamed stream closes at the end of this statement, before the permissions change.
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, perms);
        return p;
    }

    void set(const std::string& value) { ini.setText("[Config]\nChartingTool=" + value + "\n"); }

    fs::path dir;
    cIniFile ini{""};

private:
    cIniFile* saved_ = nullptr;
};

}  // namespace

TEST_F(ChartingTool, OnlyAnAbsolutePathToAnExecutableFileCounts) {
    const fs::path tool = file("tool", fs::perms::owner_all);
    const fs::path plain = file("plain", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir / "folder");
    // Leads to the same executable file as tool, so only its form can rule it out.
    const std::string relative = fs::relative(tool, fs::current_path()).string();

    struct Case {
        const char* name;
        std::string setting;
        std::string expected;
    };
    const Case cases[] = {
        {"executable", tool.string(), tool.string()},
        {"empty", "", ""},
        {"missing", (dir / "none").string(), ""},
        {"not executable", plain.string(), ""},
        {"a folder", (dir / "folder").string(), ""},
        {"relative", relative, ""},
        {"a bare name", "tool", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.setting);
        EXPECT_EQ(chartingToolPath(), c.expected);
    }
}

TEST_F(ChartingTool, NoneWithoutASetting) {
    file("tool", fs::perms::owner_all);
    ini.setText("[Config]\nLanguage=en\n");
    EXPECT_EQ(chartingToolPath(), "");
    // Having no settings object at all also yields an empty path.
    gIniFile = nullptr;
    EXPECT_EQ(chartingToolPath(), "");
    gIniFile = &ini;
}
