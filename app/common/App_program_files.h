#pragma once

#include <string>

// Where the program keeps what is its own, for the main window and the
// workspaces alike.

// The section of the settings file (Karsolin.ini) that holds the program's
// settings.
inline constexpr const char* programSettingsSection = "Config";

// The folder the windows take their read-only files from (sensor tables,
// help file, fault-code texts, wiring picture, flashing and conversion
// programs): the program's folder unless set, for instance by tests, before
// the windows are created.
void setProgramDataFolder(const std::string& folder);
std::string programDataFolder();
