// The windows below the application shell never include its top: the
// workspace windows (gui/), the calibration windows (calib/windows/) and what
// they use of the shell (app/common/) include app/common/ and app/core/, and
// app/common/ includes no window at all. The shell's top reaches down to them
// and registers what they need of it, never the other way.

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

// What a file of `folder` must not include.
bool goesUp(const std::string& folder, const std::string& header) {
    if (isShellTopHeader(header)) return true;
    return folder == "app/common" && isWindowHeader(header);
}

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
    for (const std::string& folder : {std::string("gui"), std::string("calib/windows"), std::string("app/common")}) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".ui")) continue;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            for (const std::string& header : headersNamedIn(entry.path())) {
                if (goesUp(folder, header)) found.push_back(file + " includes " + header);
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

TEST(IncludeDirection, NothingBelowTheShellIncludesItsTop) {
    const std::vector<std::string> found = waysUpUnder(KARSOLIN_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << "include what app/common/ offers instead:" << linesOf(found);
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
