#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class cDevTarvos;

// The text of capture files and of the charting tool's feed file: header
// lines and one tab-separated record per sample. Lines end with CR LF; texts
// are bytes as they stand (the caller encodes them).

inline constexpr std::string_view captureLineEnd = "\r\n";
// Firmware from which a record carries two status fields instead of one.
inline constexpr unsigned captureTwoStatusFirmware = 1101336;

// What a record needs beyond the tree snapshot of its sample.
struct sCaptureContext {
    std::uint32_t elapsedMs = 0;   // since the time base started
    std::int32_t phase = 0;
    float lambda = 0;              // volts, as the live view computed it
    float shortTrim = 0;
    float longTrim = 0;
    float obdMap = 0;
    float mpow = 0;
    bool driveCalibrating = false;   // K is then 0
    double idleFactor = 1;         // applied to Gas_inj
    float ratio = 1;               // the running calibration's factor
    // Fixes the record layout (one or two status fields) for a whole file.
    unsigned firmware = 0;
};

// A number as the records write it: six significant digits in general
// notation, '.' as the decimal point, whatever the locale.
void appendCaptureNumber(std::string& out, double value);
// "hh:nn:ss" of the elapsed time, wrapping after 24 hours.
void appendCaptureClock(std::string& out, std::uint32_t elapsedMs);

// One capture record, its fields in column-line order, each followed by a
// tab, then the line end.
void appendCaptureRecord(std::string& out, const cDevTarvos& snapshot, const sCaptureContext& context);
// The same values in the feed file's order.
void appendScopeRecord(std::string& out, const cDevTarvos& snapshot, const sCaptureContext& context);

// "; " and two characters for every byte, low nibble first, then the line end.
void appendImageLine(std::string& out, std::span<const unsigned char> image);
// The bytes an image line holds (the line without its line end); false when
// it is not one.
bool decodeImageLine(std::string_view line, std::string& bytes);
// A header text: CR left out, every LF a line end followed by "; ".
void appendCommentText(std::string& out, std::string_view text);

struct sCaptureTexts {
    std::string company;    // CR LF after each of its lines
    std::string mechanic;
    std::string contact;
    std::string comment;
};
// The four text lines and the three ";" lines.
void appendCaptureComments(std::string& out, const sCaptureTexts& texts);
// The 28 column names, tab-separated, then the line end.
void appendCaptureColumnLine(std::string& out);
// The whole header of a capture file.
std::string captureHeader(std::span<const unsigned char> image, const sCaptureTexts& texts);

// The feed file's header line: the four fixed names and the labels' texts.
std::string scopeHeader(std::span<const std::string> labelTexts);

// Whether the controller's vehicle passport is filled in well enough to
// travel with a recording; firmware without a passport counts as complete.
bool isPassportComplete(const cDevTarvos& snapshot);
