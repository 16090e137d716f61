/*
 * Turns a number into text by a display pattern. splitPattern separates the literal text from the
 * number's placeholders; chartValueText counts those placeholders, rounds the value once to plain
 * digits, then trims, pads and groups the digits as text and puts sign, prefix and suffix around
 * them.
 */
#include "widgets/Wg_chart_format.h"

#include <cmath>

namespace {

bool isPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

// Splits a pattern into literal text before the number, the number's own
// characters and literal text after it.
struct sPattern {
    QString prefix;
    QString number;
    QString suffix;
};

// The number is the first unbroken run of placeholders; later ones are literal, so "0 x 0" has the
// suffix " x 0". A comma cannot start the run and stays in the prefix.
sPattern splitPattern(const QString& pattern) {
    sPattern out;
    enum { Before, Inside, After } where = Before;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Without a closing quote the literal runs to the pattern's end. A quoted text after
            // the number has begun also ends the number.
            const int close = pattern.indexOf(c, i + 1);
            const int end = close < 0 ? pattern.size() : close;
            const QString literal = pattern.mid(i + 1, end - i - 1);
            if (where == Before) out.prefix += literal;
            else {
                where = After;
                out.suffix += literal;
            }
            i = end;
            continue;
        }
        const bool digitish = isPlaceholder(c);
        if (where == Before && digitish && c != QLatin1Char(',')) where = Inside;
        if (where == Inside && !digitish) where = After;
        if (where == Before) out.prefix += c;
        else if (where == Inside) out.number += c;
        else out.suffix += c;
    }
    return out;
}

}  // namespace

// In an English locale 1234.5 with "#,##0.### V" is rounded to "1234.500", trimmed to "1234.5",
// grouped and given its suffix: "1,234.5 V".
QString chartValueText(double value, const QString& pattern, const QLocale& locale) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    const sPattern parts = splitPattern(pattern);
    if (parts.number.isEmpty()) {
        if (pattern.isEmpty()) return locale.toString(value, 'g', 15);
        return parts.prefix + parts.suffix;
    }

    const int point = parts.number.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? parts.number : parts.number.left(point);
    const QString fracPart = point < 0 ? QString() : parts.number.mid(point + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minIntDigits = static_cast<int>(intPart.count(QLatin1Char('0')));
    const int minDecimals = static_cast<int>(fracPart.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + static_cast<int>(fracPart.count(QLatin1Char('#')));

    // Round once, in the C locale, then rebuild with the user's characters.
    QString digits = QString::number(std::fabs(value), 'f', maxDecimals);
    QString whole = digits;
    QString decimals;
    const int dot = digits.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        whole = digits.left(dot);
        decimals = digits.mid(dot + 1);
    }
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
    auto allZero = [](const QString& text) {
        for (QChar c : text)
            if (c != QLatin1Char('0')) return false;
        return true;
    };
    // Judged on the rounded digits, so that -0.0004 with "0.###" reads "0" and not "-0".
    const bool isZero = allZero(whole) && allZero(decimals);

    // "#.##" shows 0.5 as ".5"; a plain zero would leave nothing at all, hence the "0" put back
    // below.
    if (whole == QLatin1String("0") && minIntDigits == 0) whole.clear();
    while (whole.size() < minIntDigits) whole.prepend(QLatin1Char('0'));
    if (grouping) {
        // Working from the right keeps the remaining positions valid: 1234567 gets separators at
        // 4, then at 1. Padding zeros are already in place and are grouped too.
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, locale.groupSeparator());
    }

    QString number = whole;
    if (!decimals.isEmpty()) number += locale.decimalPoint() + decimals;
    if (number.isEmpty()) number = QStringLiteral("0");
    const QString sign = (value < 0 && !isZero) ? locale.negativeSign() : QString();
    return sign + parts.prefix + number + parts.suffix;
}
