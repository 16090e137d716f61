#pragma once

#include <string_view>

// How every program of the project answers "--help" (and "-h"): with its
// usage on the standard output, doing nothing else, exit status 0.

// Whether the arguments after the program's name ask for the usage: one of
// them is "--help" or "-h".
bool usageAsked(int argc, const char* const* argv);

// Writes the usage to the standard output, flushed, with a line break at its
// end when it lacks one.
void writeUsage(std::string_view usage);

// When the arguments ask for the usage, writes it and returns true: the
// program then returns 0 from main before anything else (no window, no
// emulator, no measurement).
bool answerUsage(int argc, const char* const* argv, std::string_view usage);
