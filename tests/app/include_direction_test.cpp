// Every folder includes only what sits below it. The windows below the
// application shell never include its top: the workspace windows (gui/), the
// calibration windows (calib/windows/) and what they use of the shell
// (app/common/) include app/common/ and app/core/, and app/common/ includes no
// window at all. The shell's top reaches down to them and registers what they
// need of it, never the other way. The plain code without Qt includes none of
// the windows' layers nor the Qt glue (platform/ outside platform/base/,
// widgets/): app/core/ and the calibrations (calib/, which builds on app/core/)
// nothing of app/ but app/core/; the libraries app/core/ itself builds on
// (framework/, comm/, device/, obd/, files/) nothing of app/ at all.

#include <stdlib.h>   // mkdtemp

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace include_direction_test {

namespace fs = std::filesystem;

// A header of the shell's top: directly in app/, not in one of its folders.
bool isShellTopHeader(const std::string& header) {
    return header.starts_with("app/") && header.find('/', 4) == std::string::npos;
}

bool isWindowHeader(const std::string& header) {
    return header.starts_with("gui/") || header.starts_with("calib/windows/");
}

// Qt glue: platform/ but its plain part, and our own widgets.
bool isQtGlueHeader(const std::string& header) {
    return (header.starts_with("platform/") && !header.starts_with("platform/base/")) || header.starts_with("widgets/");
}

// What the plain code built into the shell (app/core/, calib/) must not include.
bool isAbovePlainShell(const std::string& header) {
    return isShellTopHeader(header) || header.starts_with("app/common/") || isWindowHeader(header) ||
           isQtGlueHeader(header);
}

// What the libraries below app/core/ must not include.
bool isAboveCoreLibraries(const std::string& header) {
    return header.starts_with("app/") || isWindowHeader(header) || isQtGlueHeader(header);
}

bool isShellTopOrWindowHeader(const std::string& header) {
    return isShellTopHeader(header) || isWindowHeader(header);
}

// A folder, checked with its subfolders except one that has a rule of its own
// or is no part of it, and what its files must not include.
struct sFolderRule {
    const char* folder;
    const char* skipped;
    bool (*goesUp)(const std::string& header);
};

const sFolderRule folderRules[] = {
    {"gui", nullptr, isShellTopHeader},
    {"calib/windows", nullptr, isShellTopHeader},
    {"app/common", nullptr, isShellTopOrWindowHeader},
    {"app/core", nullptr, isAbovePlainShell},
    {"calib", "calib/windows", isAbovePlainShell},
    {"framework", nullptr, isAboveCoreLibraries},
    {"comm", nullptr, isAboveCoreLibraries},
    {"device", nullptr, isAboveCoreLibraries},
    // The stand-in driver library is a program of its own.
    {"obd", "obd/standin", isAboveCoreLibraries},
    {"files", nullptr, isAboveCoreLibraries},
};

// The headers a source, header or Designer form names: its includes, and a
// form's custom widgets' headers, which its generated code includes.
std::vector<std::string> headersNamedIn(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    static const std::regex formHeader(R"(<header>\s*([^<\s]+)\s*</header>)");
    std::vector<std::string> headers;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, include)) headers.push_back(m[1]);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), formHeader); it != std::sregex_iterator(); ++it) {
            headers.push_back((*it)[1]);
        }
    }
    return headers;
}

