/*
 * Parses integers and floating-point numbers from text, and formats floating-point values by a
 * digit picture. The parsers skip leading blanks, accept a text only if all the rest of it fits
 * the number's form, and set their output only on success. The formatter rounds and pads a string
 * of decimal digits rather than calculating with the double. The caller supplies the decimal
 * separator for both floating-point directions.
 */
#include "platform/base/Msw_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Adds one unit at the last digit of a string of decimal digits; true when
// the carry runs out of the front.
bool incrementDigits(std::string& digits) {
    // Works from the last digit to the front: "199" becomes "200" and returns false, while "999"
    // becomes "000" and returns true, leaving the caller to put a 1 in front.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

}  // namespace

// Takes blanks, an optional sign, an optional "$" or "0x", then digits up to the very end; a
// trailing blank makes the text invalid.
bool strToInt(std::string_view text, int& out) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses an empty text, a lone sign and a prefix without digits, such as "$" or "0x".
    if (i >= text.size()) return false;
    std::uint64_t value = 0;
    // A negative decimal may go one further than a positive one: "-2147483648" is accepted,
    // "2147483648" is not. Hexadecimal may use all 32 bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < text.size(); ++i) {
        const int d = hex ? hexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        // Checked after each digit, so the value stays within 32 bits before the next
        // multiplication and the 64-bit arithmetic cannot overflow, however long the text.
        if (value > limit) return false;
    }
    // Hexadecimal is a 32-bit pattern in two's complement: "$FFFFFFFF" gives -1, and "-$FFFFFFFF"
    // therefore gives 1.
    std::int64_t result = hex ? static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)))
                              : static_cast<std::int64_t>(value);
    if (negative) result = -result;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) {
        // Only a negated hexadecimal minimum gets here.
        return false;
    }
    out = static_cast<int>(result);
    return true;
}

std::string formatFloatPattern(double value, std::string_view pattern, std::string_view decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

    // The picture: literal text around [0#]* [. [0#]*].
    std::size_t first = pattern.find_first_of("0#.");
    // Without a digit place or point the pattern is plain text, and the value does not appear in
    // the result.
    if (first == std::string_view::npos) return std::string(pattern);
    std::size_t last = pattern.find_last_of("0#.");
    const std::string_view prefix = pattern.substr(0, first);
    const std::string_view suffix = pattern.substr(last + 1);
    const std::string_view body = pattern.substr(first, last - first + 1);
    const std::size_t point = body.find('.');
    const std::string_view intPart = body.substr(0, point);
    const std::string_view fracPart = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    int minIntDigits = 0;
    for (char c : intPart) minIntDigits += c == '0';
    int requiredDecimals = 0, decimals = 0;
    for (char c : fracPart) {
        if (c == '0' || c == '#') ++decimals;
        // The last "0" decides, so a "#" before it is required too: "0.0##" requires one decimal
        // of three, "0.0#0" all three.
        if (c == '0') requiredDecimals = decimals;
    }

    // Eighteen significant digits, then rounding half away from zero at the
    // last decimal shown.
    char buf[64];
    // The sign is left out here because only the rounded digits show whether a minus belongs in
    // the result.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    std::string digits;
    digits += buf[0];
    const char* p = buf + 2;
    while (*p != 'e') digits += *p++;
    const int exponent = std::atoi(p + 1);
    // 1234.5 is printed as 1.2345e+03, which puts the point after 4 digits. For 0.05 the position
    // is -1, so two zeros go in front and the digits start "005" with the point after the first.
    int pointPos = exponent + 1;   // digits before the decimal point
    if (pointPos < 1) {
        digits.insert(0, static_cast<std::size_t>(1 - pointPos), '0');
        pointPos = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(pointPos + decimals);
    // Makes sure that digits[keep], which decides the rounding, exists. For 1e20 with two
    // decimals, 18 digits are padded to 24.
    if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp && incrementDigits(digits)) {
        // 9.99 with one decimal keeps "99" and rounds to "00" with a carry; the added 1 and the
        // moved point give 10.0.
        digits.insert(0, 1, '1');
        ++pointPos;
    }

    std::string integer = digits.substr(0, static_cast<std::size_t>(pointPos));
    std::string fraction = digits.substr(static_cast<std::size_t>(pointPos));
    const bool allZero = integer.find_first_not_of('0') == std::string::npos &&
                         fraction.find_first_not_of('0') == std::string::npos;
    // All leading zeros go first, then the picture's minimum is restored: 0.5 gives ".50" under
    // "#.00" but "0.50" under "0.00".
    integer.erase(0, integer.find_first_not_of('0') == std::string::npos ? integer.size()
                                                                           : integer.find_first_not_of('0'));
    if (static_cast<int>(integer.size()) < minIntDigits) {
        integer.insert(0, static_cast<std::size_t>(minIntDigits) - integer.size(), '0');
    }
    while (static_cast<int>(fraction.size()) > requiredDecimals && !fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }

    std::string out(prefix);
    // A negative value that rounds to zero gets no minus: -0.004 under "0.00" gives "0.00".
    if (value < 0 && !allZero) out += '-';
    out += integer;
    if (!fraction.empty()) {
        out += decimalSeparator;
        out += fraction;
    }
    out += suffix;
    return out;
}

// Rewrites the text with a point and passes it to from_chars: " 1,5e3 " with the separator ","
// becomes "1.5e3" and gives 1500. Grouping separators are not accepted.
bool parseLocaleFloat(std::string_view text, std::string_view decimalSeparator, double& out) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    std::size_t end = text.size();
    while (end > i && isBlank(text[end - 1])) --end;
    text = text.substr(i, end - i);

    std::string plain;   // the same number with a point, for the "C" reader
    std::size_t k = 0;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
        if (text[k] == '-') plain += '-';
        ++k;
    }
    int digitCount = 0;
    bool seenSeparator = false;
    while (k < text.size()) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            plain += c;
            ++digitCount;
            ++k;
        } else if (!seenSeparator && !decimalSeparator.empty() && text.substr(k, decimalSeparator.size()) == decimalSeparator) {
            // The separator may be several bytes long and counts once; a second one ends the loop
            // and is refused as leftover text.
            plain += '.';
            seenSeparator = true;
            k += decimalSeparator.size();
        } else {
            break;
        }
    }
    // Digits on one side of the separator are enough, so ",5" and "5," pass where "," is the
    // separator, but "," alone does not.
    if (digitCount == 0) return false;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        plain += 'e';
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) plain += text[k++];
        int expDigits = 0;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
            plain += text[k++];
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    if (k != text.size()) return false;

    double value = 0;
    const char* b = plain.data();
    if (*b == '-') ++b;   // from_chars takes no plus, and the sign is applied below
    const auto [ptr, ec] = std::from_chars(b, plain.data() + plain.size(), value);
    // from_chars reports a number outside the range of double, such as "1e999", as an error, so it
    // is refused rather than turned into infinity.
    if (ec != std::errc() || ptr != plain.data() + plain.size()) return false;
    out = plain[0] == '-' ? -value : value;
    return true;
}
