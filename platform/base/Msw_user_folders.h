#pragma once

#include <string>

// The folder of the running program file (no trailing slash); read-only data
// such as the message catalogues lives there.
std::string programFolder();

// The per-user settings folder of a program: $XDG_CONFIG_HOME/<program>, or
// ~/.config/<program> when that variable is unset or not an absolute path.
// The folder is not created here.
std::string userConfigFolder(const std::string& program);

// Creates a folder and its missing parents (mode 0700 for new ones); true
// when the folder exists afterwards.
bool makeFolders(const std::string& path);
