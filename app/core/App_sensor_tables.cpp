/*
 * Reads injector curves from text files into sensor tables and words the failures for display.
 * loadSensorTables() walks the file list and has loadSensorTable() fetch each file's text, which
 * parseSensorTable() checks through a cTableReader that counts lines as it goes. A good file is
 * copied into every revision of its row; a malformed or refused one comes back as line and reason
 * in a sSensorTableFailure. Reasons stay in English until sensorTableFailureMessage() hands them
 * to the caller's translate.
 */
#include "app/core/App_sensor_tables.h"

#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "framework/Bs_data_file.h"

sSensorTables gSensorTables;

// The rail codes do not run in file order: sensor15.dll fills rail code 5 and sensor17.dll rail
// code 4. The first digit picks the fuel row, 1 for row 0 and 2 for row 1.
const std::array<sSensorTableFile, 14> sensorTableFiles = {{
    {"sensor11.dll", 0, 0},
    {"sensor12.dll", 1, 0},
    {"sensor13.dll", 2, 0},
    {"sensor14.dll", 3, 0},
    {"sensor15.dll", 5, 0},
    {"sensor16.dll", 6, 0},
    {"sensor17.dll", 4, 0},
    {"sensor21.dll", 0, 1},
    {"sensor22.dll", 1, 1},
    {"sensor23.dll", 2, 1},
    {"sensor24.dll", 3, 1},
    {"sensor25.dll", 5, 1},
    {"sensor26.dll", 6, 1},
    {"sensor27.dll", 4, 1},
}};

unsigned sSensorTables::revisionCount(const unsigned& railCode) {
    if (railCode >= railCodeCount) return 0;
    return railCode == 2 || railCode == 3 ? maxRevisionCount : 1;
}

sSensorTableEntry* sSensorTables::entry(const unsigned& railCode, const unsigned& fuelRow, const unsigned& revision) {
    // revisionCount() is 0 for a rail code above 6, so the revision test also rejects a bad rail
    // code before entries_ is indexed.
    if (fuelRow >= fuelRowCount || revision >= revisionCount(railCode)) return nullptr;
    return &entries_[railCode][fuelRow][revision];
}

const sSensorTableEntry* sSensorTables::entry(const unsigned& railCode, const unsigned& fuelRow,
                                              const unsigned& revision) const {
    // The cast only shares the range checks; the other overload writes nothing.
    return const_cast<sSensorTables*>(this)->entry(railCode, fuelRow, revision);
}

namespace {

// Gives the stream back as the caller had it.
class cStreamStateGuard {
public:
    // imbue() sets the new locale and returns the old one, so locale_ takes the caller's. flags_
    // is likewise saved before the body changes the flags.
    explicit cStreamStateGuard(std::istream& in) : in_(in), locale_(in.imbue(std::locale::classic())), flags_(in.flags()) {
        in_.flags(std::ios::skipws | std::ios::dec);
    }
    ~cStreamStateGuard() {
        in_.imbue(locale_);
        in_.flags(flags_);
    }
    cStreamStateGuard(const cStreamStateGuard&) = delete;
    cStreamStateGuard& operator=(const cStreamStateGuard&) = delete;

private:
    std::istream& in_;
    std::locale locale_;
    std::ios::fmtflags flags_;
};

// Reads the table's lines, counting them for the messages.
class cTableReader {
public:
    explicit cTableReader(std::istream& in) : in_(in) {}

    // One number, after blanks and empty lines, then the rest of its line
    // dropped.
    bool number(float& value) {
        // The blanks the stream's extraction would skip, counted here.
        for (int c; (c = in_.peek()) != std::char_traits<char>::eof() && isStreamBlank(c); in_.get()) {
            // Skipped line ends count too, so a message names the line where the number really
            // stands.
            if (c == '\n') ++line_;
        }
        // Tested apart from the extraction, so that a short file is reported as ending early and
        // not as holding a bad number.
        if (in_.peek() == std::char_traits<char>::eof()) return fail(sensor_table_reason::endsEarly);
        if (!(in_ >> value)) return fail(sensor_table_reason::numberExpected);
        // Also takes the line end, so separator() starts on the next line. A line "1.5 ms" gives
        // 1.5.
        in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        ++line_;
        return true;
    }

    // Stops at the first bad number; the elements before it are already overwritten then.
    template <std::size_t N>
    bool block(std::array<float, N>& values) {
        for (float& v : values) {
            if (!number(v)) return false;
        }
        return true;
    }

