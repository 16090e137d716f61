#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds capture files as the visualisation window records them: the image
// line, the workshop and comment lines, three ";" lines, the column line and
// one tab-separated record per sample, in the recorder's number formats.

// What one record is written from: the raw tree values of the sample and the
// few numbers that come from elsewhere.
struct sCaptureSample {
    std::int32_t timeMs = 0;       // milliseconds since the recording started
    std::int32_t phase = 0;
    int currFuel = 0;
    int status1 = 0;
    int status2 = 0;
    unsigned statusOld = 0;        // firmware below 1101336
    int rpm = 0;
    int tps = 0;                   // raw throttle byte
    int petInjTime = 0;            // microseconds
    int gasInjTime = 0;            // microseconds
    int gasPress = 0;              // 0.01 bar
    int map = 0;                   // 0.01 bar
    int sensorType = 0;            // config.pressSensor.sensorType
    float lambda = 0;              // volts, as the live view computed it
    int railTemp = 0;
    int reducerTemp = 0;
    int accuVoltage = 0;           // raw
    int ecuTemp = 0;
    float shortTrim = 0;
    float longTrim = 0;
    float k = 0;
    float obdMap = 0;
    int rawGasPress = 0;           // raw.gasPress
    float ratio = 1;
    float mpow = 0;
    int rawGas = 0;
    int litCntr = 0;
    std::uint32_t cntr1 = 0;
    std::uint32_t cntr2 = 0;
};

struct sCaptureHeader {
    sCaptureHeader();   // a short image of its own
    std::vector<std::uint8_t> image;   // the vehicle data image
    // Memo texts as the controls give them: a memo's text ends with a line
    // break after every line; the comment has none after its last line.
    std::string company;
    std::string mechanic;
    std::string contact;
    std::string comment;
};

class CaptureFileBuilder {
public:
    explicit CaptureFileBuilder(unsigned firmware = 1220000) : firmware_(firmware) {}

    // "\r\n" as the recorder writes, or "\n".
    CaptureFileBuilder& lineEnd(std::string end);
    // A column line with two empty names in place of "K" (and two numbers
    // under them in every record).
    CaptureFileBuilder& emptyNamesForK(bool on = true);

    CaptureFileBuilder& header(const sCaptureHeader& h = {});
    // Header lines only, without the column line.
    CaptureFileBuilder& headerWithoutColumns(const sCaptureHeader& h = {});
    CaptureFileBuilder& columnLine();
    CaptureFileBuilder& record(const sCaptureSample& s);
    // Text as it is, for broken files.
    CaptureFileBuilder& raw(std::string_view text);

    // The record line a sample gives, without its line end.
    std::string recordText(const sCaptureSample& s) const;
    const std::string& text() const { return text_; }
    // Writes the file; false when it cannot.
    bool writeTo(const std::string& path) const;

    // The record's first word: "hh:nn:ss" of the elapsed time, quoted.
    static std::string timeText(std::int32_t ms);

private:
    void commentText(std::string_view text);

    unsigned firmware_;
    std::string lineEnd_ = "\r\n";
    bool emptyNamesForK_ = false;
    std::string text_;
};

// A file in a fresh folder below the temporary folder, removed with the object.
class TempCaptureFile {
public:
    explicit TempCaptureFile(std::string_view name = "capture.dat");
    ~TempCaptureFile();
    TempCaptureFile(const TempCaptureFile&) = delete;
    TempCaptureFile& operator=(const TempCaptureFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
};
