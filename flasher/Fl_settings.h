#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flasher/Fl_command_line.h"

class cIniFile;

// Pyrelle's settings file: section Config with the user's choices. Every
// access opens the file anew; each choice writes its own keys at once.
namespace pyrelle {

namespace settingsKeys {
inline constexpr const char* section = "Config";
inline constexpr const char* lang = "Lang";
inline constexpr const char* port = "Port";
inline constexpr const char* defExt = "DefExt";
inline constexpr const char* speed = "Speed";
inline constexpr const char* exitAfterProgramming = "ExitAfterProgramming";
inline constexpr const char* metode = "Metode";
inline constexpr const char* dir = "Dir";
inline constexpr const char* file = "File";
// The folder of the firmware file last chosen in the Open dialog.
inline constexpr const char* lastDir = "LastDir";
}  // namespace settingsKeys

// userConfigFolder("pyrelle") + "/Pyrelle.ini".
std::string flasherSettingsPath();
// The user's data folder of the program: $XDG_DATA_HOME/pyrelle, or
// ~/.local/share/pyrelle when that variable is unset or not an absolute
// path. Not created here.
std::string flasherDataFolder();

struct sFlasherSettings {
    std::string lang;
    std::string port;
    int defExt = 3;   // the file type index, 1-based: 1 .ep2, 2 .ep3, 3 .ep4, 4 .enc
    std::string speed;
    bool exitAfterProgramming = false;
    bool metode = false;   // "Simple Metode"
    std::string dir;
    std::string file;
    std::string lastDir;
};
// defaultLang: the language code when Lang is missing.
sFlasherSettings readFlasherSettings(const cIniFile& ini, const std::string& defaultLang);

// Writes keys of section Config into the file at path, read anew, in one
// save; errOk or errSystem (the file is then left as it was).
int writeFlasherSettings(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values);

// The speed items' names and speeds.
struct sSpeedItem {
    const char* name;
    int baudRate;
};
inline constexpr sSpeedItem speedItems[] = {
    {"N9600", 9600}, {"N19200", 19200}, {"N38400", 38400}, {"N57600", 57600}, {"N115200", 115200}};
// The item a stored Speed checks: the one of that exact name, else N9600.
std::string speedItemFor(const std::string& stored);

// The language code as the settings keep it: a five-character code (de_DE)
// cut to its first two.
std::string shortLanguage(const std::string& code);
// The position of a code in the list (compared without regard to case),
// else of the fallback code, else 0.
int languageIndexFor(const std::vector<std::string>& sortedLanguages, const std::string& code,
                     const std::string& fallback);
// The languages sorted without regard to case.
std::vector<std::string> sortedLanguages(std::vector<std::string> languages);

// The path box's first text from Dir and File, and the Open dialog's first
// folder: the folder last used for a firmware file, else the firmware
// folder Dir (the parent of the program's folder + "/firmware" when empty),
// else the user's data folder (the program's folder when none is given);
// each only while it exists but the last.
struct sFirmwareFolders {
    std::string initialDir;
    std::string pathText;
};
sFirmwareFolders firmwareFolders(const std::string& dir, const std::string& file, const std::string& lastDir,
                                 const std::string& programFolder, const std::string& dataFolder,
                                 const std::function<bool(const std::string&)>& folderExists);

// Everything the main window prepares at its creation, from its inputs.
struct sStartInput {
    std::vector<std::string> args;
    sFlasherSettings settings;
    std::vector<std::string> languages;   // languages with a catalogue, unsorted
    std::string currentLanguage;          // the translation library's
    std::vector<std::string> ports;       // the machine's serial ports
    bool moduleLoaded = false;
    std::string programFolder;
    std::string dataFolder;                 // the user's; none: the program's folder
    std::string ecuFileText = "ECU File";   // translated
    std::function<bool(const std::string&)> fileExists;
    std::function<bool(const std::string&)> folderExists;
};
struct sStartState {
    sCommandLine commandLine;
    std::vector<std::string> languages;   // sorted
    int languageIndex = 0;
    std::vector<std::string> portItems;
    int portIndex = -1;                   // -1: none selected
    // An automatic start's port (the command line's, else the saved one)
    // when the list lacks it: that start programs nothing.
    std::optional<std::string> portNotOffered;
    std::string pathText;
    std::string initialDir;
    std::string filter;
    int filterIndex = 3;
    std::string speedItem = "N9600";
    bool exitAfterProgramming = false;
    bool metode = false;
};
sStartState startStateFor(const sStartInput& input);

// The port box's items: the ports as listed, then "USB" with the module driver.
std::vector<std::string> portItemsFor(const std::vector<std::string>& ports, bool moduleLoaded);
// The open dialog's filter.
std::string firmwareFilter(const std::string& ecuFileText, bool moduleLoaded);

}  // namespace pyrelle
