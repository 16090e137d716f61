#pragma once

#include <string>

// A language code may become part of a file path only when it is two
// lower-case letters ("en", "pl"); anything else could leave the folder.
bool isPathLanguageCode(const std::string& code);
