#include "app/core/App_sensor_tables.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>

sSensorTables gSensorTables;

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
    if (fuelRow >= fuelRowCount || revision >= revisionCount(railCode)) return nullptr;
    return &entries_[railCode][fuelRow][revision];
}

const sSensorTableEntry* sSensorTables::entry(const unsigned& railCode, const unsigned& fuelRow,
                                              const unsigned& revision) const {
    return const_cast<sSensorTables*>(this)->entry(railCode, fuelRow, revision);
}

namespace {

// Gives the stream back as the caller had it.
class cStreamStateGuard {
public:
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

// One number, then the rest of its line dropped.
bool readNumberLine(std::istream& in, float& value) {
    if (!(in >> value)) return false;
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return true;
}

template <std::size_t N>
bool readBlock(std::istream& in, std::array<float, N>& values) {
    for (float& v : values) {
        if (!readNumberLine(in, v)) return false;
    }
    return true;
}

}  // namespace

bool parseSensorTable(std::istream& in, std::array<float, sSensorTableEntry::count41>& values41,
                      std::array<float, sSensorTableEntry::count201>& values201) {
    cStreamStateGuard guard(in);
    if (!readBlock(in, values41)) return false;
    // The separator must be the very next line, and empty.
    std::string separator;
    if (!std::getline(in, separator)) return false;
    if (!separator.empty() && separator != "\r") return false;
    return readBlock(in, values201);
}

SensorTableRead loadSensorTable(const std::string& fileName, sSensorTableEntry& entry) {
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) return SensorTableRead::Missing;
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open()) return SensorTableRead::Missing;
    sSensorTableEntry read;
    if (!parseSensorTable(file, read.values41, read.values201)) return SensorTableRead::Malformed;
    entry = read;
    return SensorTableRead::Loaded;
}

std::vector<sSensorTableFailure> loadSensorTables(const std::string& folder, sSensorTables& tables) {
    std::vector<sSensorTableFailure> failures;
    for (const sSensorTableFile& file : sensorTableFiles) {
        const std::string path = folder.empty() ? std::string(file.fileName) : folder + "/" + file.fileName;
        // One read fills every revision of the row.
        sSensorTableEntry read;
        const SensorTableRead result = loadSensorTable(path, read);
        if (result == SensorTableRead::Malformed) failures.push_back({file.fileName, ""});
        if (result != SensorTableRead::Loaded) continue;
        for (unsigned revision = 0; revision < sSensorTables::revisionCount(file.railCode); ++revision) {
            *tables.entry(file.railCode, file.fuelRow, revision) = read;
        }
    }
    return failures;
}

std::string sensorTableFailureMessage(const sSensorTableFailure& failure,
                                      const std::function<std::string(const std::string&)>& translate) {
    std::string message = failure.fileName + ": ";
    if (!failure.reason.empty()) message += translate ? translate(failure.reason) : failure.reason;
    return message;
}
