// The framework's open and save dialogs: the filter notation and the test hook.

#include <gtest/gtest.h>

#include "platform/Msw_file_dialog.h"
#include "test_application.h"

// The input alternates description and pattern, split by bars; the result joins the pairs with two
// semicolons and puts the patterns in parentheses, with spaces for their semicolons. So
// "B|*.b;*.c" becomes "B (*.b *.c)". Empty input stays empty, and an empty pattern still gets its
// parentheses.
TEST(FileDialog, FiltersInQtNotation) {
    struct Case {
        const char* framework;
        const char* qt;
    } cases[] = {
        {"Data files *.dat|*.dat", "Data files *.dat (*.dat)"},
        // A description that shows its pattern keeps it once.
        {"Text file (*.txt)|*.txt", "Text file (*.txt)"},
        {"Velmora ECU File (*.ep4)|*.ep4|Zentrix ECU File (*.enc)|*.enc",
         "Velmora ECU File (*.ep4);;Zentrix ECU File (*.enc)"},
        // Other patterns than those shown: Qt takes the last parentheses.
        {"Pictures (*.jpg)|*.jpg;*.png", "Pictures (*.jpg) (*.jpg *.png)"},
        {"A|*.a|B|*.b;*.c", "A (*.a);;B (*.b *.c)"},
        {"", ""},
        {"Odd|", "Odd ()"},
    };
    for (const Case& c : cases) EXPECT_EQ(qtNameFilters(QString::fromUtf8(c.framework)), QString::fromUtf8(c.qt)) << c.framework;
}

TEST(FileDialog, TheHookAnswersAndACancelKeepsTheLastName) {
    testApplication();
    std::vector<sFileDialogRequest> asked;
    std::optional<QString> answer = QStringLiteral("/tmp/a.dat");
    // The hook reads answer by reference, so changing that variable between runs changes the next
    // reply. An empty optional stands for a cancelled dialog.
    const FileDialogHook previous = setFileDialogHook([&](const sFileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    TOpenDialog dialog;
    dialog.Filter = QStringLiteral("Data files *.dat|*.dat");
    dialog.DefaultExt = QStringLiteral("*.dat");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.dat"));
    answer.reset();
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.dat"));
    // This check is fatal because the lines below index both requests.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].fileName, QStringLiteral("/tmp/a.dat"));   // offered again
    EXPECT_EQ(asked[0].filter, dialog.Filter);
    EXPECT_EQ(asked[0].defaultExt, dialog.DefaultExt);
    EXPECT_FALSE(asked[0].save);
    // The hook refers to locals of this test, so it must not stay installed after they are gone.
    setFileDialogHook(previous);
}

TEST(FileDialog, TheSaveDialogTellsTheHookItSavesAndWhetherItAsksBeforeOverwriting) {
    testApplication();
    std::vector<sFileDialogRequest> asked;
    std::optional<QString> answer = QStringLiteral("/tmp/Errors.txt");
    const FileDialogHook previous = setFileDialogHook([&](const sFileDialogRequest& r) {
        // Each request is stored as a copy, so asked[0] keeps the name and flags of the first run
        // although the dialog changes afterwards.
        asked.push_back(r);
        return answer;
    });
    TSaveDialog dialog;
    dialog.Filter = QStringLiteral("Text file (*.txt)|*.txt");
    dialog.FileName = QStringLiteral("Errors.txt");
    dialog.OverwritePrompt = true;
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/Errors.txt"));
    answer.reset();
    // Changed between the runs to show that the request carries the value held when Execute is
    // called, not the one from the first run.
    dialog.OverwritePrompt = false;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/Errors.txt"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_TRUE(asked[0].overwritePrompt);
    // The first request has the bare name set above; the second has the full path that the first
    // answer left in FileName.
    EXPECT_EQ(asked[0].fileName, QStringLiteral("Errors.txt"));
    EXPECT_EQ(asked[0].filter, dialog.Filter);
    EXPECT_TRUE(asked[0].defaultExt.isEmpty());
    EXPECT_FALSE(asked[1].overwritePrompt);
    EXPECT_EQ(asked[1].fileName, QStringLiteral("/tmp/Errors.txt"));
    setFileDialogHook(previous);
}
