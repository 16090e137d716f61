#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// A text made fit to stand in a file name (a make from the passport, say):
// path separators, control characters and the characters that file systems
// or shells treat specially become "_"; everything else (UTF-8 included)
// stays.
std::string fileNameSafe(std::string_view text);

// The name offered for a new file about the vehicle (a recording, a dump):
// its parts (make, model) made safe, then the moment, joined by "-". A part
// loses the characters it begins with that are neither letters nor digits
// (of ASCII; every other UTF-8 character counts as a letter) and its
// trailing spaces; a part left empty is left out with its "-". So the name
// begins with a letter or digit (the moment's first digit when no part is
// left), never with "-", which a shell would take for an option, nor with
// the "." of a hidden file.
std::string proposedFileName(std::initializer_list<std::string_view> parts, std::string_view moment);
