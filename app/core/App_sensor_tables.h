#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <vector>

// One injector characteristic as a sensor table file gives it.
struct sSensorTableEntry {
    static constexpr unsigned count41 = 41;
    static constexpr unsigned count201 = 201;

    std::array<float, count41> values41{};     // first block; nothing reads it
    std::array<float, count201> values201{};   // the curve the drive calibrations use, point i at i x 0.1 ms

    bool operator==(const sSensorTableEntry&) const = default;
};

// The injector characteristics of the rails: one table per rail code 0 to 6,
// each with an LPG row (0) and a CNG row (1); rail codes 2 and 3 have four
// injector revisions in each row, the others one. All 0.0 until the files
// are read; filled on the window thread at start-up and only read after.
struct sSensorTables {
    static constexpr unsigned railCodeCount = 7;
    static constexpr unsigned fuelRowCount = 2;
    static constexpr unsigned maxRevisionCount = 4;

    // 4 for rail codes 2 and 3, 1 for the other rail codes up to 6, 0 above.
    static unsigned revisionCount(const unsigned& railCode);

    // The entry, or null when the rail code, fuel row or revision has none.
    sSensorTableEntry* entry(const unsigned& railCode, const unsigned& fuelRow, const unsigned& revision);
    const sSensorTableEntry* entry(const unsigned& railCode, const unsigned& fuelRow, const unsigned& revision) const;

    bool operator==(const sSensorTables&) const = default;

private:
    sSensorTableEntry entries_[railCodeCount][fuelRowCount][maxRevisionCount];
};

extern sSensorTables gSensorTables;

// A sensor table file and the table row it fills (every revision of it).
struct sSensorTableFile {
    const char* fileName;
    unsigned railCode;
    unsigned fuelRow;
};

// The fourteen files in the order they are read. The last digit of a name
// follows the rail list of the configuration window, not the rail code.
extern const std::array<sSensorTableFile, 14> sensorTableFiles;

// Where and why a table's text or file was refused. reason is an English
// source text to translate; line counts from 1, 0 when no line is meant.
struct sSensorTableProblem {
    unsigned line = 0;
    std::string reason;

    bool operator==(const sSensorTableProblem&) const = default;
};

// The reasons a table is refused.
namespace sensor_table_reason {
inline constexpr const char* numberExpected = "a number is expected";
inline constexpr const char* endsEarly = "the file ends too early";
inline constexpr const char* separatorNotEmpty = "the line after the 41st number must be empty";
inline constexpr const char* notRegularFile = "it is not a regular file";
inline constexpr const char* tooLarge = "the file is too large";
}  // namespace sensor_table_reason

// Reads a table's text: 41 numbers a line each, one empty line, 201 numbers
// a line each. Numbers are read as the "C" locale writes them whatever the
// stream's or the process's locale; the rest of a number's line is ignored;
// CR LF ends a line as LF does. False on a format error, and the outputs are
// then partly written and problem (when given) says where and why. The
// stream's locale and flags are restored.
bool parseSensorTable(std::istream& in, std::array<float, sSensorTableEntry::count41>& values41,
                      std::array<float, sSensorTableEntry::count201>& values201, sSensorTableProblem* problem = nullptr);

// The largest table file read; real ones are a few KiB.
inline constexpr std::size_t maxSensorTableBytes = 1024u * 1024u;

enum class SensorTableRead {
    Loaded,      // the entry holds the file's values
    Missing,     // the file cannot be opened (none, a folder, no access); the entry is unchanged
    Malformed,   // the file's text breaks the format; the entry is unchanged
    Refused,     // not a regular file, or larger than maxSensorTableBytes; the entry is unchanged
};

// Reads one file (a path, relative to the working folder unless absolute)
// into one entry, which changes only when the whole file was read. For a
// malformed or refused file, problem (when given) says why.
SensorTableRead loadSensorTable(const std::string& fileName, sSensorTableEntry& entry,
                                sSensorTableProblem* problem = nullptr);

// A malformed or refused file, for the window that reports it.
struct sSensorTableFailure {
    std::string fileName;   // the bare file name, as the message shows it
    std::string reason;     // English source text to translate; empty: nothing follows the name
    unsigned line = 0;      // the line the reason is about; 0: none

    bool operator==(const sSensorTableFailure&) const = default;
};

// Reads the fourteen files from a folder (empty: the working folder) into the
// tables. A missing file leaves its rows as they were; a malformed or refused
// one leaves them too, is reported, and the files after it are still read.
// Failures come back in reading order, one per bad file.
std::vector<sSensorTableFailure> loadSensorTables(const std::string& folder, sSensorTables& tables = gSensorTables);

// The text a window shows for a failure: the file name, ": ", then, when
// there is a reason, "line N: " for a line and the translated reason. Only
// texts that are not empty go through translate (an empty message id would
// fetch the catalogue's header).
std::string sensorTableFailureMessage(const sSensorTableFailure& failure,
                                      const std::function<std::string(const std::string&)>& translate);
// Every failure's text, a line each, for one message.
std::string sensorTableFailuresMessage(const std::vector<sSensorTableFailure>& failures,
                                       const std::function<std::string(const std::string&)>& translate);
