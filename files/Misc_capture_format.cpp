/*
 * Turns a controller snapshot and the context of its sample into tab-separated text, and builds
 * the header lines that stand above the records. Both record writers first gather their values
 * through fieldsOf, then share the leading columns and the tail, and differ in the order of the
 * ten fields between. The append functions add to the caller's string without clearing it, so they
 * must be called in the order the file is to have. The controller's image goes into the header as
 * a printable line, which decodeImageLine turns back into bytes.
 */
#include "files/Misc_capture_format.h"

#include <charconv>

#include "device/Dev_tarvos.h"
#include "files/Misc_passport.h"

namespace {

// Below this firmware Press is the gas pressure alone; from it on the pressure sensor's type
// decides how Press is put together.
constexpr unsigned composedPressureFirmware = 1100000;

// The order is that in which appendTimeAndPhase, appendCaptureRecord and appendTail write their
// values, so a column moved here must move there too.
constexpr std::string_view columnNames[] = {
    "TimeStr", "Time", "Phase", "Ster", "Status1", "Status2", "RPM", "TPS", "Petrol_inj", "Gas_inj",
    "Press", "Lambda1", "T_gas", "T_redukt", "Battery_Voltage", "ECU_Temp", "ShTrim", "LnTrim", "K", "map",
    "obdMap", "raw_gas_press", "ratio", "mpow", "rawGas", "litCntr", "cntr1", "cntr2"};

template <class T>
T valueOf(const cVariable<T>& v) {
    return *v.constValue();
}

void integer(std::string& out, std::int64_t value) {
    // The longest 64-bit number takes 20 characters with its sign, so the conversion always fits
    // and its result needs no check.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
    out += '\t';
}

// Counters of 2^31 and above are written as the signed number they hold.
void signedInteger(std::string& out, std::uint32_t value) { integer(out, static_cast<std::int32_t>(value)); }

void real(std::string& out, double value) {
    appendCaptureNumber(out, value);
    out += '\t';
}

// Every value a record holds, computed once for both orders.
struct sFields {
    std::uint32_t elapsedMs;
    std::int32_t phase;
    int ster;
    // Chooses between status1 with status2 and statusOld when the record is written; fieldsOf
    // fills the three of them either way.
    bool twoStatus;
    unsigned status1, status2, statusOld;
    double rpm, tps, petrol, gas, press, lambda;
    int tGas, tReducer, battery, ecuTemp;
    double shTrim, lnTrim, k, map, obdMap, rawGasPress, ratio, mpow;
    int rawGas, litCntr;
    std::uint32_t cntr1, cntr2;
};

sFields fieldsOf(const cDevTarvos& s, const sCaptureContext& c) {
    const auto& d = s.display;
    sFields f{};
    f.elapsedMs = c.elapsedMs;
    f.phase = c.phase;
    f.ster = valueOf(d.currFuel);
    f.twoStatus = c.firmware >= captureTwoStatusFirmware;
    f.status1 = valueOf(d.status1);
    f.status2 = valueOf(d.status2);
    f.statusOld = valueOf(d.statusOld);
    f.rpm = valueOf(d.rpm);
    // 51 raw counts make one unit, so a raw 255 is written as 5.
    f.tps = valueOf(d.tps) * (1.0 / 51);
    f.petrol = valueOf(d.petInjTime) * 0.001;
    f.gas = valueOf(d.gasInjTime) * c.idleFactor * 0.001;
    // Kept as a float because it serves twice, as the map column and as a part of the composed
    // pressure below.
    const float map = static_cast<float>(valueOf(d.map) * 0.01);
    if (c.firmware < composedPressureFirmware) {
        f.press = valueOf(d.gasPress) * 0.01;
    } else {
        const float g = static_cast<float>(valueOf(d.gasPress) * 0.01);
        float press = 0;
        // With g = 1.5 and map = 0.4, type 1 gives 1.9, type 2 gives 2.5 and type 3 gives 3.
        // Another type leaves the pressure at 0.
        switch (valueOf(s.config.pressSensor.sensorType)) {
        case 1: press = g + map; break;
        case 2: press = g + 1; break;
        case 3: press = g * 2; break;
        default: break;
        }
        f.press = press;
    }
    f.lambda = c.lambda;
    f.tGas = valueOf(d.railTemp);
    f.tReducer = valueOf(d.reducerTemp);
    f.battery = valueOf(d.accuVoltage);
    f.ecuTemp = valueOf(d.ecuTemp);
    f.shTrim = c.shortTrim;
    f.lnTrim = c.longTrim;
    f.k = c.driveCalibrating ? 0.0 : static_cast<double>(valueOf(s.calib.autoCalib.k));
    f.map = map;
    f.obdMap = c.obdMap;
    // Hundredths, moved up by one: a raw 150 becomes 2.5.
    f.rawGasPress = static_cast<float>(valueOf(s.raw.gasPress) * 0.01 + 1);
    f.ratio = c.ratio;
    f.mpow = c.mpow;
    f.rawGas = valueOf(s.config.gasLevelSensor.rawGasLevel);
    f.litCntr = valueOf(s.config.gasLevelSensor.litersCntr);
    f.cntr1 = valueOf(s.calib.advanced.counter1);
    f.cntr2 = valueOf(s.calib.advanced.counter2);
    return f;
}

void appendTimeAndPhase(std::string& out, const sFields& f) {
    out += '"';
    appendCaptureClock(out, f.elapsedMs);
    out += "\"\t";
    // From 2^31 ms on, after about 24.9 days, this column turns negative, while the clock text
    // before it is still computed from the unsigned count.
    signedInteger(out, f.elapsedMs);
    integer(out, f.phase);
    integer(out, f.ster);
    if (f.twoStatus) {
        integer(out, f.status1);
        integer(out, f.status2);
    } else {
        integer(out, f.statusOld);
    }
}

void appendTail(std::string& out, const sFields& f) {
    real(out, f.shTrim);
    real(out, f.lnTrim);
    real(out, f.k);
    real(out, f.map);
    real(out, f.obdMap);
    real(out, f.rawGasPress);
    real(out, f.ratio);
    real(out, f.mpow);
    integer(out, f.rawGas);
    integer(out, f.litCntr);
    signedInteger(out, f.cntr1);
    signedInteger(out, f.cntr2);
    out += captureLineEnd;
}

// Writes the last two decimal digits with a leading zero: 7 becomes "07". The callers pass values
// below 60, so no digit is lost.
void twoDigits(std::string& out, unsigned v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

// A field whose first byte is 0x00 or 0xFF counts as empty, whatever follows it.
bool fieldSet(const unsigned char* field, int n) { return !fieldText(field, n).empty(); }

// A date some byte of which is neither 0x00 nor 0xFF: a date picker's day
// 255 (00 00 00 FF) counts as unset too.
bool dateSet(const unsigned char* bytes) {
    // Stricter than passportDateIsSet, which takes 00 00 00 FF for a date.
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != 0x00 && bytes[i] != 0xFF) return true;
    }
    return false;
}

}  // namespace

