// The passport's texts and dates between the controller's bytes and the
// controls that show them.

#include "app/common/Gui_passport_texts.h"

#include <QStringEncoder>

#include <optional>

#include "files/Misc_passport.h"

namespace {

// The day numbers count from 30 December 1899.
const QDate kDayZero(1899, 12, 30);

}  // namespace

QString controllerText(const std::string& bytes) {
    QStringDecoder decoder("windows-1250");
    if (decoder.isValid()) {
        const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (!decoder.hasError()) return text;
    }
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

namespace {

// The byte the controller stores for a character: one byte of the code
// page, and never a byte that ends a field.
std::optional<char> controllerByte(char32_t c) {
    QStringEncoder encoder("windows-1250");
    QByteArray one;
    if (encoder.isValid()) {
        one = encoder.encode(QString::fromUcs4(&c, 1));
        if (encoder.hasError()) one.clear();
    } else if (c <= 0xFF) {
        one = QByteArray(1, static_cast<char>(c));
    }
    if (one.size() != 1 || one[0] == '\0' || static_cast<unsigned char>(one[0]) == 0xFF) return std::nullopt;
    return one[0];
}

}  // namespace

std::string controllerBytes(const QString& text) {
    std::string bytes;
    for (const char32_t c : text.toUcs4()) bytes.push_back(controllerByte(c).value_or('?'));
    return bytes;
}

QString oneLineText(const QString& text) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)}) {
        line.replace(lineBreak, QLatin1Char(' '));
    }
    return line;
}

QStringList unstorableCharacters(const QString& text) {
    QStringList characters;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!controllerByte(c) && !characters.contains(one)) characters << one;
    }
    return characters;
}

QDate passportDate(const unsigned char* bytes) {
    if (!passportDateIsSet(bytes)) return QDate::currentDate();
    return kDayZero.addDays(passportDayNumber(bytes));
}

std::int32_t dayNumberOf(const QDate& date) { return static_cast<std::int32_t>(kDayZero.daysTo(date)); }

QDate firstPassportDate() { return kDayZero.addDays(kFirstPassportDay); }
