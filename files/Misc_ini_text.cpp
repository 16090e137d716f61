/*
 * Keeps sections and keys in vectors in the order of their first writing and joins them into text
 * on request.
 */
#include "files/Misc_ini_text.h"

#include <charconv>

void cIniTextWriter::write(const std::string& section, const std::string& key, const std::string& value) {
    sSection* target = nullptr;
    for (sSection& s : sections_) {
        if (s.name == section) target = &s;
    }
    if (!target) {
        sections_.push_back({section, {}});
        // Taken after the push_back, which may move the sections and make earlier pointers to them
        // invalid.
        target = &sections_.back();
    }
    for (auto& entry : target->keys) {
        if (entry.first == key) {
            // Replacing the value in place keeps the key's position and prevents a second line for
            // it.
            entry.second = value;
            return;
        }
    }
    target->keys.emplace_back(key, value);
}

void cIniTextWriter::writeInteger(const std::string& section, const std::string& key, long long value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    write(section, key, std::string(buffer, r.ptr));
}

std::string cIniTextWriter::text() const {
    std::string out;
    for (const sSection& s : sections_) {
        out += '[' + s.name + "]\r\n";
        for (const auto& [key, value] : s.keys) out += key + '=' + value + "\r\n";
    }
    return out;
}