    // The separator must be the very next line, and empty.
    bool separator() {
        std::string text;
        if (!std::getline(in_, text)) return fail(sensor_table_reason::endsEarly);
        if (!text.empty() && text != "\r") return fail(sensor_table_reason::separatorNotEmpty);
        ++line_;
        return true;
    }

    const sSensorTableProblem& problem() const { return problem_; }

private:
    static bool isStreamBlank(int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    // Returns false so that a caller can record the problem and give up in one statement.
    bool fail(const char* reason) {
        problem_ = {line_, reason};
        return false;
    }

    std::istream& in_;
    // The line about to be read; it advances only after a line is taken, so a failure names the
    // line at fault.
    unsigned line_ = 1;
    sSensorTableProblem problem_;
};

}  // namespace

bool parseSensorTable(std::istream& in, std::array<float, sSensorTableEntry::count41>& values41,
                      std::array<float, sSensorTableEntry::count201>& values201, sSensorTableProblem* problem) {
    cStreamStateGuard guard(in);
    cTableReader reader(in);
    // The chain stops at the first failure, so the problem reported is the earliest one. Text
    // after the 201st number is not looked at.
    const bool ok = reader.block(values41) && reader.separator() && reader.block(values201);
    if (!ok && problem) *problem = reader.problem();
    return ok;
}

SensorTableRead loadSensorTable(const std::string& fileName, sSensorTableEntry& entry, sSensorTableProblem* problem) {
    std::string text;
    switch (readDataFile(fileName, maxSensorTableBytes, text)) {
    case eDataFileRead::ok:
        break;
    case eDataFileRead::notRegular:
        if (problem) *problem = {0, sensor_table_reason::notRegularFile};
        return SensorTableRead::Refused;
    case eDataFileRead::tooLarge:
        if (problem) *problem = {0, sensor_table_reason::tooLarge};
        return SensorTableRead::Refused;
    // These leave problem untouched, and loadSensorTables() passes over them without a report.
    case eDataFileRead::missing:
    case eDataFileRead::directory:
    case eDataFileRead::failed:
        return SensorTableRead::Missing;
    }
    std::istringstream in(text);
    // A failed parse leaves its outputs partly written, so it works on a local entry and the
    // caller's is replaced only after success.
    sSensorTableEntry read;
    if (!parseSensorTable(in, read.values41, read.values201, problem)) return SensorTableRead::Malformed;
    entry = read;
    return SensorTableRead::Loaded;
}

std::vector<sSensorTableFailure> loadSensorTables(const std::string& folder, sSensorTables& tables) {
    std::vector<sSensorTableFailure> failures;
    for (const sSensorTableFile& file : sensorTableFiles) {
        // An empty folder must not get the slash, which would make the path start at the root.
        const std::string path = folder.empty() ? std::string(file.fileName) : folder + "/" + file.fileName;
        // One read fills every revision of the row.
        sSensorTableEntry read;
        sSensorTableProblem problem;
        const SensorTableRead result = loadSensorTable(path, read, &problem);
        if (result == SensorTableRead::Malformed || result == SensorTableRead::Refused) {
            failures.push_back({file.fileName, problem.reason, problem.line});
        }
        if (result != SensorTableRead::Loaded) continue;
        // Rail code 2 or 3 gets four equal copies, the others one. The loop bound keeps entry()
        // from returning null here.
        for (unsigned revision = 0; revision < sSensorTables::revisionCount(file.railCode); ++revision) {
            *tables.entry(file.railCode, file.fuelRow, revision) = read;
        }
    }
    return failures;
}

std::string sensorTableFailureMessage(const sSensorTableFailure& failure,
                                      const std::function<std::string(const std::string&)>& translate) {
    // An empty function object counts as no translation, and the text is used as it is.
    auto tr = [&](const std::string& text) { return translate ? translate(text) : text; };
    std::string message = failure.fileName + ": ";
    if (failure.reason.empty()) return message;
    if (failure.line > 0) {
        std::string line = tr("line %1");
        const std::size_t at = line.find("%1");
        if (at != std::string::npos) line.replace(at, 2, std::to_string(failure.line));
        message += line + ": ";
    }
    return message + tr(failure.reason);
}

std::string sensorTableFailuresMessage(const std::vector<sSensorTableFailure>& failures,
                                       const std::function<std::string(const std::string&)>& translate) {
    std::string message;
    for (const sSensorTableFailure& failure : failures) {
        // The line end goes between messages only, so an empty list gives an empty text.
        if (!message.empty()) message += "\n";
        message += sensorTableFailureMessage(failure, translate);
    }
    return message;
}
