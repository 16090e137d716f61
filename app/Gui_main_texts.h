#pragma once

#include <functional>
#include <string>
#include <vector>

#include "files/Misc_passport.h"   // fieldText

// The main window's texts and orders that need no window: kept apart so that
// they can be checked on their own.

// The order of serial port names in the interface list and in the "Auto"
// rotation: USB serial adapters (/dev/ttyUSB*), then USB modem ports
// (ttyACM*), where a controller's cable is usually found, then the machine's
// on-board ports (ttyS*), each by its number (ttyS2 before ttyS10); every
// other name (further device kinds, the extra ports offered through the
// environment) after them, all equal, so a stable sort keeps the order in
// which they were found.
bool portNameLess(std::string a, std::string b);

// Enumerates the ports and sorts them stably with portNameLess. The
// enumeration's result is not looked at: a failure gives what it found.
std::vector<std::string> detectedPorts();
// The system's tty folder the machine's ports are found in (/sys/class/tty);
// tests point it at a folder of their own.
void setSystemTtyFolder(const std::string& folder);

// A port as the user sees it: its device name below /dev ("ttyUSB0",
// "pts/3"), or the whole path of a port outside /dev.
std::string portDisplayName(const std::string& path);

// The text before + port + after made to fit width, as measure gives the
// width of a text. When the whole text is too wide, the port's folder is
// elided in the middle, then the text before the port, so that the port's
// own name stays whole as long as it fits at all; past that the rest is
// elided in the middle too.
using TextWidth = std::function<int(const std::u32string&)>;
std::u32string fitPortText(const std::u32string& before, const std::u32string& port, const std::u32string& after,
                           int width, const TextWidth& measure);

// The controller type label without the experimental prefix: "Morvane",
// the series, "0", the variant, "S", and " Plus" for a plus model.
std::string ecuTypeLabel(int modelSeries, unsigned variant, bool plus);

// A language code as the settings and the flashing program take it: a code
// of exactly five characters ("pl_PL") cut to its first two.
std::string shortLanguageCode(const std::string& code);

// The arguments of the flashing program: interactive mode, this controller
// family, the port to preselect and the language (upper case).
std::vector<std::string> flasherArguments(const std::string& portName, const std::string& languageCode);

// The name of the flashing program's file in the program's folder.
inline constexpr const char* flasherProgramName = "pyrelle";

// The maker's addresses.
inline constexpr const char* makerMailAddress = "service@halvern-system.example";
inline constexpr const char* makerWebAddress = "www.halvern-system.example";
