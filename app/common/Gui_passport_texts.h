#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

// The passport's texts and dates between the controller's bytes and the
// main window's controls.

// The controller's texts are single bytes of the Central European code page.
QString controllerText(const std::string& bytes);
// The reverse, one byte a character; a character the code page lacks
// becomes '?'.
std::string controllerBytes(const QString& text);
// The text of a one-line field with each line break (a pasted one) as the
// blank the field shows for it.
QString oneLineText(const QString& text);
// The characters of text the controller cannot store (the code page lacks
// them, or their byte would end the field), each once, in order.
QStringList unstorableCharacters(const QString& text);

// A passport date as the pickers show it: the stored day, or today for a
// field that stores no date (0 or 0xFFFFFFFF).
QDate passportDate(const unsigned char* bytes);
// The day number a picker's date stores, and the earliest date the pickers
// offer (day 1: days 0 and -1 would read back as no date).
std::int32_t dayNumberOf(const QDate& date);
QDate firstPassportDate();
