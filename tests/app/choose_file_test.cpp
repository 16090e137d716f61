// The file manager on a temporary data folder: the list with its header row,
// selection, both orders, open and save with the overwrite question, and the
// change of folder through the folder chooser.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "choose_fixture.h"

using namespace choose_test;

namespace {

// Puts the dialog on a folder where both orders differ: by name audi, Berlingo, Skoda Fabia, by
// date Berlingo (2023), Skoda Fabia (2024), audi (2025). The hidden file and the folder with a
// vehicle file's ending must not turn up in either. A test first hands its steps to whileShown and
// then calls ExecuteOpen or ExecuteSave, which runs them and returns when the dialog is left.
class FileManager : public ChooseFixture {
protected:
    void SetUp() override {
        // Must come first: it makes the data folder and puts the test's own settings file into
        // gIniFile, and the lines below use both.
        ChooseFixture::SetUp();
        // Times whose German date texts sort the other way round.
        makeFile(data / "Skoda Fabia.pemra4", QDateTime(QDate(2024, 12, 15), QTime(10, 0)));
        makeFile(data / "audi.pemra4", QDateTime(QDate(2025, 1, 2), QTime(9, 0)));
        makeFile(data / "Berlingo.pemra4", QDateTime(QDate(2023, 6, 20), QTime(0, 0)));
        makeFile(data / ".hidden.pemra4", QDateTime(QDate(2022, 1, 1), QTime(1, 0)));
        fs::create_directories(data / "folder.pemra4");
        // Tests may write another folder later, since the dialog takes up the current entry at its
        // next ExecuteOpen or ExecuteSave.
        setDataDir(data.string());
        dialog = std::make_unique<TChooseFileForm>();
    }
    void TearDown() override {
        // The dialog goes while gIniFile and the data folder are still there, as the base TearDown
        // deletes both.
        dialog.reset();
        ChooseFixture::TearDown();
    }

    // Row 0 is included, so an expected column starts with its heading, and three files give four
    // entries.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < dialog->Grid->rowCount(); ++r) out << dialog->Grid->item(r, c)->text();
        return out;
    }

    // Rows are counted with the heading as row 0, so the first file is row 1.
    void clickRow(int row) {
        QTableWidget* g = dialog->Grid;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row, 0)).center());
    }

    // The plain click selects the row, and the second press then arrives as a double click on a
    // row already selected.
    void doubleClickRow(int row) {
        QTableWidget* g = dialog->Grid;
        const QPoint at = g->visualItemRect(g->item(row, 0)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    }

    // Runs a check inside the modal display; the display ends even when the
    // check stops early.
    void whileShown(std::function<void()> check) {
        // The check is copied into the lambda because whileShown returns before it runs. What the
        // check itself captures by reference must live until the Execute call has returned.
        whenModal([this, check] {
            // This pointer owns nothing. It holds the dialog's address only because a deleter runs
            // just for a non-null pointer, and its deleter ends the display on every way out of
            // the block, such as a failed ASSERT that returns from the check. A dialog that the
            // check has already closed keeps its result.
            const std::unique_ptr<void, std::function<void(void*)>> leave(
                dialog.get(), [this](void*) {
                    if (dialog->isVisible()) dialog->setModalResult(mrNo);
                });
            check();
        });
    }

    std::string path(const char* car) const { return data.string() + "/" + car + ".pemra4"; }

    std::unique_ptr<TChooseFileForm> dialog;
    // Made together with the test object, so the German locale is in place before SetUp builds the
    // dialog, and the date texts can be compared literally.
    ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
};

}  // namespace

