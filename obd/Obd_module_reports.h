#pragma once

#include <string>

// How the reports of the OBD module library are read.

// Index of a bus protocol name in the module's table (exact, case-sensitive
// comparison), -1 for any other name or none.
int obdProtocolIndex(const char* name);

// The module's firmware version as shown: three characters abc become
// "a.b.c", any other text stays as it is.
std::string obdModuleVersionText(const char* text);

// A version number in decimal digits, with an optional sign; 0 when the text
// is not such a number or does not fit.
int obdModuleVersionNumber(const char* text);