void appendCaptureNumber(std::string& out, double value) {
    char buf[32];
    // 1234567 comes out as 1.23457e+06 and 0.5 as 0.5. Six digits with sign and exponent stay far
    // below the 32 bytes.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

void appendCaptureClock(std::string& out, std::uint32_t elapsedMs) {
    // Milliseconds are cut off, not rounded. 90061000 ms is 25 h 1 min 1 s and gives "01:01:01".
    const std::uint32_t s = elapsedMs / 1000;
    twoDigits(out, s / 3600 % 24);
    out += ':';
    twoDigits(out, s / 60 % 60);
    out += ':';
    twoDigits(out, s % 60);
}

void appendCaptureRecord(std::string& out, const cDevTarvos& snapshot, const sCaptureContext& context) {
    const sFields f = fieldsOf(snapshot, context);
    appendTimeAndPhase(out, f);
    real(out, f.rpm);
    real(out, f.tps);
    real(out, f.petrol);
    real(out, f.gas);
    real(out, f.press);
    real(out, f.lambda);
    integer(out, f.tGas);
    integer(out, f.tReducer);
    integer(out, f.battery);
    integer(out, f.ecuTemp);
    appendTail(out, f);
}

// Besides the moved blocks, ecuTemp stands before battery here, the reverse of the capture record.
void appendScopeRecord(std::string& out, const cDevTarvos& snapshot, const sCaptureContext& context) {
    const sFields f = fieldsOf(snapshot, context);
    appendTimeAndPhase(out, f);
    real(out, f.tps);
    real(out, f.press);
    integer(out, f.tGas);
    integer(out, f.tReducer);
    integer(out, f.ecuTemp);
    integer(out, f.battery);
    real(out, f.lambda);
    real(out, f.rpm);
    real(out, f.petrol);
    real(out, f.gas);
    appendTail(out, f);
}

void appendImageLine(std::string& out, std::span<const unsigned char> image) {
    // The 4 extra bytes are the leading "; " and the closing CR LF.
    out.reserve(out.size() + 4 + 2 * image.size());
    out += "; ";
    for (const unsigned char b : image) {
        // Adding 0x20 keeps the characters between 0x20 and 0x2F, so no byte can produce a tab or
        // a line break. 0x5A becomes "*%". A zero byte becomes two blanks, which is why trailing
        // blanks of the line must not be trimmed.
        out += static_cast<char>(0x20 + (b & 0x0F));
        out += static_cast<char>(0x20 + (b >> 4));
    }
    out += captureLineEnd;
}

bool decodeImageLine(std::string_view line, std::string& bytes) {
    // The prefix and each byte take two characters, so an odd length means a damaged line. "; "
    // alone is valid and gives no bytes.
    if (line.substr(0, 2) != "; " || line.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 2; i < line.size(); i += 2) {
        const int low = static_cast<unsigned char>(line[i]) - 0x20;
        const int high = static_cast<unsigned char>(line[i + 1]) - 0x20;
        // On this failure `bytes` already holds what was decoded before the bad pair, so it is of
        // use only after true.
        if (low < 0 || low > 15 || high < 0 || high > 15) return false;
        bytes += static_cast<char>(low + 16 * high);
    }
    return true;
}

void appendCommentText(std::string& out, std::string_view text) {
    for (const char c : text) {
        // With CR dropped and LF written as a full line end, texts with either kind of line break
        // give the same output.
        if (c == '\r') continue;
        if (c == '\n') {
            out += captureLineEnd;
            // The prefix keeps the rest of a multi-line text inside the comment block; without it
            // the next line would read as column names or data.
            out += "; ";
        } else {
            out += c;
        }
    }
}

void appendCaptureComments(std::string& out, const sCaptureTexts& texts) {
    const std::pair<std::string_view, const std::string*> lines[] = {{"; Company: ", &texts.company},
                                                                     {"; Mechanic: ", &texts.mechanic},
                                                                     {"; Contact: ", &texts.contact},
                                                                     {"; Comment: ", &texts.comment}};
    // A company text of "X" with CR LF gives "; Company: X" and then a line holding just "; ",
    // since its last line break opens a new comment line.
    for (const auto& [prefix, text] : lines) {
        out += prefix;
        appendCommentText(out, *text);
        out += captureLineEnd;
    }
    for (int i = 0; i < 3; ++i) {
        out += ';';
        out += captureLineEnd;
    }
}

void appendCaptureColumnLine(std::string& out) {
    bool first = true;
    for (const std::string_view name : columnNames) {
        if (!first) out += '\t';
        first = false;
        out += name;
    }
    out += captureLineEnd;
}

std::string captureHeader(std::span<const unsigned char> image, const sCaptureTexts& texts) {
    std::string out;
    appendImageLine(out, image);
    appendCaptureComments(out, texts);
    appendCaptureColumnLine(out);
    return out;
}

// The labels are written in the order given, so the caller must pass them in the order
// appendScopeRecord writes its values after the phase.
std::string scopeHeader(std::span<const std::string> labelTexts) {
    std::string out = "TimeStr\tTime\tPhase\t1-Auto/2-Gas/3-Petrol";
    for (const std::string& text : labelTexts) {
        out += '\t';
        out += text;
    }
    out += captureLineEnd;
    return out;
}

bool isPassportComplete(const cDevTarvos& s) {
    if (valueOf(s.controller.softwareVer) < 1100000u) return true;
    const auto& p = s.passport;
    if (!fieldSet(p.make.constValue(), 10)) return false;
    if (!fieldSet(p.model.constValue(), 20)) return false;
    // fieldText stops at the first 0x00 or 0xFF, so a number with such a byte inside is too short
    // and fails here.
    if (fieldText(p.vin.constValue(), 17).size() != 17) return false;
    if (!dateSet(p.initDate.constValue())) return false;
    if (!dateSet(p.initGasDate.constValue())) return false;
    const unsigned short mileage = valueOf(p.mileage);
    // Both the zeroed and the erased state of the two bytes count as not filled in.
    return mileage != 0 && mileage != 0xFFFF;
}
