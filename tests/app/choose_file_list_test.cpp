// The file manager's list: what a folder scan finds, the date texts and the
// two orders.

#include <QLocale>

#include <algorithm>

#include "app/Gui_choose_file_list.h"
#include "choose_fixture.h"

using namespace choose_test;

namespace {

// Takes the names in row order, so the sorting tests can compare the whole order at once.
QStringList names(const std::vector<sVehicleFileRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.carName;
    return out;
}

}  // namespace

// Of the entries made here only two are listed. The others drop out for a leading dot, another
// ending, an ending in capitals, being a folder, or lying one level deeper.
TEST_F(ChooseFixture, AScanListsTheVisibleVehicleFilesOfTheFolderOnly) {
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9));
    makeFile(data / "Skoda Fabia.pemra4", t);
    makeFile(data / ".hidden.pemra4", t);
    makeFile(data / "notes.txt", t);
    makeFile(data / "shouting.PEMRA4", t);
    // Only the last ending is cut off, so this file is listed as "twice.pemra4".
    makeFile(data / "twice.pemra4.pemra4", t);
    fs::create_directories(data / "folder.pemra4");
    fs::create_directories(data / "sub");
    makeFile(data / "sub" / "deeper.pemra4", t);

    auto rows = scanVehicleFiles(QString::fromStdString(data.string()), QLocale::c());
    QStringList found = names(rows);
    // The test sorts the names itself and so expects no particular order from the scan.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Skoda Fabia"), QStringLiteral("twice.pemra4")}));
    const auto skoda = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.carName == "Skoda Fabia"; });
    ASSERT_NE(skoda, rows.end());
    // The row carries the modification time that makeFile set, not the time at which the test
    // created the file.
    EXPECT_EQ(skoda->written, t);

    // A folder that does not exist gives an empty list, the same as a folder without files.
    EXPECT_TRUE(scanVehicleFiles(QString::fromStdString((root / "missing").string())).empty());
}

TEST_F(ChooseFixture, AnEmptyFolderTextScansTheWorkingFolder) {
    makeFile(data / "here.pemra4", QDateTime::currentDateTime());
    const fs::path old = fs::current_path();
    fs::current_path(data);
    const auto rows = scanVehicleFiles(QString());
    // The working folder belongs to the whole process, so it is put back before the check and
    // before TearDown removes the folder.
    fs::current_path(old);
    EXPECT_EQ(names(rows), QStringList{QStringLiteral("here")});
}

// Only exact midnight drops the time: 00:00:00 gives "02.01.25", while one second later gives
// "02.01.25 00:00:01".
TEST(ChooseFileList, TheDateTextIsTheShortDateAndTheLongTimeOrTheDateAloneAtMidnight) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(vehicleFileDateText(QDateTime(QDate(2025, 1, 2), QTime(9, 5, 7)), german), QStringLiteral("02.01.25 09:05:07"));
    EXPECT_EQ(vehicleFileDateText(QDateTime(QDate(2025, 1, 2), QTime(0, 0)), german), QStringLiteral("02.01.25"));
    EXPECT_EQ(vehicleFileDateText(QDateTime(QDate(2025, 1, 2), QTime(0, 0, 1)), german),
              QStringLiteral("02.01.25 00:00:01"));
}

TEST(ChooseFileList, TextsCompareWithoutRegardToTheCaseOfAsciiLettersOnly) {
    // sign is the expected direction only. In the "[x" case 'a' (97) counts as 'A' (65), which is
    // below '[' (91), so the first text is greater.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"audi", u"Audi", 0},    {u"audi", u"BMW", -1},   {u"Zeta", u"alpha", 1},
        {u"a", u"ab", -1},        {u"[x", u"Ax", 1},       // small letters count as capitals, which lie below '['
        {u"\u00e9", u"\u00c9", 1},  // é and É are not folded
        {u"", u"", 0},
    };
    for (const Case& c : cases) {
        // The size of the result is left open: a difference of 32 becomes 1 and one of -7 becomes
        // -1 before the comparison.
        const int r = compareListText(QString::fromUtf16(c.a), QString::fromUtf16(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << QString::fromUtf16(c.a).toStdString() << " / "
                                             << QString::fromUtf16(c.b).toStdString();
    }
}

TEST(ChooseFileList, SortingByDateFollowsTheFilesTimesNotTheirDateTexts) {
    const QLocale german(QLocale::German, QLocale::Germany);
    // Text and time come from the same moment, so the two can differ only in how they sort.
    auto row = [&](const char* name, QDate d, QTime t) {
        const QDateTime when(d, t);
        return sVehicleFileRow{QString::fromLatin1(name), vehicleFileDateText(when, german), when};
    };
    std::vector<sVehicleFileRow> rows = {
        row("newest", QDate(2025, 1, 2), QTime(9, 0)),
        row("oldest", QDate(2023, 6, 20), QTime(0, 0)),
        row("middle", QDate(2024, 12, 15), QTime(10, 0)),
        row("same time, first", QDate(2024, 12, 15), QTime(10, 0)),
    };
    // As texts, "02.01.25 ..." would come first.
    sortVehicleFileRows(rows, 1);
    // The two rows with equal times keep the order in which they stood before sorting.
    EXPECT_EQ(names(rows), (QStringList{"oldest", "middle", "same time, first", "newest"}));
    sortVehicleFileRows(rows, 0);
    // Column 0 sorts by name. It starts from the order by date, but as all four names differ,
    // nothing of that order remains.
    EXPECT_EQ(names(rows), (QStringList{"middle", "newest", "oldest", "same time, first"}));
}

// The date texts serve as tags for the starting order. The a rows come first as 2, 3 and the b
// rows follow as 1, 4, so names that differ only in case count as equal and are not swapped.
TEST(ChooseFileList, EqualNamesKeepTheirOrder) {
    std::vector<sVehicleFileRow> rows = {{"b", "1", {}}, {"A", "2", {}}, {"a", "3", {}}, {"B", "4", {}}};
    sortVehicleFileRows(rows, 0);
    QStringList order;
    for (const auto& r : rows) order << r.dateText;
    EXPECT_EQ(order, (QStringList{"2", "3", "1", "4"}));
}
