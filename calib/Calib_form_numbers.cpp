/*
 * Converts between the texts of the window's controls and numbers. Reading is strict: a text that
 * does not fit yields no value instead of a partial one.
 */
#include "calib/Calib_form_numbers.h"

#include <algorithm>

#include "platform/base/Msw_number_text.h"

std::optional<int> wholeNumberIn(std::string_view text, int lowest, int highest) {
    int value = 0;
    if (!strToInt(text, value) || value < lowest || value > highest) return std::nullopt;
    return value;
}

// "-1,255" with 2 decimals collects 125, the next 5 sets roundUp, and the result is -126. Only
// spaces at the ends are dropped, so "1 000" is refused.
std::optional<long long> scaledDecimal(std::string_view text, std::string_view separator, int decimals) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.size();
    while (end > i && text[end - 1] == ' ') --end;
    text = text.substr(i, end - i);

    bool negative = false;
    std::size_t k = 0;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';

    // Whole part, then the fraction, each as digits; at most 15 digits in all
    // keeps the result far inside a long long.
    long long value = 0;
    int digits = 0, fractionDigits = 0;
    bool inFraction = false, roundUp = false;
    while (k < text.size()) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            // Leading zeros and dropped fraction digits count towards the limit too.
            if (++digits > 15) return std::nullopt;
            if (!inFraction || fractionDigits < decimals) {
                value = value * 10 + (c - '0');
                if (inFraction) ++fractionDigits;
            } else if (fractionDigits == decimals) {
                roundUp = c >= '5';
                ++fractionDigits;   // later digits do not matter
            }
            // A second separator fails this test and ends in the refusal below, as does any
            // separator when the given one is empty.
            ++k;
        } else if (!inFraction && !separator.empty() && text.substr(k, separator.size()) == separator) {
            inFraction = true;
            k += separator.size();
        } else {
            return std::nullopt;
        }
    }
    // Refuses an empty text, a lone sign and a lone separator; "5," and ",5" both pass.
    if (digits == 0) return std::nullopt;
    // "1,5" with 2 decimals has collected 15 and is padded once to 150.
    for (int d = std::min(fractionDigits, decimals); d < decimals; ++d) value *= 10;
    // Rounding comes before the sign, which makes it go away from zero on both sides.
    if (roundUp) ++value;
    return negative ? -value : value;
}

std::string formatNumber(double value, const char* pattern, std::string_view separator) {
    return formatFloatPattern(value, pattern, separator);
}
