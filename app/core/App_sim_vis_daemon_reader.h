#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "app/core/App_sim_vis_daemon_values.h"

// Reads a capture file for the replay. The header (image line, workshop and
// comment lines of any length, ";" lines) is skipped up to the column line,
// the line whose first tab-separated name is "TimeStr"; the columns are then
// found by their names there, so a longer header or another column order
// changes nothing.
//
// Each further line is one record: a first word (the time text, not used),
// then up to maxNumbers numbers in C notation separated by white space. A
// record's numbers end at the first word that is not a number; the rest of
// that line is skipped. Numbers a record does not supply keep the value the
// previous record gave (0 before the first).
//
// Recordings from firmware below 1101336 carry one status column where the
// column line names two (Status1, Status2). The first record that is either
// as long as the column line or one number shorter settles it: one shorter
// means Status2 is absent and the later columns sit one place earlier.
class cCaptureFileReader {
public:
    static constexpr int maxNumbers = 50;
    // Longer lines are read to their end, but only this much is looked at.
    static constexpr std::size_t maxLineLength = 64 * 1024;

    explicit cCaptureFileReader(std::istream& in);

    // Reads through the column line: false when the input ends first or
    // stopRequested (asked once per line) answers true.
    bool readHeader(const std::function<bool()>& stopRequested = {});
    // Reads the next record: false at the end of the input.
    bool readRecord();

    // The values of the records read so far, by column name.
    sReplaySample sample() const;
    bool hasTimeColumn() const { return column(kTime) >= 0; }
    // Numbers the last record supplied.
    int numbersRead() const { return numbersRead_; }
    bool singleStatusColumn() const { return layout_ == eLayout::SingleStatus; }

    // The column line's first name.
    static constexpr std::string_view columnLineStart = "TimeStr";

private:
    enum eName {
        kTime, kSter, kStatus1, kStatus2, kRpm, kTps, kPetrolInj, kGasInj, kPress,
        kLambda, kTGas, kTReducer, kBattery, kEcuTemp, kShTrim, kLnTrim, kNameCount
    };
    enum class eLayout { Unknown, AsNamed, SingleStatus };

    // One line without its line feed; false at the end of the input or
    // after a read error.
    bool readLine(std::string& line);
    bool parseColumnLine(const std::string& line);
    void settleLayout();
    // Position in the record of a named column, or -1 when it has none.
    int column(eName name) const;
    float number(eName name) const;

    std::istream& in_;
    bool readFailed_ = false;
    std::array<int, kNameCount> namedIndex_{};   // index in the column line, -1: missing
    int columnCount_ = 0;                        // names in the column line
    eLayout layout_ = eLayout::Unknown;
    std::array<float, maxNumbers> numbers_{};
    int numbersRead_ = 0;
};

// The number a capture-file word holds, when the whole word is one finite
// number in C notation (decimal point, optional sign and exponent).
bool parseCaptureNumber(std::string_view word, float& value);
