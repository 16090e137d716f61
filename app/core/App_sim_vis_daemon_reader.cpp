/*
 * Turns the text of a capture recording into numbers, one record at a time. readHeader() skips
 * lines until one passes as the column line, which fixes where each known name stands;
 * readRecord() then fills numbers_, and sample() picks the values out by name. A record may carry
 * one status number where the column line names two, so the layout is settled from the records and
 * column() shifts positions to suit. The calls must come in that order, as sample() relies on what
 * the others left.
 */
#include "app/core/App_sim_vis_daemon_reader.h"

#include <charconv>
#include <cmath>
#include <streambuf>
#include <system_error>
#include <vector>

namespace {

// The order must match eName: parseColumnLine() stores positions by index in this list and
// column() looks them up by eName.
constexpr std::string_view kNames[] = {
    "Time", "Ster", "Status1", "Status2", "RPM", "TPS", "Petrol_inj", "Gas_inj", "Press",
    "Lambda1", "T_gas", "T_redukt", "Battery_Voltage", "ECU_Temp", "ShTrim", "LnTrim",
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The next white-space separated word from pos on; empty at the line's end.
std::string_view nextWord(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

}  // namespace

bool parseCaptureNumber(std::string_view word, float& value) {
    // from_chars() takes no leading plus, so it is removed here. "+5" becomes 5, while "+-5" keeps
    // its plus and is refused.
    if (word.size() > 1 && word.front() == '+' && word[1] != '-' && word[1] != '+') word.remove_prefix(1);
    if (word.empty()) return false;
    float v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::general);
    // The whole word must be used up, so "12abc" is refused, as are "inf" and "nan", which
    // from_chars() accepts. value changes only on success.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

cCaptureFileReader::cCaptureFileReader(std::istream& in) : in_(in) { namedIndex_.fill(-1); }

bool cCaptureFileReader::readLine(std::string& line) {
    line.clear();
    // Reading the buffer directly lets its exceptions reach the catch below, where the stream's
    // own functions would turn them into a state flag.
    std::streambuf* buf = in_.rdbuf();
    if (!buf || readFailed_) return false;
    bool any = false;
    try {
        for (;;) {
            const auto c = buf->sbumpc();
            // A last line without a line end still counts as a line.
            if (c == std::streambuf::traits_type::eof()) return any;
            any = true;
            if (c == '\n') return true;
            // What exceeds maxLineLength is dropped but still consumed, so the next call starts at
            // a true line start.
            if (line.size() < maxLineLength) line.push_back(static_cast<char>(c));
        }
    } catch (...) {
        // A read error (the file buffer throws) ends the input like its end.
        readFailed_ = true;
        // The part read before the error is still handed out; the next call then returns false.
        return any;
    }
}

bool cCaptureFileReader::parseColumnLine(const std::string& line) {
    std::vector<std::string_view> names;
    std::string_view rest(line);
    for (;;) {
        const std::size_t tab = rest.find('\t');
        names.push_back(trimmed(rest.substr(0, tab)));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    // Nothing is stored before this test, so lines ahead of the column line leave no trace.
    if (names.empty() || names.front() != columnLineStart) return false;
    // A line ending in a tab names nothing more.
    while (names.size() > 1 && names.back().empty()) names.pop_back();
    columnCount_ = static_cast<int>(names.size());
    for (int n = 0; n < kNameCount; ++n) {
        // Starts at 1 because the first column is the time word. The first match wins when a name
        // appears twice, and a name not found keeps -1.
        for (int i = 1; i < columnCount_; ++i) {
            if (names[static_cast<std::size_t>(i)] == kNames[n]) {
                namedIndex_[static_cast<std::size_t>(n)] = i;
                break;
            }
        }
    }
    return true;
}

bool cCaptureFileReader::readHeader(const std::function<bool()>& stopRequested) {
    std::string line;
    while (readLine(line)) {
        // Asked at each line, since a long file without a column line would otherwise be read to
        // its end first.
        if (stopRequested && stopRequested()) return false;
        if (parseColumnLine(line)) return true;
    }
    return false;
}

bool cCaptureFileReader::readRecord() {
    std::string line;
    for (;;) {
        if (!readLine(line)) return false;
        std::string_view text(line);
        std::size_t pos = 0;
        // This also steps over the record's first word, which is not kept as a number.
        if (nextWord(text, pos).empty()) continue;   // a blank line holds no record
        int count = 0;
        while (count < maxNumbers) {
            const std::string_view word = nextWord(text, pos);
            float v = 0;
            // The empty word at the line's end fails here too, so the loop ends there or at the
            // first word that is no number.
            if (!parseCaptureNumber(word, v)) break;
            numbers_[static_cast<std::size_t>(count++)] = v;
        }
        numbersRead_ = count;
        settleLayout();
        return true;
    }
}

void cCaptureFileReader::settleLayout() {
    // The first record that fits a layout decides for the whole file; shorter ones leave the
    // question open.
    if (layout_ != eLayout::Unknown) return;
    const int full = columnCount_ - 1;   // the first column is the time word
    const int status1 = namedIndex_[kStatus1];
    const bool twoStatusNames = status1 >= 0 && namedIndex_[kStatus2] == status1 + 1;
    // With 17 columns, 16 numbers mean the layout is as named, and 15 mean a single status if the
    // two status names are adjacent. The second test covers files with more columns than numbers_
    // can hold.
    if (numbersRead_ >= full || (full > maxNumbers && numbersRead_ == maxNumbers)) {
        layout_ = eLayout::AsNamed;
    } else if (twoStatusNames && numbersRead_ == full - 1) {
        layout_ = eLayout::SingleStatus;
    }
}

int cCaptureFileReader::column(eName name) const {
    const int index = namedIndex_[static_cast<std::size_t>(name)];
    if (index < 0) return -1;
    // With Status1 in column 3, Status2 in 4 and RPM in 5, Status1 is number 2, Status2 has none
    // and RPM is number 3 instead of 4.
    if (layout_ == eLayout::SingleStatus) {
        const int status2 = namedIndex_[kStatus2];
        if (index == status2) return -1;
        if (index > status2) return index - 2;
    }
    return index - 1;
}

float cCaptureFileReader::number(eName name) const {
    const int position = column(name);
    // A column the file does not name, or one past the kept numbers, reads as 0.
    if (position < 0 || position >= maxNumbers) return 0;
    return numbers_[static_cast<std::size_t>(position)];
}

sReplaySample cCaptureFileReader::sample() const {
    sReplaySample s;
    s.time = number(kTime);
    s.currFuel = number(kSter);
    s.status1 = number(kStatus1);
    s.rpm = number(kRpm);
    s.tps = number(kTps);
    s.petInjTime = number(kPetrolInj);
    s.gasInjTime = number(kGasInj);
    s.gasPress = number(kPress);
    s.lambda = number(kLambda);
    s.railTemp = number(kTGas);
    s.reducerTemp = number(kTReducer);
    s.accuVoltage = number(kBattery);
    s.ecuTemp = number(kEcuTemp);
    s.shortTrim = number(kShTrim);
    s.longTrim = number(kLnTrim);
    return s;
}
