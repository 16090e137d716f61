#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A settings file held in memory: read whole when constructed, written back
// whole by updateFile. Section and key names are compared without regard to
// case; the first of several equal names counts. Values are kept as written,
// trimmed of surrounding blanks; numbers use the "C" locale. Comment lines
// (";") and text before the first section are not kept. A value must not
// contain a line break.
//
// The text may come from any editor: a UTF-8 byte-order mark is skipped,
// UTF-16 with a byte-order mark is read as such, and CR LF, LF and a lone CR
// all end a line. It is written back as UTF-8 with LF line ends.
//
// A file that exists but cannot be read as settings (not a regular file,
// larger than maxFileBytes, unreadable, binary, or text without any
// section) is never overwritten: a regular file is renamed to <name>.bak
// (replacing an older copy in one step), the object starts empty, and the
// observer set with setUnreadableSettingsObserver is told. Anything else in
// its place (a pipe, a device, a folder), or a file that cannot be renamed,
// stays where it is, and updateFile refuses to replace it.
class cIniFile {
public:
    enum class eRead {
        missing,      // no file: empty, nothing to keep
        read,         // the file's settings are held
        unreadable,   // the file could not be read as settings (see above)
    };

    // Settings files are small; a larger one is not read.
    static constexpr std::size_t maxFileBytes = 1024u * 1024u;

    // Reads the file when it exists; a missing file gives an empty one.
    explicit cIniFile(std::string fileName);

    const std::string& fileName() const { return fileName_; }
    eRead readResult() const { return readResult_; }
    // Where an unreadable file was kept; empty when it was not moved.
    const std::string& keptAs() const { return keptAs_; }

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

    // The file's text as updateFile writes it, and its reverse (which also
    // takes the encodings and line ends described above).
    std::string text() const;
    void setText(std::string_view text);

    // Writes the whole file (through a temporary file in the same folder,
    // creating missing folders, then a rename, so the file is never half
    // written); errOk, or errSystem when it cannot be written or must not be
    // replaced.
    int updateFile() const;

    // The name an unreadable file is kept under.
    static std::string keptName(const std::string& fileName) { return fileName + ".bak"; }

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

    // Parses text into sections_; false when it holds something but nothing
    // that reads as settings.
    bool parse(std::string_view text);
    void keepAside();
    const sSection* findSection(const std::string& name) const;
    sSection* findSection(const std::string& name);
    const sLine* findKey(const std::string& section, const std::string& key) const;

    std::string fileName_;
    std::vector<sSection> sections_;
    eRead readResult_ = eRead::missing;
    std::string keptAs_;
    bool mustNotReplace_ = false;
};

// A settings file that could not be read, as the observer is told of it.
struct sUnreadableSettingsFile {
    std::string fileName;
    std::string keptAs;   // empty: it could not be moved and is left alone
};
using UnreadableSettingsObserver = std::function<void(const sUnreadableSettingsFile&)>;
// Sets the observer (none by default); returns the previous one. It is
// called on the thread that read the file, once for each time a file is
// found unreadable.
UnreadableSettingsObserver setUnreadableSettingsObserver(UnreadableSettingsObserver observer);

// The text of settings bytes as UTF-8: without a UTF-8 byte-order mark, and
// UTF-16 with a byte-order mark converted (a broken sequence becomes U+FFFD).
std::string settingsTextAsUtf8(std::string_view bytes);