TEST_F(FileManager, OpenListsTheFilesUnderAFixedHeaderAndTakesANameOnlyFromTheList) {
    // Set inside the check, before the guard in whileShown can act, so it tells whether Enter
    // closed the dialog.
    bool accepted = false;
    whileShown([&] {
        EXPECT_EQ(dialog->TitleLL->text(), QStringLiteral("OPEN FILE"));
        EXPECT_EQ(dialog->ExecBtn->text(), QStringLiteral("&Open"));
        // When opening, the name field is for display only, and a name gets into it through the
        // list.
        EXPECT_FALSE(dialog->FileNameED->isEnabled());
        EXPECT_EQ(dialog->DirLL->text(), QString::fromStdString(data.string()));
        EXPECT_TRUE(dialog->headerFixed());
        EXPECT_EQ(column(0), (QStringList{"Car name", "audi", "Berlingo", "Skoda Fabia"}));
        EXPECT_EQ(column(1), (QStringList{"Date of save", "02.01.25 09:00:00", "20.06.23", "15.12.24 10:00:00"}));
        // The heading is an ordinary grid row whose cells lack the selectable flag, so the
        // highlight starts at row 1.
        EXPECT_FALSE(dialog->Grid->item(0, 0)->flags() & Qt::ItemIsSelectable);
        EXPECT_EQ(dialog->Grid->currentRow(), 1);
        EXPECT_EQ(dialog->ActiveControl(), dialog->Grid);
        // The first column gets 77 percent of the width, rounded down, and the second gets the
        // rest less 5. A grid 501 wide gives 385 and 111.
        EXPECT_EQ(dialog->Grid->columnWidth(0), static_cast<int>(dialog->Grid->width() * 0.77));
        EXPECT_EQ(dialog->Grid->columnWidth(1), dialog->Grid->width() - dialog->Grid->columnWidth(0) - 5);

        // Nothing chosen yet: the name shows once a row is selected.
        EXPECT_TRUE(dialog->FileNameED->text().isEmpty());

        // The highlighted row clicked again, another row, the cursor keys.
        clickRow(1);
        // Row 1 was highlighted from the start, so this click moves nothing in the grid and must
        // still fill in the name.
        EXPECT_EQ(dialog->FileNameED->text(), QStringLiteral("audi"));
        clickRow(3);
        EXPECT_EQ(dialog->FileNameED->text(), QStringLiteral("Skoda Fabia"));
        QTest::keyClick(dialog->Grid, Qt::Key_Up);
        EXPECT_EQ(dialog->FileNameED->text(), QStringLiteral("Berlingo"));
        // The header row cannot be reached.
        QTest::keyClick(dialog->Grid, Qt::Key_Up);
        // The key before this one reached row 1, so this press tries to enter the heading and must
        // leave row and name as they are.
        QTest::keyClick(dialog->Grid, Qt::Key_Up);
        EXPECT_EQ(dialog->Grid->currentRow(), 1);
        EXPECT_EQ(dialog->FileNameED->text(), QStringLiteral("audi"));
        QTest::keyClick(dialog->Grid, Qt::Key_Return);
        accepted = !dialog->isVisible();
    });
    EXPECT_TRUE(dialog->ExecuteOpen());
    EXPECT_TRUE(accepted);
    // The result is the full path with folder and ending, although the name field shows only
    // "audi".
    EXPECT_EQ(dialog->fileName, path("audi"));
}

