#pragma once

#include <QString>

// Numbers shown to the user, with the decimal separator of the user's locale
// (QLocale's default, which follows the system unless a program sets another).

// The user's decimal separator.
QString decimalSeparator();
// A number by a picture such as "0.00", "00.0", "000" or "0.0"
// (formatFloatPattern with the user's separator).
QString FormatFloat(const char* pattern, double value);
// Reads a number typed by the user (parseLocaleFloat with the user's separator).
bool TextToFloat(const QString& text, double& value);
