// Every folder includes only what sits below it. The windows below the
// application shell never include its top: the workspace windows (gui/), the
// calibration windows (calib/windows/) and what they use of the shell
// (app/common/) include app/common/ and app/core/, and app/common/ includes no
// window at all. The shell's top reaches down to them and registers what they
// need of it, never the other way. The plain code without Qt includes none of
// the windows' layers, the Qt glue (platform/ outside platform/base/, widgets/)
// nor Qt itself: a workspace's plain logic (gui/<workspace>/core/) nothing of
// app/ but app/core/ and no window, though one workspace's may use another's;
// app/core/ and the calibrations (calib/, which builds on app/core/) nothing of
// app/ but app/core/ and nothing of gui/; the libraries app/core/ itself builds
// on (framework/, comm/, device/, obd/, files/) nothing of app/ or gui/ at all.
// The platform and the widgets build on what their libraries link and no more:
// platform/base/ on framework/, the Qt glue of platform/ on framework/ and
// platform/base/, widgets/ on nothing of the project.

#include <stdlib.h>   // mkdtemp

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace include_direction_test {

namespace fs = std::filesystem;

// The project's own top folders: a header whose path starts with none of them
// is the system's or a library's, or a test's own beside it.
bool isProjectHeader(const std::string& header) {
    static const char* const topFolders[] = {"app/",   "gui/",  "calib/", "platform/", "widgets/", "framework/", "comm/",
                                             "device/", "obd/", "files/", "flasher/",  "tools/",   "tests/",     "bench/"};
    return std::any_of(std::begin(topFolders), std::end(topFolders),
                       [&](const char* top) { return header.starts_with(top); });
}

// Whether the folder pattern holds the path: '*' stands for any one folder.
bool folderHolds(const std::string& pattern, const std::string& path) {
    std::size_t p = 0;
    std::size_t f = 0;
    while (p < pattern.size()) {
        const std::size_t patternEnd = std::min(pattern.find('/', p), pattern.size());
        const std::size_t pathEnd = path.find('/', f);
        if (pathEnd == std::string::npos) return false;
        const std::string_view segment(pattern.data() + p, patternEnd - p);
        if (segment != "*" && segment != std::string_view(path.data() + f, pathEnd - f)) return false;
        p = patternEnd + 1;
        f = pathEnd + 1;
    }
    return true;
}

// A header of the shell's top: directly in app/, not in one of its folders.
bool isShellTopHeader(const std::string& header) {
    return header.starts_with("app/") && header.find('/', 4) == std::string::npos;
}

// A workspace's plain logic, beside its windows.
bool isWorkspaceCoreHeader(const std::string& header) { return folderHolds("gui/*/core", header); }

bool isWindowHeader(const std::string& header) {
    return (header.starts_with("gui/") && !isWorkspaceCoreHeader(header)) || header.starts_with("calib/windows/");
}

// Qt glue: platform/ but its plain part, and our own widgets.
bool isQtGlueHeader(const std::string& header) {
    return (header.starts_with("platform/") && !header.starts_with("platform/base/")) || header.starts_with("widgets/");
}

// Qt's own headers: <QString>, <QtCore/QString>, <QtWidgets>.
bool isQtHeader(const std::string& header) {
    return header.size() > 2 && header[0] == 'Q' &&
           (std::isupper(static_cast<unsigned char>(header[1])) ||
            (header[1] == 't' && std::isupper(static_cast<unsigned char>(header[2]))));
}

bool isWindowsLayerOrQt(const std::string& header) {
    return isShellTopHeader(header) || header.starts_with("app/common/") || isQtGlueHeader(header) || isQtHeader(header);
}

// What a workspace's plain logic must not include.
bool isAboveWorkspaceCore(const std::string& header) {
    return isWindowsLayerOrQt(header) || isWindowHeader(header);
}

// What the plain code built into the shell (app/core/, calib/) must not
// include: the workspaces' plain logic builds on it, not the other way.
bool isAbovePlainShell(const std::string& header) {
    return isWindowsLayerOrQt(header) || header.starts_with("gui/") || header.starts_with("calib/windows/");
}

// What the libraries below app/core/ must not include.
bool isAboveCoreLibraries(const std::string& header) {
    return header.starts_with("app/") || header.starts_with("gui/") || header.starts_with("calib/windows/") ||
           isQtGlueHeader(header) || isQtHeader(header);
}

bool isShellTopOrWindowHeader(const std::string& header) {
    return isShellTopHeader(header) || isWindowHeader(header);
}

// platform/base/ links only the framework.
bool isAbovePlatformBase(const std::string& header) {
    return (isProjectHeader(header) && !header.starts_with("framework/") && !header.starts_with("platform/base/")) ||
           isQtHeader(header);
}

// The Qt glue of platform/ links the framework and platform/base/.
bool isAbovePlatform(const std::string& header) {
    return isProjectHeader(header) && !header.starts_with("framework/") && !header.starts_with("platform/");
}

// The widgets link Qt alone.
bool isAboveWidgets(const std::string& header) {
    return isProjectHeader(header) && !header.starts_with("widgets/");
}

// A folder and what its files must not include. A file follows the rule of
// the deepest folder that holds it; a rule without a check marks a folder
// that is no part of the one around it.
struct sFolderRule {
    const char* folder;
    bool (*goesUp)(const std::string& header);
};

const sFolderRule folderRules[] = {
    {"gui", isShellTopHeader},
    {"gui/*/core", isAboveWorkspaceCore},
    {"calib/windows", isShellTopHeader},
    {"app/common", isShellTopOrWindowHeader},
    {"app/core", isAbovePlainShell},
    {"calib", isAbovePlainShell},
    {"framework", isAboveCoreLibraries},
    {"comm", isAboveCoreLibraries},
    {"device", isAboveCoreLibraries},
    {"obd", isAboveCoreLibraries},
    // The stand-in driver library is a program of its own.
    {"obd/standin", nullptr},
    {"files", isAboveCoreLibraries},
    {"platform/base", isAbovePlatformBase},
    {"platform", isAbovePlatform},
    {"widgets", isAboveWidgets},
};

std::size_t depthOf(const std::string& folder) { return std::count(folder.begin(), folder.end(), '/') + 1; }

const sFolderRule* ruleFor(const std::string& file) {
    const sFolderRule* found = nullptr;
    for (const sFolderRule& rule : folderRules) {
        if (folderHolds(rule.folder, file) && (!found || depthOf(rule.folder) > depthOf(found->folder))) found = &rule;
    }
    return found;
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
    std::vector<std::string> tops;
    for (const sFolderRule& rule : folderRules) {
        const std::string folder = rule.folder;
        const std::string top = folder.substr(0, folder.find('/'));
        if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    }
    std::vector<std::string> found;
    for (const std::string& top : tops) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".ui")) continue;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            const sFolderRule* rule = ruleFor(file);
            if (!rule || !rule->goesUp) continue;
            for (const std::string& header : headersNamedIn(entry.path())) {
                if (rule->goesUp(header)) found.push_back(file + " includes " + header);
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
        {"device/Dev_x.h", "#include <QString>\n", true},
        // A workspace's plain logic: app/core/ and the workspaces' plain folders, no window, no Qt.
        {"gui/config/core/App_x.cpp", "#include \"app/App_quit.h\"\n", true},
        {"gui/config/core/App_x.cpp", "#include \"app/common/Gui_rescale.h\"\n", true},
        {"gui/diag/core/App_x.h", "#include \"gui/diag/Gui_diag.h\"\n", true},
        {"gui/display/core/App_x.cpp", "#include \"calib/windows/Gui_calib_factor.h\"\n", true},
        {"gui/debug/core/App_x.cpp", "#include \"platform/Msw_number_format.h\"\n", true},
        {"gui/debug/core/App_x.cpp", "#include \"widgets/Wg_gauge.h\"\n", true},
        {"gui/diag/core/sub/App_x.cpp", "#include <QtCore/QString>\n", true},
        {"gui/config/core/App_x.h",
         "#include \"app/core/App_asked_edits.h\"\n#include \"gui/display/core/App_console_leds.h\"\n"
         "#include \"device/Dev_tarvos.h\"\n#include \"platform/base/Msw_number_text.h\"\n#include <queue>\n",
         false},
        {"gui/config/Gui_x.cpp", "#include \"gui/config/core/App_config_view.h\"\n", false},
        {"app/common/Gui_x.cpp", "#include \"gui/diag/core/App_diag_injectors.h\"\n", false},
        {"app/core/App_x.h", "#include \"gui/display/core/App_console_leds.h\"\n", true},
        {"calib/Calib_x.cpp", "#include \"gui/config/core/App_config_edits.h\"\n", true},
        // platform/base/ builds on the framework alone.
        {"platform/base/Msw_x.cpp", "#include \"platform/Msw_form.h\"\n", true},
        {"platform/base/Msw_x.h", "#include \"widgets/Wg_shape.h\"\n", true},
        {"platform/base/Msw_x.cpp", "#include \"app/core/App_globals.h\"\n", true},
        {"platform/base/Msw_x.cpp", "#include \"device/Dev_tarvos.h\"\n", true},
        {"platform/base/Msw_x.cpp", "#include <QString>\n", true},
        {"platform/base/Msw_x.cpp",
         "#include \"framework/Bs_result.h\"\n#include \"platform/base/Msw_ini_file.h\"\n#include <jpeglib.h>\n",
         false},
        // The Qt glue of platform/ builds on the framework and platform/base/.
        {"platform/Msw_x.cpp", "#include \"app/core/App_globals.h\"\n", true},
        {"platform/Msw_x.h", "#include \"gui/display/Gui_display.h\"\n", true},
        {"platform/Msw_x.cpp", "#include \"calib/windows/Gui_calib_auto_idle.h\"\n", true},
        {"platform/Msw_x.cpp", "#include \"widgets/Wg_chart.h\"\n", true},
        {"platform/Msw_x.ui", "<customwidget><header>widgets/Wg_bevel.h</header></customwidget>\n", true},
        {"platform/Msw_x.cpp",
         "#include \"framework/Ipc_window_handle.h\"\n#include \"platform/Msw_form.h\"\n"
         "#include \"platform/base/Msw_translation.h\"\n#include <QWidget>\n",
         false},
        // The widgets build on Qt alone.
        {"widgets/Wg_x.cpp", "#include \"platform/Msw_colors.h\"\n", true},
        {"widgets/Wg_x.h", "#include \"framework/Bs_result.h\"\n", true},
        {"widgets/Wg_x.cpp", "#include \"app/common/Gui_rescale.h\"\n", true},
        {"widgets/Wg_x.cpp", "#include \"calib/Calib_form_live.h\"\n", true},
        {"widgets/Wg_x.cpp", "#include \"widgets/Wg_shape.h\"\n#include <QPainter>\n", false},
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
