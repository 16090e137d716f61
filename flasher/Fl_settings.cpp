/*
 * Locates, reads and writes the flashing program's saved choices and works out the main window's
 * first state from them. startStateFor() lays down the saved values first, lets the command line
 * replace some of them, and matches the port last, once the item list is complete. The helpers for
 * languages, folders, ports and filters work from their arguments alone, with file and folder
 * tests passed in as functions; only the path functions look at the user's environment.
 */
#include "flasher/Fl_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_folders.h"

namespace pyrelle {

namespace {

std::string lower(std::string s) {
    // The cast is needed because std::tolower is undefined for negative values, which bytes above
    // 127 become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int positionOf(const std::vector<std::string>& list, const std::string& code) {
    const std::string wanted = lower(code);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (lower(list[i]) == wanted) return static_cast<int>(i);
    }
    return -1;
}

std::string parentFolder(const std::string& folder) {
    // "/opt/pyrelle/bin" gives "/opt/pyrelle"; "/bin" and a name without a slash both give "".
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return "";
    return folder.substr(0, slash);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // A relative or empty HOME is passed over for the password database's folder, then for /tmp.
    if (home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

std::string flasherSettingsPath() { return userConfigFolder("pyrelle") + "/Pyrelle.ini"; }

std::string flasherDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty variable fails the slash test as well. Trailing slashes are stripped next, so
    // "/data//" ends as "/data/pyrelle".
    std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : homeFolder() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/pyrelle";
}

sFlasherSettings readFlasherSettings(const cIniFile& ini, const std::string& defaultLang) {
    using namespace settingsKeys;
    sFlasherSettings s;
    s.lang = ini.readString(section, lang, defaultLang);
    s.port = ini.readString(section, port, "");
    s.defExt = ini.readInteger(section, defExt, 3);
    s.speed = ini.readString(section, speed, "");
    s.exitAfterProgramming = ini.readInteger(section, exitAfterProgramming, 0) != 0;
    s.metode = ini.readInteger(section, metode, 0) != 0;
    s.dir = ini.readString(section, dir, "");
    s.file = ini.readString(section, file, "");
    s.lastDir = ini.readString(section, lastDir, "");
    return s;
}

int writeFlasherSettings(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
    cIniFile ini(path);
    for (const auto& [key, value] : values) ini.writeString(settingsKeys::section, key, value);
    return ini.updateFile();
}

std::string speedItemFor(const std::string& stored) {
    for (const sSpeedItem& item : speedItems) {
        // Case counts here: "n115200" matches no item and falls back to the first one.
        if (stored == item.name) return item.name;
    }
    return speedItems[0].name;
}

// Only the length is tested: "de_DE" becomes "de", while "de" or "de_DE.UTF-8" comes back
// unchanged.
std::string shortLanguage(const std::string& code) { return code.size() == 5 ? code.substr(0, 2) : code; }

int languageIndexFor(const std::vector<std::string>& sorted, const std::string& code, const std::string& fallback) {
    int at = positionOf(sorted, code);
    if (at < 0) at = positionOf(sorted, fallback);
    // An empty list gives 0 too, so the result is a valid index only when the list has entries.
    return at < 0 ? 0 : at;
}

std::vector<std::string> sortedLanguages(std::vector<std::string> languages) {
    // The stable sort keeps codes that differ only in case in their given order, and positionOf()
    // then finds the first of them.
    std::stable_sort(languages.begin(), languages.end(),
                     [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    return languages;
}

sFirmwareFolders firmwareFolders(const std::string& dirSetting, const std::string& file, const std::string& lastDir,
                                 const std::string& programFolder, const std::string& dataFolder,
                                 const std::function<bool(const std::string&)>& folderExists) {
    sFirmwareFolders f;
    std::string dir = dirSetting;
    // From the program folder "/opt/pyrelle/bin" this makes "/opt/pyrelle/firmware". It also means
    // dir is never empty below, which dir.back() relies on.
    if (dir.empty()) dir = parentFolder(programFolder) + "/firmware";
    if (!file.empty()) {
        // A folder written without its separator still names a folder.
        f.pathText = dir.back() == '/' ? dir + file : dir + "/" + file;
    }
    // An empty path or an empty folderExists counts as a folder that does not exist.
    const auto exists = [&](const std::string& folder) { return !folder.empty() && folderExists && folderExists(folder); };
    // The program's folder holds no firmware and is often not the user's to
    // write: the user's own data folder is the last resort.
    if (exists(lastDir)) {
        f.initialDir = lastDir;
    } else if (exists(dir)) {
        f.initialDir = dir;
    } else {
        f.initialDir = dataFolder.empty() ? programFolder : dataFolder;
    }
    return f;
}

std::vector<std::string> portItemsFor(const std::vector<std::string>& ports, bool moduleLoaded) {
    std::vector<std::string> items = ports;
    // Added at the end, so the serial ports have the same positions with and without the module.
    if (moduleLoaded) items.push_back("USB");
    return items;
}

std::string firmwareFilter(const std::string& t, bool moduleLoaded) {
    // Each type is a description and a pattern parted by "|". Their order fixes the 1-based
    // filterIndex that startStateFor() sets; the optional .enc type comes last, so leaving it out
    // moves no other.
    std::string filter =
        "Ferrin " + t + " (*.ep2)|*.ep2|" + "Narvel " + t + " (*.ep3)|*.ep3|" + "Velmora " + t + " (*.ep4)|*.ep4";
    if (moduleLoaded) filter += "|Zentrix " + t + " (*.enc)|*.enc";
    return filter;
}

sStartState startStateFor(const sStartInput& in) {
    sStartState s;
    const std::string current = shortLanguage(in.currentLanguage);
    s.languages = sortedLanguages(in.languages);
    s.languageIndex = languageIndexFor(s.languages, in.settings.lang, current);

    const sFirmwareFolders folders = firmwareFolders(in.settings.dir, in.settings.file, in.settings.lastDir,
                                                     in.programFolder, in.dataFolder, in.folderExists);
    s.pathText = folders.pathText;
    s.initialDir = folders.initialDir;
    s.speedItem = speedItemFor(in.settings.speed);
    s.filterIndex = in.settings.defExt;
    s.exitAfterProgramming = in.settings.exitAfterProgramming;
    s.metode = in.settings.metode;
    s.portItems = portItemsFor(in.ports, in.moduleLoaded);

    s.commandLine = parseCommandLine(in.args, in.fileExists);
    const sCommandLine& c = s.commandLine;
    // A code that is not in the list falls back to the current language, not to the saved one
    // chosen above.
    if (c.language) s.languageIndex = languageIndexFor(s.languages, *c.language, current);
    // Replaces only the path box's text; the Open dialog's first folder still comes from the
    // settings.
    if (c.firmwareFile) s.pathText = *c.firmwareFile;
    const std::string port = c.port ? *c.port : in.settings.port;

    s.filter = firmwareFilter(in.ecuFileText, in.moduleLoaded);
    switch (c.ecuFamily) {
    case efPemra2:
        s.filterIndex = 1;
        break;
    case efPemra3:
        s.filterIndex = 2;
        break;
    case efPemra4:
        s.filterIndex = 3;
        break;
    case efZentro:
        // Without the module the filter has no fourth type, so the saved index stays.
        if (in.moduleLoaded) s.filterIndex = 4;
        break;
    default:
        break;
    }

    // The comparison is exact. With two serial ports and the module loaded, "USB" is found at
    // index 2.
    const auto match = std::find(s.portItems.begin(), s.portItems.end(), port);
    if (match != s.portItems.end()) {
        s.portIndex = static_cast<int>(match - s.portItems.begin());
        return s;
    }
    // The first port is only preselected for a user who still presses
    // Program: a start without a question would program whatever device
    // that port is.
    if (!s.portItems.empty()) s.portIndex = 0;
    // portIndex may be 0 at the same time, so the index alone does not tell that the wanted port
    // was found. Without any port named or saved this holds an empty string, which still counts as
    // set.
    if (c.autoStart) s.portNotOffered = port;
    return s;
}

}  // namespace pyrelle
