#pragma once

#include <string>

// The folder of the vehicle data files, as the file manager reads it at every
// show: DataDir of section Config of the settings file when the key is there
// (even empty); otherwise, when the user store has the key
// "Software\Dunmoor\Software\Settings", its value DataDir (empty when
// missing); otherwise the user's own data folder (userDataFolder) with a
// trailing separator, created when missing: the program's folder, which
// once held the files, is no place a user can write to once the program is
// installed.
std::string readDataFolder();

// The per-user folder of the vehicle data files and other files the user
// saves: $XDG_DATA_HOME/karsolin, or ~/.local/share/karsolin when that
// variable is unset or not an absolute path. Not created here.
std::string userDataFolder();

// Stores the folder as DataDir of section Config and writes the settings file
// at once; failures are ignored.
void writeDataFolder(const std::string& folder);

// The user store's key that may hold a default data folder (read only).
extern const char* const dataFolderStoreKey;
