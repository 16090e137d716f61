#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// The descriptions of the controller's error codes: code (one byte) to an
// untranslated text, stored byte for byte; an empty text counts as none.
using tErrorTextMap = std::map<unsigned char, std::string>;

// The controller's own 34 English descriptions.
void addBuiltInErrorTexts(tErrorTextMap& map);

// A workshop's override file: "<number> <description>" a line. CRs are
// dropped wherever they stand and a Ctrl-Z ends the text; the number's low
// eight bits are the code; the last line for a code wins. Reading stops at
// the first line that holds no unsigned number (or a number above
// 4294967295), at a description longer than maxErrorTextLength, and at a
// number that ends the text; entries before it stay. Returns the entries
// stored.
int readErrorTextOverrides(std::string_view bytes, tErrorTextMap& map);

constexpr std::size_t maxErrorTextLength = 32767;
// The most of an override file that is read at all.
constexpr std::size_t maxErrorTextFileBytes = 8u * 1024 * 1024;

// The file's bytes as UTF-8 text: as they are when they are valid UTF-8,
// else taken as Latin-1.
std::string errorTextAsUtf8(std::string_view bytes);

// A translation: an English message id (UTF-8) in, the user's text out.
using tTranslate = std::function<std::string(const std::string&)>;

// The description of an error code as the error list shows it: 0 and 200
// have fixed texts; a code above 100 is the error of code - 100 that has
// returned to normal. Each piece is translated on its own.
std::string errorCodeText(int code, const tErrorTextMap& map, const tTranslate& translate);
