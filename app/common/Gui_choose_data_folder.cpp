#include "app/common/Gui_choose_data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/core/App_globals.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_folders.h"
#include "platform/base/Msw_user_store.h"

const char* const dataFolderStoreKey = "Software\\Dunmoor\\Software\\Settings";

namespace {

const char* const section = "Config";
const char* const key = "DataDir";

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// The user store's folder when it has the key, else none.
std::optional<std::string> storedFolder() {
    try {
        const cUserStore store(cUserStore::fileFor("karsolin"));
        if (store.keyExists(dataFolderStoreKey)) return store.readString(dataFolderStoreKey, key, "");
    } catch (...) {
        // An unreadable store leaves the user's data folder.
    }
    return std::nullopt;
}

}  // namespace

std::string userDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : homeFolder() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/karsolin";
}

std::string readDataFolder() {
    if (gIniFile && gIniFile->valueExists(section, key)) return gIniFile->readString(section, key, "");
    if (const std::optional<std::string> stored = storedFolder()) return *stored;
    const std::string own = userDataFolder();
    // A failure shows when a file is saved there.
    makeFolders(own);
    return own + "/";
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
