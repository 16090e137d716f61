/*
 * Composes the text of a capture file in memory and writes it out in one go. The chained calls
 * append to text_ in the order they are made, so the caller decides the order of header, column
 * line and records, and can leave parts out or add broken text with raw(). The line end, the
 * firmware number and the switch for empty K names shape what is appended after they are set; text
 * already in place stays as it is. TempCaptureFile gives such a file a folder of its own that goes
 * away with the object.
 */
#include "capture_file_builder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace {

// The two limits are independent: firmware 1100500 writes a composed pressure but still one status
// number, 1101336 and above writes two.
constexpr unsigned firmwareWithTwoStatus = 1101336;
constexpr unsigned firmwareWithComposedPressure = 1100000;

// Narrowing to 32 bits signed makes large unsigned counters come out negative: 4294967295 is
// written as -1.
std::string integerField(std::int64_t v) { return std::to_string(static_cast<std::int32_t>(v)); }

// Six significant digits without trailing zeros: 2.50 gives "2.5", 1234567 gives "1.23457e+06".
std::string realField(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace

sCaptureHeader::sCaptureHeader() {
    for (std::uint8_t b : {0xA5, 0x00, 0x3C, 0xFF, 0x10, 0x7E, 0x81, 0x42}) image.push_back(b);
}

CaptureFileBuilder& CaptureFileBuilder::lineEnd(std::string end) {
    lineEnd_ = std::move(end);
    return *this;
}

CaptureFileBuilder& CaptureFileBuilder::emptyNamesForK(bool on) {
    emptyNamesForK_ = on;
    return *this;
}

// Keeps a memo of several lines inside the header by opening every further line with "; ". With
// "A\r\nB" the \r is dropped and the \n becomes lineEnd_ plus "; ", whatever line end the memo
// used. A memo ending in a line break therefore leaves a bare "; " line, which the caller closes.
void CaptureFileBuilder::commentText(std::string_view text) {
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            text_ += lineEnd_;
            text_ += "; ";
        } else {
            text_ += c;
        }
    }
}

CaptureFileBuilder& CaptureFileBuilder::headerWithoutColumns(const sCaptureHeader& h) {
    text_ += "; ";
    // Each image byte becomes two printable characters, low half first: 0xA5 gives 0x25 '%' and
    // then 0x2A '*'.
    for (std::uint8_t b : h.image) {
        text_ += static_cast<char>(0x20 + (b & 0x0F));
        text_ += static_cast<char>(0x20 + (b >> 4));
    }
    text_ += lineEnd_;
    const std::pair<const char*, const std::string*> lines[] = {
        {"; Company: ", &h.company}, {"; Mechanic: ", &h.mechanic},
        {"; Contact: ", &h.contact}, {"; Comment: ", &h.comment}};
    for (const auto& [prefix, body] : lines) {
        text_ += prefix;
        commentText(*body);
        text_ += lineEnd_;
    }
    for (int i = 0; i < 3; ++i) text_ += ";" + lineEnd_;
    return *this;
}

CaptureFileBuilder& CaptureFileBuilder::columnLine() {
    const char* names[] = {"TimeStr", "Time", "Phase", "Ster", "Status1", "Status2", "RPM", "TPS",
                           "Petrol_inj", "Gas_inj", "Press", "Lambda1", "T_gas", "T_redukt",
                           "Battery_Voltage", "ECU_Temp", "ShTrim", "LnTrim", "K", "map", "obdMap",
                           "raw_gas_press", "ratio", "mpow", "rawGas", "litCntr", "cntr1", "cntr2"};
    bool first = true;
    for (const char* name : names) {
        if (!first) text_ += '\t';
        first = false;
        if (emptyNamesForK_ && std::string_view(name) == "K") {
            // The tab before this one ended the previous name and the next name adds its own, so a
            // single tab here leaves two empty columns.
            text_ += '\t';   // two empty names
        } else {
            text_ += name;
        }
    }
    text_ += lineEnd_;
    return *this;
}

