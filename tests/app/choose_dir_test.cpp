// The folder chooser: its folder list, the drive list, and the data folder
// it stores.

#include <QFontMetrics>
#include <QStorageInfo>
#include <QTest>

#include "app/Gui_choose_dir.h"
#include "choose_fixture.h"

using namespace choose_test;

namespace {

// Collects what folderOf gives for each row from top to bottom, so the checks below compare full
// paths and their order in one go.
QStringList folders(const cFolderListBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << cFolderListBox::folderOf(list->item(i));
    return out;
}

// A double click as the mouse makes it: a click, then the second press.
void doubleClick(QListWidget* list, QListWidgetItem* item) {
    // visualItemRect answers in viewport coordinates, so both events go to the viewport and not to
    // the list itself.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// The rows run from the root folder down to the opened folder, followed by its subfolders. A
// before b holds with or without regard to case, so this test does not settle which of the two the
// list uses.
TEST_F(ChooseFixture, TheFolderListShowsTheWayDownAndTheVisibleSubfolders) {
    fs::create_directories(data / "b");
    fs::create_directories(data / "A");
    fs::create_directories(data / ".hidden");
    makeFile(data / "file.pemra4", QDateTime::currentDateTime());
    cFolderListBox list;
    // The path goes in with a trailing slash and comes back from directory() without it.
    ASSERT_TRUE(list.setDirectory(QString::fromStdString(data.string() + "/")));
    EXPECT_EQ(list.directory(), QString::fromStdString(data.string()));
    const QStringList shown = folders(&list);
    // How many folders lie between "/" and data depends on the temporary path, so only the first
    // row and the last three are compared. The assertion also keeps front() away from an empty
    // list.
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.front(), QStringLiteral("/"));
    // A row for .hidden or file.pemra4 below data would push one of the three expected paths out
    // of this tail.
    EXPECT_EQ(shown.mid(shown.size() - 3),
              (QStringList{QString::fromStdString(data.string()), QString::fromStdString((data / "A").string()),
                           QString::fromStdString((data / "b").string())}));
    // The opened folder itself is the current row, not its first subfolder.
    EXPECT_EQ(cFolderListBox::folderOf(list.currentItem()), QString::fromStdString(data.string()));

    // Highlighting changes nothing; a double click opens.
    list.setCurrentRow(list.count() - 1);
    EXPECT_EQ(list.directory(), QString::fromStdString(data.string()));
    list.show();
    doubleClick(&list, list.item(list.count() - 1));
    EXPECT_EQ(list.directory(), QString::fromStdString((data / "b").string()));
    // b has no subfolders, so the way down ends the list and b is now its last row.
    EXPECT_EQ(folders(&list).back(), QString::fromStdString((data / "b").string()));

    // A folder that is not there leaves the list alone.
    EXPECT_FALSE(list.setDirectory(QString::fromStdString((root / "gone").string())));
    EXPECT_EQ(list.directory(), QString::fromStdString((data / "b").string()));
}

// One chooser is left in four ways in turn. The refusing ways come first, while the settings file
// still holds no folder, so a wrongly stored one would show.
TEST_F(ChooseFixture, OkStoresTheFolderAtOnceAndCancelStoresNothing) {
    TChooseDirForm chooser;
    fs::create_directories(data / "sub");
    struct Way {
        const char* name;
        std::function<void()> leave;
        bool accepted;
    } ways[] = {
        {"Escape", [&] { QTest::keyClick(chooser.DirLB, Qt::Key_Escape); }, false},
        {"Cancel", [&] { QTest::mouseClick(chooser.CancelBtn, Qt::LeftButton); }, false},
        {"Enter", [&] { QTest::keyClick(chooser.DirLB, Qt::Key_Return); }, true},
        {"OK", [&] { QTest::mouseClick(chooser.OkBtn, Qt::LeftButton); }, true},
    };
    std::string expected = "<none>";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The steps are handed over before Execute, because Execute returns only once one of them
        // has left the dialog.
        whenModal([&] {
            // The round before ended in sub, so this shows that each Execute starts again from the
            // folder it is given.
            EXPECT_EQ(chooser.DirLB->directory(), QString::fromStdString(data.string()));
            ASSERT_TRUE(chooser.DirLB->setDirectory(QString::fromStdString((data / "sub").string())));
            EXPECT_EQ(chooser.DirLL->text(), QString::fromStdString((data / "sub").string()));
            way.leave();
        });
        EXPECT_EQ(chooser.Execute(QString::fromStdString(data.string())), way.accepted);
        EXPECT_EQ(chooser.ModalResult(), way.accepted ? mrOk : mrNo);
        if (way.accepted) expected = (data / "sub").string();
        // storedDataDir opens the file afresh, so a value held only in gIniFile would not pass.
        EXPECT_EQ(storedDataDir(), expected);
    }
}

TEST_F(ChooseFixture, ADriveThatCannotBeListedIsRefusedAndTheListStays) {
    TChooseDirForm chooser;
    chooser.DriveCB->addItem(QStringLiteral("/no-such-drive"), QStringLiteral("/no-such-drive"));
    whenModal([&] {
        // A refused drive must bring the box back to this entry, the drive that holds the data
        // folder.
        const int before = chooser.DriveCB->currentIndex();
        EXPECT_EQ(chooser.DriveCB->currentData().toString(), QStorageInfo(QString::fromStdString(data.string())).rootPath());
        chooser.DriveCB->setCurrentIndex(chooser.DriveCB->findData(QStringLiteral("/no-such-drive")));
        chooser.DriveCBChange();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Drive '/no-such-drive:' is not ready to use.\nPlease select another one."));
        EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
        // This box has no owner, unlike the overwrite question of the file manager, which belongs
        // to its dialog.
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(chooser.DriveCB->currentIndex(), before);
        EXPECT_EQ(chooser.DirLB->directory(), QString::fromStdString(data.string()));

        // A drive that can be listed: its root.
        chooser.DriveCB->setCurrentIndex(chooser.DriveCB->findData(QStringLiteral("/")));
        chooser.DriveCBChange();
        EXPECT_EQ(chooser.DirLB->directory(), QStringLiteral("/"));
        QTest::keyClick(chooser.DirLB, Qt::Key_Escape);
    });
    // Moving to another drive does not count as accepting: Escape still makes Execute return
    // false.
    EXPECT_FALSE(chooser.Execute(QString::fromStdString(data.string())));
}

// Widths are measured from the texts themselves, so the test does not depend on the font. A path
// exactly as wide as the limit stays whole. At the width of the tail, the four folders from home
// to customers give way to the ellipsis. At width 1 nothing fits, yet the last folder is still
// shown in full.
TEST(ChooseDir, ALongPathLosesItsLeadingFoldersToAnEllipsis) {
    testApplication();
    const QFont font;
    const QFontMetrics m(font);
    const QString path = QStringLiteral("/home/workshop/vehicles/customers/2025/january");
    EXPECT_EQ(minimizedPath(path, m, m.horizontalAdvance(path)), path);
    const QString tail = QStringLiteral("/.../2025/january");
    EXPECT_EQ(minimizedPath(path, m, m.horizontalAdvance(tail)), tail);
    EXPECT_EQ(minimizedPath(path, m, 1), QStringLiteral("/.../january"));
}
