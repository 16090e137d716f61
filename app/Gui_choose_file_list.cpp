/*
 * Collects the vehicle data files of a folder as rows of name, time and date text, and orders such
 * rows by name or by time. Scanning does not sort, so a caller that needs an order runs
 * sortVehicleFileRows afterwards. The date order compares the times themselves, since locale date
 * texts need not sort by time.
 */
#include "app/Gui_choose_file_list.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

const char* const vehicleFileExtension = ".pemra4";

std::vector<sVehicleFileRow> scanVehicleFiles(const QString& folder, const QLocale& locale) {
    std::vector<sVehicleFileRow> rows;
    QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    const QString extension = QString::fromLatin1(vehicleFileExtension);
    // The extension as written: a name the list shows must open the same
    // file again once the extension is put back.
    dir.setNameFilters({QStringLiteral("*") + extension});
    dir.setFilter(QDir::Files | QDir::CaseSensitive);
    dir.setSorting(QDir::Unsorted);
    for (const QFileInfo& file : dir.entryInfoList()) {
        sVehicleFileRow row;
        // "Alfa.pemra4" has 11 characters and the extension 7, so "Alfa" remains.
        row.carName = file.fileName().chopped(extension.size());
        row.written = file.lastModified();
        row.dateText = vehicleFileDateText(row.written, locale);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString vehicleFileDateText(const QDateTime& written, const QLocale& locale) {
    const QDateTime t = written.toLocalTime();
    QString text = locale.toString(t.date(), QLocale::ShortFormat);
    // The comparison goes down to the millisecond: half a second past midnight already shows a
    // time.
    if (t.time() == QTime(0, 0)) return text;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Takes out the zone letters with the blanks before them, so "HH:mm:ss t" becomes "HH:mm:ss".
    // Where a locale puts the zone first, trimmed() removes the blank left behind.
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return text + QLatin1Char(' ') + locale.toString(t.time(), timeFormat.trimmed());
}

namespace {

// Small ASCII letters count as capitals.
char16_t foldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

// Digits compare one by one and not as numbers, so "Alfa10" comes before "Alfa2". When one text
// begins with the other, the shorter comes first.
int compareListText(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = foldAscii(a[i].unicode());
        const char16_t y = foldAscii(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void sortVehicleFileRows(std::vector<sVehicleFileRow>& rows, int column) {
    auto greater = [column](const sVehicleFileRow& x, const sVehicleFileRow& y) {
        return column == 0 ? compareListText(x.carName, y.carName) > 0 : x.written > y.written;
    };
    // Passes repeat until one makes no exchange: 3, 1, 2 becomes 1, 2, 3 in the first pass and the
    // second ends the loop. The comparison must stay strict, or two equal rows would change places
    // for ever.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            if (greater(rows[i], rows[i + 1])) {
                std::swap(rows[i], rows[i + 1]);
                swapped = true;
            }
        }
    }
}
