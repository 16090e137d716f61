#pragma once

#include <span>
#include <string>

// Replaces a file whole or not at all: the bytes go to a new file beside it
// (created with the usual permissions), which then takes the name. An
// existing file keeps its permissions. errOk, or errSystem with the old file
// untouched and no file left behind.
int saveFileAtomically(const std::string& fileName, std::span<const unsigned char> bytes);
