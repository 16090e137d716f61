#include "app/core/App_file_names.h"

namespace {

bool asciiLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A byte of a multi-byte UTF-8 character: taken for a letter.
bool beyondAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// What may stand in the name of the part: from its first letter or digit
// to its last character that is not blank.
std::string_view namePart(std::string_view part) {
    std::size_t begin = 0;
    while (begin < part.size() && !asciiLetterOrDigit(part[begin]) && !beyondAscii(part[begin])) ++begin;
    std::size_t end = part.size();
    while (end > begin && part[end - 1] == ' ') --end;
    return part.substr(begin, end - begin);
}

}  // namespace

std::string fileNameSafe(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '_';
            continue;
        }
        switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string proposedFileName(std::string_view make, std::string_view moment) {
    const std::string safe = fileNameSafe(make);
    const std::string_view kept = namePart(safe);
    if (kept.empty()) return std::string(moment);
    return std::string(kept) + "-" + std::string(moment);
}
