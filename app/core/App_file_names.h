#pragma once

#include <string>
#include <string_view>

// A text made fit to stand in a file name (a make from the passport, say):
// path separators, control characters and the characters that file systems
// or shells treat specially become "_"; everything else (UTF-8 included)
// stays.
std::string fileNameSafe(std::string_view text);

// The name offered for a new file about the vehicle (a recording, a dump):
// the make made safe, then the moment, joined by "-". The make loses the
// characters it begins with that are neither letters nor digits (of ASCII;
// every other UTF-8 character counts as a letter) and its trailing spaces;
// a make left empty is left out with its "-". So the name begins with a
// letter or digit (the moment's first digit without a make), never with
// "-", which a shell would take for an option, nor with the "." of a
// hidden file.
std::string proposedFileName(std::string_view make, std::string_view moment);
