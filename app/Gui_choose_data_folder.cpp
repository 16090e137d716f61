#include "app/Gui_choose_data_folder.h"

#include "app/core/App_globals.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_folders.h"
#include "platform/base/Msw_user_store.h"

const char* const dataFolderStoreKey = "Software\\Dunmoor\\Software\\Settings";

namespace {

const char* const section = "Config";
const char* const key = "DataDir";

std::string fallbackFolder() {
    try {
        const cUserStore store(cUserStore::fileFor("karsolin"));
        if (store.keyExists(dataFolderStoreKey)) return store.readString(dataFolderStoreKey, key, "");
    } catch (...) {
        // An unreadable store leaves the program's folder.
    }
    return programFolder() + "/";
}

}  // namespace

std::string readDataFolder() {
    const std::string fallback = fallbackFolder();
    return gIniFile ? gIniFile->readString(section, key, fallback) : fallback;
}

void writeDataFolder(const std::string& folder) {
    if (!gIniFile) return;
    try {
        gIniFile->writeString(section, key, folder);
        gIniFile->updateFile();
    } catch (...) {
        // The folder is still taken for this call; the next show reads what
        // the file holds.
    }
}