CaptureFileBuilder& CaptureFileBuilder::header(const sCaptureHeader& h) {
    headerWithoutColumns(h);
    return columnLine();
}

// Whole seconds only, and the hours wrap after a day: 3661000 ms gives "01:01:01", 90000000 ms (25
// hours) gives "01:00:00".
std::string CaptureFileBuilder::timeText(std::int32_t ms) {
    const long s = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\"%02ld:%02ld:%02ld\"", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return buf;
}

// The fields are pushed in the order of the names in columnLine, so a change to one needs the same
// change in the other.
std::string CaptureFileBuilder::recordText(const sCaptureSample& s) const {
    std::vector<std::string> f;
    f.push_back(timeText(s.timeMs));
    f.push_back(integerField(s.timeMs));
    f.push_back(integerField(s.phase));
    f.push_back(integerField(s.currFuel));
    if (firmware_ >= firmwareWithTwoStatus) {
        f.push_back(integerField(s.status1));
        f.push_back(integerField(s.status2));
    } else {
        f.push_back(std::to_string(s.statusOld));
    }
    f.push_back(realField(s.rpm));
    f.push_back(realField(s.tps * (1.0 / 51)));
    f.push_back(realField(s.petInjTime * 0.001));
    f.push_back(realField(s.gasInjTime * 0.001));
    double press = 0;
    if (firmware_ < firmwareWithComposedPressure) {
        press = s.gasPress * 0.01;
    } else {
        // Both parts are narrowed to float before they are combined, so rounding happens at that
        // precision. With gasPress 150 and map 50, sensor type 1 gives 1.5 + 0.5 = 2, type 2 gives
        // 2.5 and type 3 gives 3; other types write 0.
        const float g = static_cast<float>(s.gasPress * 0.01);
        const float m = static_cast<float>(s.map * 0.01);
        switch (s.sensorType) {
            case 1: press = static_cast<float>(g + m); break;
            case 2: press = static_cast<float>(g + 1); break;
            case 3: press = static_cast<float>(g * 2); break;
            default: press = 0; break;
        }
    }
    f.push_back(realField(press));
    f.push_back(realField(s.lambda));
    f.push_back(integerField(s.railTemp));
    f.push_back(integerField(s.reducerTemp));
    f.push_back(integerField(s.accuVoltage));
    f.push_back(integerField(s.ecuTemp));
    f.push_back(realField(s.shortTrim));
    f.push_back(realField(s.longTrim));
    f.push_back(realField(s.k));
    // A second number, so that both empty column names have a value beneath them and the later
    // fields stay aligned.
    if (emptyNamesForK_) f.push_back(realField(0));
    f.push_back(realField(static_cast<float>(s.map * 0.01)));
    f.push_back(realField(s.obdMap));
    f.push_back(realField(static_cast<float>(s.rawGasPress * 0.01 + 1)));
    f.push_back(realField(s.ratio));
    f.push_back(realField(s.mpow));
    f.push_back(integerField(s.rawGas));
    f.push_back(integerField(s.litCntr));
    f.push_back(integerField(static_cast<std::int32_t>(s.cntr1)));
    f.push_back(integerField(static_cast<std::int32_t>(s.cntr2)));
    std::string line;
    // Every field is followed by a tab, the last one too.
    for (const auto& field : f) line += field + '\t';
    return line;
}

CaptureFileBuilder& CaptureFileBuilder::record(const sCaptureSample& s) {
    text_ += recordText(s) + lineEnd_;
    return *this;
}

CaptureFileBuilder& CaptureFileBuilder::raw(std::string_view text) {
    text_ += text;
    return *this;
}

bool CaptureFileBuilder::writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text_;
    // Flushing first lets a write error show in the result; a file that could not be opened also
    // gives false.
    return static_cast<bool>(out.flush());
}

TempCaptureFile::TempCaptureFile(std::string_view name) {
    std::string pattern = (std::filesystem::temp_directory_path() / "karsolin-capture-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards. The capture file itself is not created here.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    path_ = (std::filesystem::path(folder_) / name).string();
}

TempCaptureFile::~TempCaptureFile() {
    // The error_code form reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}
