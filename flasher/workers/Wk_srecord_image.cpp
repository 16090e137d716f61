/*
 * Turns S-record text into a flat 64 KB image plus a mask telling which bytes the text supplied.
 * splitFirmwareLines cuts the text, then parseSRecordImage classifies each line with recordKind
 * and hands data lines to parseDataRecord, which writes straight into the caller's image. Bytes
 * are stored before their checksum is compared, so after a failure the image may be partly filled
 * and the return code decides whether it can be used. No state is kept between calls.
 */
#include "flasher/workers/Wk_srecord_image.h"

#include "flasher/Mt_worker_messages.h"

namespace pyrelle {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads digits hex digits at pos; false when any is missing or not hex.
bool readHex(const std::string& line, std::size_t pos, std::size_t digits, std::uint32_t& value) {
    if (pos + digits > line.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = hexValue(line[pos + i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

enum class eRecord { ignored, data, end };

// Sets addressDigits for data records and leaves it untouched otherwise; S0, S4, S5 and S6 are
// passed over just like lines that are no records.
eRecord recordKind(const std::string& line, std::size_t& addressDigits) {
    if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return eRecord::ignored;
    switch (line[1]) {
    case '1': addressDigits = 4; return eRecord::data;
    case '2': addressDigits = 6; return eRecord::data;
    case '3': addressDigits = 8; return eRecord::data;
    case '7':
    case '8':
    case '9': return eRecord::end;
    default: return eRecord::ignored;
    }
}

int parseDataRecord(const std::string& line, std::size_t addressDigits, sFirmwareImage& out) {
    std::uint32_t count = 0, address = 0;
    if (!readHex(line, 2, 2, count) || !readHex(line, 4, addressDigits, address)) return wrInvalidFile;
    // S2 and S3 addresses pass as long as their upper digits are zero: 00FFFF is taken, 010000 is
    // refused.
    if (address > 0xFFFF) return wrInvalidFile;
    const std::uint32_t addressBytes = static_cast<std::uint32_t>(addressDigits / 2);
    // The count covers address, data and checksum, so a smaller one would wrap the unsigned
    // subtraction below.
    if (count < addressBytes + 1) return wrInvalidFile;
    const std::uint32_t dataCount = count - addressBytes - 1;
    // A record must end inside the image, not only start there.
    if (address + dataCount > sFirmwareImage::kSize) return wrInvalidFile;
    std::uint32_t sum = count + (address & 0xFF) + ((address >> 8) & 0xFF) + ((address >> 16) & 0xFF) + (address >> 24);
    std::size_t pos = 4 + addressDigits;
    for (std::uint32_t i = 0; i < dataCount; ++i, pos += 2) {
        std::uint32_t byte = 0;
        if (!readHex(line, pos, 2, byte)) return wrInvalidFile;
        out.image[address + i] = static_cast<std::uint8_t>(byte);
        out.mask[address + i] = sFirmwareImage::mFile;
        sum += byte;
    }
    std::uint32_t checksum = 0;
    if (!readHex(line, pos, 2, checksum)) return wrInvalidFile;
    // For S1051000ABCD72 the sum is 05+10+00+AB+CD = 18D hex; its low byte 8D plus the checksum 72
    // gives FF.
    if (((sum + checksum) & 0xFF) != 0xFF) return wrInvalidFile;
    return wrOk;
}

}  // namespace

std::vector<std::string> splitFirmwareLines(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break; without this skip each pair would add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

void wipeLines(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        for (char& c : line) c = 'a';
    }
}

int parseSRecordImage(const std::vector<std::string>& lines, sFirmwareImage& out) {
    out.clear();
    bool anyData = false;
    for (const std::string& line : lines) {
        std::size_t addressDigits = 0;
        const eRecord kind = recordKind(line, addressDigits);
        // Lines after the first end record are not examined, so errors there do not fail the
        // parse.
        if (kind == eRecord::end) break;
        if (kind != eRecord::data) continue;
        const int r = parseDataRecord(line, addressDigits, out);
        if (r != wrOk) return r;
    }
    // The mask is asked rather than the records counted, because a record whose count leaves no
    // data bytes is accepted but stores nothing.
    for (std::uint8_t m : out.mask) anyData = anyData || m != sFirmwareImage::mNone;
    // A text without data would program nothing yet be marked as valid.
    return anyData ? wrOk : wrInvalidFile;
}

}  // namespace pyrelle