// The name field stays empty while a row is merely highlighted, so accepting has to fall back on
// that row. Row 1 is audi by name and Berlingo by date, which shows that the row is looked up in
// the order on display.
TEST_F(FileManager, OpenAndEnterTakeTheHighlightedRowBeforeAnyIsSelected) {
    struct Case {
        const char* name;
        bool byDate;     // the list sorted by date first
        bool withEnter;  // Enter on the grid, else the Open button
        const char* car;
    } cases[] = {
        {"the button on the first list", false, false, "audi"},
        {"Enter on the first list", false, true, "audi"},
        {"the button after sorting by date", true, false, "Berlingo"},
        {"Enter after sorting by date", true, true, "Berlingo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rounds share one dialog, so a path left from the round before could otherwise pass
        // as this round's result.
        dialog->fileName.clear();
        // The chosen order outlives a round, so each case sets its own and does not rely on the
        // one before.
        if (c.byDate) {
            dialog->ByDateRB->setChecked(true);
        } else {
            dialog->ByNameRB->setChecked(true);
        }
        bool closedByIt = false;
        whileShown([&] {
            EXPECT_TRUE(dialog->FileNameED->text().isEmpty());
            EXPECT_EQ(dialog->Grid->currentRow(), 1);
            if (c.withEnter) {
                QTest::keyClick(dialog->Grid, Qt::Key_Return);
            } else {
                QTest::mouseClick(dialog->ExecBtn, Qt::LeftButton);
            }
            // Read while the check still runs, since afterwards the guard would have hidden the
            // dialog in any case.
            closedByIt = !dialog->isVisible();
        });
        EXPECT_TRUE(dialog->ExecuteOpen());
        EXPECT_TRUE(closedByIt);
        EXPECT_EQ(dialog->fileName, path(c.car));
    }
}

// Saving never falls back on the highlighted row, as that would offer to overwrite a file nobody
// picked. Opening does so, but only while the row is really highlighted.
TEST_F(FileManager, SavingStillNeedsANameAndARowThatIsNoLongerHighlightedGivesNone) {
    // Save: the highlighted row is no name to write over.
    whileShown([&] {
        QTest::mouseClick(dialog->ExecBtn, Qt::LeftButton);
        // The button and Enter in the name field are both tried without a name, and neither may
        // close the dialog.
        QTest::keyClick(dialog->FileNameED, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->FileNameED->text().isEmpty());
        QTest::keyClick(dialog->FileNameED, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteSave());
    // Without a name the overwrite question is not reached either.
    EXPECT_TRUE(boxes.empty());

    // Open with the highlight taken off the current row: nothing to open.
    whileShown([&] {
        // clearSelection removes the highlight but leaves the current row where it was, so looking
        // at the current row alone would still find a file to open.
        dialog->Grid->clearSelection();
        QTest::mouseClick(dialog->ExecBtn, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
}

TEST_F(FileManager, ADoubleClickSelectsAndAcceptsAtOnce) {
    // Row 2 is Berlingo in the order by name, with the heading as row 0.
    whileShown([&] { doubleClickRow(2); });
    EXPECT_TRUE(dialog->ExecuteOpen());
    EXPECT_EQ(dialog->fileName, path("Berlingo"));
}

// Both orders are clicked while the dialog is shown, and it is left in the order by date, which
// the second call must find again.
TEST_F(FileManager, SortingByDateFollowsTheTimesAndTheChoiceIsKept) {
    whileShown([&] {
        QTest::mouseClick(dialog->ByDateRB, Qt::LeftButton);
        EXPECT_EQ(column(0), (QStringList{"Car name", "Berlingo", "Skoda Fabia", "audi"}));
        // The click on the radio button does not keep the focus. It returns to the grid, so the
        // cursor keys work on the list at once.
        EXPECT_EQ(dialog->ActiveControl(), dialog->Grid);
        QTest::mouseClick(dialog->ByNameRB, Qt::LeftButton);
        EXPECT_EQ(column(0), (QStringList{"Car name", "audi", "Berlingo", "Skoda Fabia"}));
        QTest::mouseClick(dialog->ByDateRB, Qt::LeftButton);
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
    EXPECT_EQ(dialog->ModalResult(), mrNo);

    // The window is reused: the next call lists by date again, and a file
    // that turned up meanwhile is in the list.
    makeFile(data / "Clio.pemra4", QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    whileShown([&] {
        EXPECT_TRUE(dialog->ByDateRB->isChecked());
        // Clio, from January 2024, belongs between Berlingo and Skoda Fabia. Sorted by name audi
        // would lead, so this order proves both the kept choice and the new scan.
        EXPECT_EQ(column(0), (QStringList{"Car name", "Berlingo", "Clio", "Skoda Fabia", "audi"}));
        // The exit button counts as cancelling, just as Escape does in the first call.
        QTest::mouseClick(dialog->ExitBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
}

// The first call saves under a new name without a question. The second picks an existing file, is
// answered No and then Yes, and closes only after the Yes.
TEST_F(FileManager, SaveAcceptsANewNameAndAsksBeforeOverwriting) {
    whileShown([&] {
        EXPECT_EQ(dialog->TitleLL->text(), QStringLiteral("SAVE FILE"));
        EXPECT_EQ(dialog->ExecBtn->text(), QStringLiteral("&Save"));
        EXPECT_EQ(dialog->ActiveControl(), dialog->FileNameED);
        // The blanks around the name are deliberate: they are kept and become part of the file
        // name.
        QTest::keyClicks(dialog->FileNameED, " VW Golf ");
        QTest::keyClick(dialog->FileNameED, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog->ExecuteSave());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dialog->fileName, path(" VW Golf "));

    // An existing file: No keeps the dialog open with the name selected.
    answers = {mrNo, mrYes};
    whileShown([&] {
        // The name typed in the call before is not carried over into this one.
        EXPECT_TRUE(dialog->FileNameED->text().isEmpty());
        clickRow(1);
        EXPECT_EQ(dialog->FileNameED->text(), QStringLiteral("audi"));
        // This attempt takes the first prepared answer, mrNo, so the dialog must stay open for
        // another name.
        QTest::mouseClick(dialog->ExecBtn, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->ActiveControl(), dialog->FileNameED);
        EXPECT_EQ(dialog->FileNameED->selectedText(), QStringLiteral("audi"));
        // Trying again with the same name asks a second time, and the answer mrYes then closes the
        // dialog.
        QTest::keyClick(dialog->FileNameED, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog->ExecuteSave());
    // One box for each attempt: a No is not remembered, and neither is the name it was given for.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, QStringLiteral("The file: 'audi.pemra4'\nalready exists.\nDo you want to overwrite?"));
        EXPECT_EQ(box.icon, TMsgIcon::Warning);
        EXPECT_EQ(box.buttons, TMsgButtons::YesNo);
        EXPECT_EQ(box.owner, dialog.get());
    }
    EXPECT_EQ(dialog->fileName, path("audi"));
}

// Without files the grid has only the heading row, which is then not fixed and can be selected.
// Clicking, double clicking, Enter and the button must all fail to make a name of it.
TEST_F(FileManager, AFolderWithoutFilesShowsAnOrdinaryRowThatGivesNoName) {
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    setDataDir(empty.string() + "/");
    // A marker that shows a cancelled open leaves fileName untouched and does not clear it.
    dialog->fileName = "earlier";
    whileShown([&] {
        EXPECT_FALSE(dialog->headerFixed());
        EXPECT_EQ(column(0), QStringList{"Car name"});
        EXPECT_EQ(column(1), QStringList{"Date of save"});
        EXPECT_TRUE(dialog->Grid->item(0, 0)->flags() & Qt::ItemIsSelectable);
        clickRow(0);
        doubleClickRow(0);
        QTest::keyClick(dialog->Grid, Qt::Key_Return);
        QTest::mouseClick(dialog->ExecBtn, Qt::LeftButton);
        EXPECT_TRUE(dialog->FileNameED->text().isEmpty());
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
    EXPECT_EQ(dialog->fileName, "earlier");

    // A folder written with its separator: the separator is doubled.
    whileShown([&] {
        QTest::keyClicks(dialog->FileNameED, "new");
        // Key_Enter is the key on the number pad. The other tests send Key_Return, so this covers
        // the second way to accept.
        QTest::keyClick(dialog->FileNameED, Qt::Key_Enter);
    });
    EXPECT_TRUE(dialog->ExecuteSave());
    // The folder is stored as ".../empty/" and another "/" goes before the name, which gives
    // ".../empty//new.pemra4". POSIX paths treat the double separator as a single one.
    EXPECT_EQ(dialog->fileName, empty.string() + "//new.pemra4");
}

TEST_F(FileManager, AnEmptyDataFolderListsAndSavesInTheWorkingFolder) {
    setDataDir("");
    const fs::path old = fs::current_path();
    // The dialog has to list and save relative to this folder, so the change comes before
    // ExecuteSave and lasts until it has returned.
    fs::current_path(data);
    whileShown([&] {
        EXPECT_EQ(column(0), (QStringList{"Car name", "audi", "Berlingo", "Skoda Fabia"}));
        QTest::keyClicks(dialog->FileNameED, "here");
        QTest::keyClick(dialog->FileNameED, Qt::Key_Return);
    });
    // The result is kept in a variable so that the working folder is put back before anything is
    // checked.
    const bool saved = dialog->ExecuteSave();
    fs::current_path(old);
    EXPECT_TRUE(saved);
    // An empty folder adds no separator. With one, the name would be "/here.pemra4" and point to
    // the root folder.
    EXPECT_EQ(dialog->fileName, "here.pemra4");
}

// Two modal displays are nested here: the file manager's check opens the chooser, whose own steps
// run and close it before the key press or click that opened it returns.
TEST_F(FileManager, ChangingTheFolderListsTheNewOneAndStoresItAtOnce) {
    const fs::path other = data / "other";
    fs::create_directories(other);
    makeFile(other / "Trabant.pemra4", QDateTime(QDate(1990, 10, 3), QTime(12, 0)));
    TChooseDirForm chooser;
    // The file manager reaches the chooser through this global pointer. It points to a local
    // object, so it is cleared again before the test ends.
    ChooseDirForm = &chooser;

    // Cancelled: nothing changes.
    whileShown([&] {
        // The chooser's steps are set up before F7, because the key press does not return until
        // the chooser has been left.
        whenShown(&chooser, [&] { QTest::keyClick(chooser.DirLB, Qt::Key_Escape); });
        QTest::keyClick(dialog->Grid, Qt::Key_F7);
        EXPECT_EQ(chooser.ModalResult(), mrNo);
        EXPECT_EQ(dialog->folder, data.string());
        // Four entries are the heading and the three files, so the list is unchanged.
        EXPECT_EQ(column(0).size(), 4);
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
    // The fixture set the folder only in gIniFile and did not flush it to disk, so the fallback
    // here shows that cancelling wrote nothing.
    EXPECT_EQ(storedDataDir(), "<none>");

    // Accepted: the list, the folder and the settings file follow, even if
    // the file manager is then left.
    whileShown([&] {
        whenShown(&chooser, [&] {
            EXPECT_EQ(chooser.DirLB->directory(), QString::fromStdString(data.string()));
            const auto found = chooser.DirLB->findItems(QStringLiteral("other"), Qt::MatchEndsWith);
            // Exactly one match is required before front() is used to find the place to click.
            ASSERT_EQ(found.size(), 1);
            const QPoint at = chooser.DirLB->visualItemRect(found.front()).center();
            QTest::mouseClick(chooser.DirLB->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(chooser.DirLB->viewport(), Qt::LeftButton, {}, at);
            EXPECT_EQ(chooser.DirLB->directory(), QString::fromStdString(other.string()));
            QTest::mouseClick(chooser.OkBtn, Qt::LeftButton);
        });
        QTest::mouseClick(dialog->ChangeDirBtn, Qt::LeftButton);
        // Read straight after the click, while the file manager is still open, so the change does
        // not wait for the dialog to be accepted.
        EXPECT_EQ(dialog->folder, other.string());
        EXPECT_EQ(dialog->DirLL->text(), QString::fromStdString(other.string()));
        EXPECT_EQ(column(0), (QStringList{"Car name", "Trabant"}));
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
    // Leaving the file manager with Escape does not take back the folder that the chooser has
    // stored.
    EXPECT_EQ(storedDataDir(), other.string());
    ChooseDirForm = nullptr;
}

TEST_F(FileManager, AMissingDataFolderGivesAnEmptyListAndTheChooserRefusesIt) {
    TChooseDirForm chooser;
    ChooseDirForm = &chooser;
    const std::string missing = (root / "gone").string();
    setDataDir(missing);
    whileShown([&] {
        EXPECT_EQ(column(0), QStringList{"Car name"});
        // No steps are set up for the chooser, because it is expected not to appear: the click
        // returns after the error box.
        QTest::mouseClick(dialog->ChangeDirBtn, Qt::LeftButton);
        EXPECT_FALSE(chooser.isVisible());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(missing)));
        // The refusal leaves the missing folder in place and does not switch to another one.
        EXPECT_EQ(dialog->folder, missing);
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->ExecuteOpen());
    ChooseDirForm = nullptr;
}

TEST_F(FileManager, ItOpensOverTheMainWindowAndTakesTheFocus) {
    // The window exists from start-up, before the main window is shown and
    // raised; no window manager puts it on top when it is shown.
    dialog->winId();
    TForm main;
    main.resize(400, 300);
    main.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    std::vector<QWidget*> raised;
    // Notes each top-level window that is raised, in order, so that the last entry is the one most
    // recently brought to the front. Child widgets get the same event and are left out.
    struct cRaised : QObject {
        std::vector<QWidget*>* seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::ZOrderChange && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
                seen->push_back(static_cast<QWidget*>(o));
            }
            // Returning false passes the event on, so watching does not change how the windows
            // behave.
            return false;
        }
    } filter;
    filter.seen = &raised;
    QApplication::instance()->installEventFilter(&filter);
    // Opening and saving are both tried on the same window, so the second round also covers
    // showing it again after it was hidden.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "save");
        raised.clear();
        bool onTop = false;
        bool active = false;
        whileShown([&] {
            // The window system reports activation some time after the window is shown, so the
            // check waits for it up to a limit.
            pumpEventsUntil([&] { return QApplication::activeWindow() == dialog.get(); }, 2000);
            onTop = !raised.empty() && raised.back() == dialog.get();
            // Both flags are taken while the dialog is up, because closing it hands the focus on.
            active = QApplication::activeWindow() == dialog.get() && !main.isActiveWindow();
            QTest::keyClick(dialog->Grid, Qt::Key_Escape);
        });
        EXPECT_FALSE(open ? dialog->ExecuteOpen() : dialog->ExecuteSave());
        EXPECT_TRUE(onTop);
        EXPECT_TRUE(active);
    }
    // The filter watches the whole application and writes into a local list, so it is removed
    // while both still exist.
    QApplication::instance()->removeEventFilter(&filter);
}
