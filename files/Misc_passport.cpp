/*
 * Converts passport fields between the controller's raw bytes and texts, day numbers and the
 * mileage. The date functions share one big-endian reading, so storing a day and reading it back
 * gives the same number.
 */
#include "files/Misc_passport.h"

#include <algorithm>
#include <charconv>
#include <cstring>

std::string fieldText(const unsigned char* field, int n) {
    std::string text;
    if (!field || n <= 0) return text;
    for (int i = 0; i < n; ++i) {
        if (field[i] == 0x00 || field[i] == 0xFF) break;
        text.push_back(static_cast<char>(field[i]));
    }
    return text;
}

void copyToField(unsigned char* field, int n, std::string_view text) {
    if (!field || n <= 0) return;
    // Cleared first so that a shorter text leaves no remains of a longer one behind it.
    std::memset(field, 0, static_cast<std::size_t>(n));
    std::memcpy(field, text.data(), std::min(text.size(), static_cast<std::size_t>(n)));
}

std::uint32_t passportDateValue(const unsigned char* bytes) {
    // Each byte is widened before its shift, as a top byte of 0x80 or more would not fit a signed
    // int. 00 00 01 00 gives 256.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

bool passportDateIsSet(const unsigned char* bytes) {
    const std::uint32_t v = passportDateValue(bytes);
    return v != 0 && v != 0xFFFFFFFFu;
}

std::int32_t passportDayNumber(const unsigned char* bytes) {
    // The top bit becomes the sign: FF FF FF FE is day -2, 28 December 1899.
    return static_cast<std::int32_t>(passportDateValue(bytes));
}

void storePassportDay(unsigned char* bytes, std::int32_t dayNumber) {
    const auto v = static_cast<std::uint32_t>(dayNumber);
    bytes[0] = static_cast<unsigned char>(v >> 24);
    bytes[1] = static_cast<unsigned char>(v >> 16);
    bytes[2] = static_cast<unsigned char>(v >> 8);
    bytes[3] = static_cast<unsigned char>(v);
}

bool parseMileage(std::string_view text, unsigned short& mileage) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string_view digits = text.substr(first, last - first + 1);
    // Refuses signs and blanks between digits, which trimming leaves in place.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    unsigned value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too long for `unsigned` is reported through r.ec, and 65536 fails the last test.
    // `mileage` is left alone on failure.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || value > 65535) return false;
    mileage = static_cast<unsigned short>(value);
    return true;
}
