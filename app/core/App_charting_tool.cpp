/*
 * Checks the configured path again at each call, from cheap text tests to file system tests, and
 * hands it back unaltered.
 */
#include "app/core/App_charting_tool.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/core/App_globals.h"
#include "platform/base/Msw_ini_file.h"

std::string chartingToolPath() {
    if (!gIniFile) return {};
    const std::string path = gIniFile->readString("Config", "ChartingTool", "");
    const std::filesystem::path p(path);
    if (path.empty() || !p.is_absolute()) return {};
    // Passing an error code makes a failed lookup return false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(p, error)) return {};
    if (access(path.c_str(), X_OK) != 0) return {};
    return path;
}
