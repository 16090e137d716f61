#pragma once

#include <string>

// The folder of the vehicle data files, as the file manager reads it at every
// show: DataDir of section Config of the settings file when the key is there
// (even empty); otherwise, when the user store has the key
// "Software\Dunmoor\Software\Settings", its value DataDir (empty when
// missing); otherwise the program's folder with a trailing separator.
std::string readDataFolder();

// Stores the folder as DataDir of section Config and writes the settings file
// at once; failures are ignored.
void writeDataFolder(const std::string& folder);

// The user store's key that may hold a default data folder (read only).
extern const char* const dataFolderStoreKey;
