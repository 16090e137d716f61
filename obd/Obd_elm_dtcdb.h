#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/Bs_object.h"
#include "framework/Mt_mutex.h"

// Descriptions of OBD fault codes in the user's language, read from
// "obd/obd-<language>.txt" below the program's folder (the caller's). One entry a line: a
// letter, a code in hexadecimal, one separating character, then the
// description to the end of the line; a "-" as separator makes a range whose
// last code follows (after the range's letter), and the description starts
// right after it. Loaded at every change of language; the window thread
// calls instance() and load().
class DtcDatabase : public cObject {
public:
    struct Dtc {
        char letter = 0;
        int code = 0;
        int codeEnd = 0;   // last code of a range; code for a single code
        std::string description;

        bool operator==(const Dtc&) const = default;
    };

    // Descriptions longer than this are cut, and reading ends with that line.
    static constexpr std::size_t maxDescriptionLength = 32767;
    // A larger file, or one that is not a regular file, is not read: load
    // fails as for a malformed file.
    static constexpr std::size_t maxFileBytes = 4u * 1024u * 1024u;

    DtcDatabase();
    ~DtcDatabase() override;

    // The process-wide database, created on first use.
    static DtcDatabase& instance();

    // Reads the file of a language (two lower-case letters). True when the
    // entries were replaced; false when the code is not a plain language
    // code, the file cannot be opened, is refused (see maxFileBytes) or an
    // entry is malformed, and then the entries stay as they were.
    bool load(const std::string& language, const std::string& folder);

    // The entries, in file order.
    std::vector<Dtc> getEntries() const;

    // Parses a whole file's text into entries: false on a malformed entry,
    // and then entries is left alone. CR LF counts as one line end.
    static bool parse(std::string_view text, std::vector<Dtc>& entries);
    // The file of a language below folder (relative to the working folder
    // when folder is empty).
    static std::string fileName(const std::string& folder, const std::string& language);

private:
    cMutex* mutex_;
    std::vector<Dtc> entries_;
};
