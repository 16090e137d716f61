/*
 * Converts between doubles and text in the user's notation by handing the default locale's decimal
 * point, read anew at each call, to the base routines.
 */
#include "platform/Msw_number_format.h"

#include <QLocale>

#include "platform/base/Msw_number_text.h"

QString decimalSeparator() { return QLocale().decimalPoint(); }

QString FormatFloat(const char* pattern, double value) {
    return QString::fromStdString(formatFloatPattern(value, pattern, decimalSeparator().toStdString()));
}

bool TextToFloat(const QString& text, double& value) {
    return parseLocaleFloat(text.toStdString(), decimalSeparator().toStdString(), value);
}
