#pragma once

#include <string>
#include <string_view>

// Number texts as the window framework reads and writes them.

// A whole number as the framework's integer conversion reads it: optional
// leading blanks, an optional sign, then decimal digits or hexadecimal digits
// after "$" or "0x"; nothing may follow. Hexadecimal values up to FFFFFFFF
// wrap into the negative range. False (out untouched) for anything else,
// a value outside 32 bits included.
bool strToInt(std::string_view text, int& out);

// A number formatted by a picture such as "0.00", "00.0", "000" or "0.0":
// each "0" before the point is a digit always written, each "0" after it a
// decimal always written, each "#" after it a decimal written only when not
// a trailing zero. Halves round away from zero on the decimal digits of the
// value (0.25 gives "0.3" with "0.0"); a result of zero carries no sign.
// decimalSeparator replaces the picture's point.
std::string formatFloatPattern(double value, std::string_view pattern, std::string_view decimalSeparator);

// Reads a floating-point number written with the given decimal separator:
// optional blanks, an optional sign, digits with at most one separator (at
// least one digit), an optional exponent ("E" or "e", optional sign, digits),
// optional blanks, nothing else. False for anything else or on overflow.
bool parseLocaleFloat(std::string_view text, std::string_view decimalSeparator, double& out);
