#pragma once

#include <QLocale>
#include <QString>

// Formats a number by a display pattern such as "#,##0.###", "0.00" or
// "#,##0.### V": '0' is a digit that always shows, '#' a digit that shows only
// when it matters, '.' marks the decimal separator and ',' before it asks for
// thousands groups (both written with the locale's characters); other
// characters, and text in single or double quotes, stand as they are before
// or after the number. The value is rounded to the last decimal place of the
// pattern. An empty pattern gives the plain number.
QString chartValueText(double value, const QString& pattern, const QLocale& locale = QLocale());
