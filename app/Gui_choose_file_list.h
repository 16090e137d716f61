#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

// One vehicle data file of the file manager's list.
struct sVehicleFileRow {
    QString carName;     // the file name less ".pemra4"
    QString dateText;    // the last-write time as the list shows it
    QDateTime written;   // the last-write time, local
};

// The extension of vehicle data files, and the list's file mask.
extern const char* const vehicleFileExtension;

// The ordinary files of a folder (not descending, no hidden files, no
// folders or special files) whose names end in ".pemra4", in the order the
// file system gives them. An empty folder text is the working folder; a
// folder that cannot be read gives none.
std::vector<sVehicleFileRow> scanVehicleFiles(const QString& folder, const QLocale& locale = QLocale());

// The list's date text: the locale's short date, a blank and its long time
// (seconds, no time zone); the date alone at exactly midnight.
QString vehicleFileDateText(const QDateTime& written, const QLocale& locale = QLocale());

// Text order of the list: ASCII letters without regard to case, every other
// character by its code; no locale rules. <0, 0 or >0.
int compareListText(const QString& a, const QString& b);

// Exchange sort of the rows by column 0 (car name, as text) or 1 (date of
// save, by the files' times); equal rows keep their order.
void sortVehicleFileRows(std::vector<sVehicleFileRow>& rows, int column);
