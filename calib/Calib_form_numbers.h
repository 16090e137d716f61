#pragma once

#include <optional>
#include <string>
#include <string_view>

// The calibration window's number texts: lists, edits and labels read and
// written with the user's decimal separator.

// A whole number (the framework's integer reading) that lies within
// [lowest, highest]; nothing for any other text or value.
std::optional<int> wholeNumberIn(std::string_view text, int lowest, int highest);

// A decimal text ("0,29", "-1,5", "60") scaled by 10^decimals exactly, so
// that "0,29" with 2 decimals is 29 and never 28: the digits are read as
// digits, not as a binary fraction. Digits beyond `decimals` round half away
// from zero. Nothing for a text that is not a plain decimal number.
std::optional<long long> scaledDecimal(std::string_view text, std::string_view separator, int decimals);

// The framework's picture formatting ("0.00", "0.0", "0", "000") with the
// given decimal separator.
std::string formatNumber(double value, const char* pattern, std::string_view separator);
