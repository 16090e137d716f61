#pragma once

#include <string>
#include <vector>

// An INI text written in order, as a profile-string writer lays it out: a
// section stands where it is first written to, a key where it is first
// written within its section, and a key written again keeps its place and
// takes the new value. Lines end in CR LF; no blank lines, no byte-order
// mark, no blanks around "=". Names are compared as written.
class cIniTextWriter {
public:
    void write(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, long long value);
    std::string text() const;

private:
    struct sSection {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<sSection> sections_;
};
