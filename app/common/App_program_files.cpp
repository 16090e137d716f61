/*
 * Holds one folder override for the whole process; while it is empty, as at the start,
 * programFolder() answers instead.
 */
#include "app/common/App_program_files.h"

#include "platform/base/Msw_user_folders.h"

namespace {

std::string& programFolderSetting() {
    static std::string folder;
    return folder;
}

}  // namespace

void setProgramDataFolder(const std::string& folder) { programFolderSetting() = folder; }

std::string programDataFolder() { return programFolderSetting().empty() ? programFolder() : programFolderSetting(); }
