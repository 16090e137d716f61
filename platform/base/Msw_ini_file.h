#pragma once

#include <string>
#include <vector>

// A settings file held in memory: read whole when constructed, written back
// whole by updateFile. Section and key names are compared without regard to
// case; the first of several equal names counts. Values are kept as written,
// trimmed of surrounding blanks; numbers use the "C" locale. Comment lines
// (";") and text before the first section are not kept. A value must not
// contain a line break.
class cIniFile {
public:
    // Reads the file when it exists; a missing file gives an empty one.
    explicit cIniFile(std::string fileName);

    const std::string& fileName() const { return fileName_; }

    std::string readString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    // Decimal, or hexadecimal after "$" or "0x"; the default for anything else.
    int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
    void writeInteger(const std::string& section, const std::string& key, int value);
    // A number other than 0 is true; written as "1" or "0".
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;
    void writeBool(const std::string& section, const std::string& key, bool value);
    double readFloat(const std::string& section, const std::string& key, double defaultValue) const;
    void writeFloat(const std::string& section, const std::string& key, double value);

    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> readSections() const;
    std::vector<std::string> readSection(const std::string& section) const;   // key names
    // Adds an empty section unless one of that name exists.
    void addSection(const std::string& section);
    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);
    void clear();

    // The file's text as updateFile writes it, and its reverse.
    std::string text() const;
    void setText(const std::string& text);

    // Writes the whole file (through a temporary file in the same folder,
    // creating missing folders); errOk, or errSystem when it cannot be written.
    int updateFile() const;

private:
    struct sLine {
        std::string key;     // empty for a line without "="
        std::string value;   // the whole line when it has no "="
        bool hasKey = false;
    };
    struct sSection {
        std::string name;
        std::vector<sLine> lines;
    };

    const sSection* findSection(const std::string& name) const;
    sSection* findSection(const std::string& name);
    const sLine* findKey(const std::string& section, const std::string& key) const;

    std::string fileName_;
    std::vector<sSection> sections_;
};
