#pragma once

#include <string>
#include <string_view>

// A text made fit to stand in a file name (a make from the passport, say):
// path separators, control characters and the characters that file systems
// or shells treat specially become "_"; everything else (UTF-8 included)
// stays.
std::string fileNameSafe(std::string_view text);