// Every include under root that goes up, as "file includes header".
std::vector<std::string> waysUpUnder(const fs::path& root) {
    std::vector<std::string> found;
    for (const sFolderRule& rule : folderRules) {
        if (!fs::is_directory(root / rule.folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".ui")) continue;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            if (rule.skipped && file.starts_with(std::string(rule.skipped) + "/")) continue;
            for (const std::string& header : headersNamedIn(entry.path())) {
                if (rule.goesUp(header)) found.push_back(file + " includes " + header);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string linesOf(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += "\n  " + item;
    return text;
}

}  // namespace include_direction_test

using namespace include_direction_test;

TEST(IncludeDirection, NoFolderIncludesWhatSitsAboveIt) {
    const std::vector<std::string> found = waysUpUnder(KARSOLIN_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << "include what the folder's own layer or one below offers instead:"
                               << linesOf(found);
}

// One file in a tree of its own per case: what the check says of it.
TEST(IncludeDirection, TheCheckNamesEveryWayUpAndOnlyThose) {
    struct sDirectionCase {
        const char* file;
        const char* text;
        bool goesUp;
    };
    const sDirectionCase cases[] = {
        {"gui/config/Gui_x.cpp", "#include \"app/Gui_main.h\"\n", true},
        {"gui/diag/sub/Gui_x.h", "  #  include \"app/Gui_main_windows.h\"\n", true},
        {"calib/windows/Gui_x.h", "#include \"app/App_vis_windows.h\"\n", true},
        {"app/common/Gui_x.cpp", "#include \"app/App_forms.h\"\n", true},
        {"app/common/Gui_x.cpp", "#include \"gui/diag/Gui_diag.h\"\n", true},
        {"app/common/Gui_x.h", "#include \"calib/windows/Gui_calib_auto_idle.h\"\n", true},
        {"gui/display/Gui_x.ui", "<customwidget><header>app/Gui_watch.h</header></customwidget>\n", true},
        {"gui/config/Gui_x.cpp", "#include \"app/common/Gui_rescale.h\"\n#include \"app/core/App_globals.h\"\n", false},
        {"gui/display/Gui_x.cpp", "#include \"calib/windows/Gui_calib_auto_drive.h\"\n", false},
        {"app/common/Gui_x.cpp", "#include \"app/common/Gui_rescale.h\"\n#include \"widgets/Wg_gauge.h\"\n", false},
        {"app/Gui_x.cpp", "#include \"gui/diag/Gui_diag.h\"\n#include \"app/Gui_main.h\"\n", false},
        {"gui/config/Gui_x.cpp", "// the main window (app/Gui_main.h) shows it\n", false},
        // app/core/ and calib/: plain code on app/core/ and platform/base/.
        {"app/core/App_x.cpp", "#include \"app/App_forms.h\"\n", true},
        {"app/core/App_x.h", "#include \"app/common/App_calibration_runs.h\"\n", true},
        {"app/core/App_x.cpp", "#include \"gui/diag/Gui_diag.h\"\n", true},
        {"app/core/App_x.cpp", "#include \"platform/Msw_form.h\"\n", true},
        {"app/core/App_x.cpp", "#include \"widgets/Wg_gauge.h\"\n", true},
        {"calib/Calib_x.cpp", "#include \"app/common/Gui_rescale.h\"\n", true},
        {"calib/Calib_x.h", "#include \"calib/windows/Gui_calib_auto_idle.h\"\n", true},
        {"calib/Calib_x.cpp", "#include \"platform/Msw_message_box.h\"\n", true},
        {"app/core/App_x.cpp",
         "#include \"app/core/App_globals.h\"\n#include \"platform/base/Msw_translation.h\"\n"
         "#include \"device/Dev_tarvos.h\"\n",
         false},
        {"calib/Calib_x.cpp", "#include \"app/core/App_asked_edits.h\"\n#include \"platform/base/Msw_number_text.h\"\n",
         false},
        {"calib/windows/Gui_x.cpp", "#include \"app/common/Gui_rescale.h\"\n#include \"platform/Msw_form.h\"\n", false},
        // The libraries below app/core/: nothing of app/.
        {"device/Dev_x.cpp", "#include \"app/core/App_globals.h\"\n", true},
        {"framework/Bs_x.h", "#include \"app/common/Gui_number_texts.h\"\n", true},
        {"comm/Cm_x.cpp", "#include \"platform/Msw_window_messages.h\"\n", true},
        {"obd/Obd_x.cpp", "#include \"widgets/Wg_gauge.h\"\n", true},
        {"files/Misc_x.cpp", "#include \"gui/display/Gui_display.h\"\n", true},
        {"files/Misc_x.cpp", "#include \"platform/base/Msw_ini_file.h\"\n#include \"device/Dev_tarvos.h\"\n", false},
        {"obd/standin/Obd_x.h", "#include \"app/core/App_globals.h\"\n", false},
    };
    for (const sDirectionCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        char pattern[] = "/tmp/karsolin-include-direction-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const fs::path root = pattern;
        fs::create_directories((root / c.file).parent_path());
        std::ofstream(root / c.file) << c.text;
        const std::vector<std::string> found = waysUpUnder(root);
        if (c.goesUp) {
            ASSERT_EQ(found.size(), 1u) << linesOf(found);
            EXPECT_TRUE(found.front().starts_with(std::string(c.file) + " includes ")) << found.front();
        } else {
            EXPECT_TRUE(found.empty()) << linesOf(found);
        }
        fs::remove_all(root);
    }
}
