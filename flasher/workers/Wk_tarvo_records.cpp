/*
 * Checks an S-record text and hands out its records one at a time without building an image.
 * tarvoCheckText walks the whole text; the same walk can then be repeated with tarvoNextLine, with
 * tarvoParseRecord decoding each line. Both go through lineKind and checkDataLine, so they agree
 * on what a valid line is. The caller holds the position, as nothing is kept between calls.
 */
#include "flasher/workers/Wk_tarvo_records.h"

#include "flasher/Mt_worker_messages.h"

namespace pyrelle {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Needs pos + 1 to lie inside the line; checkDataLine ensures that by demanding an even number of
// characters after the type.
int hexByte(const std::string& line, std::size_t pos) {
    const int high = hexValue(line[pos]);
    const int low = hexValue(line[pos + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

enum class eLine { ignored, s1, s2, s3 };

eLine lineKind(const std::string& line) {
    if (line.size() < 2 || line[0] != 'S') return eLine::ignored;
    switch (line[1]) {
    case '1': return eLine::s1;
    case '2': return eLine::s2;
    case '3': return eLine::s3;
    default: return eLine::ignored;
    }
}

// Callers filter out ignored lines first, since that kind would get 4 here.
std::size_t addressBytes(eLine kind) { return kind == eLine::s1 ? 2 : kind == eLine::s2 ? 3 : 4; }

// A data line whole and right: its data count, or -1.
int checkDataLine(const std::string& line, eLine kind) {
    if (line.size() < 4 || (line.size() - 2) % 2 != 0) return -1;
    unsigned sum = 0;
    for (std::size_t pos = 2; pos < line.size(); pos += 2) {
        const int b = hexByte(line, pos);
        if (b < 0) return -1;
        sum += static_cast<unsigned>(b);
    }
    const int count = hexByte(line, 2);
    // S1051000ABCD72 has count 5 and 4 + 2 * 5 = 14 characters; a whole byte too many or too few
    // fails here.
    if (line.size() != 4 + 2 * static_cast<std::size_t>(count)) return -1;
    if ((sum & 0xFF) != 0xFF) return -1;   // count + address + data + checksum
    // An S1 count of 3 leaves 0 data bytes, which is valid; a count of 2 leaves -1.
    const int data = count - static_cast<int>(addressBytes(kind)) - 1;
    return data < 0 ? -1 : data;
}

}  // namespace

std::size_t tarvoNextLine(std::string_view text, std::size_t pos, std::string& line) {
    line.clear();
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos++]);
        // The line feed is below 14 and so is not stored; a lone CR is dropped without ending the
        // line.
        if (c >= 14 && c <= 127) line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return pos;
}

bool tarvoParseRecord(const std::string& line, sTarvoRecord& record) {
    const eLine kind = lineKind(line);
    if (kind != eLine::s1 && kind != eLine::s2) return false;
    // Checked before record is touched, so a false return leaves its old contents in place.
    const int data = checkDataLine(line, kind);
    if (data <= 0) return false;
    const std::size_t digits = 2 * addressBytes(kind);
    record.address = 0;
    for (std::size_t i = 0; i < digits; i += 2) {
        // Most significant byte first: 12, 34, 56 become 0x123456.
        record.address = record.address << 8 | static_cast<std::uint32_t>(hexByte(line, 4 + i));
    }
    record.data.clear();
    for (int i = 0; i < data; ++i) {
        record.data.push_back(static_cast<std::uint8_t>(hexByte(line, 4 + digits + 2 * static_cast<std::size_t>(i))));
    }
    return true;
}

int tarvoCheckText(std::string_view text) {
    bool anyData = false;
    std::string line;
    for (std::size_t pos = 0; pos < text.size();) {
        pos = tarvoNextLine(text, pos, line);
        const eLine kind = lineKind(line);
        // S7, S8 and S9 also land here and do not stop the walk, so data lines after them are
        // still checked.
        if (kind == eLine::ignored) continue;
        const int data = checkDataLine(line, kind);
        // S3 data would be dropped by the protocol's 24-bit addresses.
        if (data < 0 || (kind == eLine::s3 && data > 0)) return wrInvalidFile;
        anyData = anyData || (kind != eLine::s3 && data > 0);
    }
    return anyData ? wrOk : wrInvalidFile;
}

}  // namespace pyrelle
