/*
 * Drives the map editor dialog with simulated key presses and mouse clicks, and checks the
 * functions that filter its keys and turn its text into a new cell value. ShowModal blocks until
 * the dialog closes, so the input for an open dialog is handed to whenModal beforehand and has to
 * end by closing it. The result code then tells acceptance from cancelling.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "app/common/Gui_map_editor.h"
#include "test_application.h"

namespace {

class MapEditor : public ::testing::Test {
protected:
    // Qt widgets can only be built once an application object exists, so this comes before a test
    // creates its form.
    void SetUp() override { testApplication(); }
};

}  // namespace

TEST_F(MapEditor, TheKeyFilter) {
    for (int key = Qt::Key_0; key <= Qt::Key_9; ++key) EXPECT_TRUE(mapEditorKeyPasses(key)) << key;
    for (int key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End}) {
        EXPECT_TRUE(mapEditorKeyPasses(key)) << key;
    }
    // Refusing the minus key means a negative number cannot be typed.
    for (int key : {Qt::Key_A, Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Period, Qt::Key_Comma, Qt::Key_Space,
                    Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Exclam}) {
        EXPECT_FALSE(mapEditorKeyPasses(key)) << key;
    }
}

TEST_F(MapEditor, TheFieldTakesDigitsOnlyAndAtMostFour) {
    TFormMapEditor form;
    EXPECT_EQ(form.ValED->text(), QStringLiteral("0"));
    EXPECT_TRUE(form.AbsRB->isChecked());
    // The field starts with 0, which would otherwise use up one of the four places.
    form.ValED->clear();
    QTest::keyClicks(form.ValED, QStringLiteral("1a-2.3 4"));
    EXPECT_EQ(form.ValED->text(), QStringLiteral("1234"));
    QTest::keyClick(form.ValED, Qt::Key_5);   // a fifth digit
    EXPECT_EQ(form.ValED->text(), QStringLiteral("1234"));
    QTest::keyClick(form.ValED, Qt::Key_Backspace);
    QTest::keyClick(form.ValED, Qt::Key_Home);
    // Backspace turns 1234 into 123, then Delete at the start removes the 1, leaving 23.
    QTest::keyClick(form.ValED, Qt::Key_Delete);
    EXPECT_EQ(form.ValED->text(), QStringLiteral("23"));
}

TEST_F(MapEditor, EnterAndEscapeCloseTheDialogWhereverTheFocusIs) {
    TFormMapEditor form;
    whenModal([&] {
        // Focus is moved off the number field to show that Return accepts from a radio button too.
        form.PercentRB->setFocus();
        QTest::keyClick(form.PercentRB, Qt::Key_Return);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    whenModal([&] { QTest::keyClick(form.ValED, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    whenModal([&] { QTest::mouseClick(form.OkBtn, Qt::LeftButton); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    whenModal([&] { QTest::mouseClick(form.CancelBtn, Qt::LeftButton); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST_F(MapEditor, ReopeningShowsTheLastNumberAndModeSelected) {
    TFormMapEditor form;
    whenModal([&] {
        EXPECT_EQ(form.ActiveControl(), form.ValED);
        EXPECT_EQ(form.ValED->selectedText(), QStringLiteral("0"));
        QTest::keyClicks(form.ValED, QStringLiteral("25"));   // typing replaces the selection
        form.PercentRB->setChecked(true);
        // Key_Enter is the keypad key, which Qt reports separately from Key_Return.
        QTest::keyClick(form.ValED, Qt::Key_Enter);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.ValED->text(), QStringLiteral("25"));
    // The same form object is shown again, so its text and mode carry over from the accepted run.
    whenModal([&] {
        EXPECT_EQ(form.ValED->selectedText(), QStringLiteral("25"));
        EXPECT_TRUE(form.PercentRB->isChecked());
        EXPECT_FALSE(form.AbsRB->isChecked());
        QTest::keyClick(form.ValED, Qt::Key_Escape);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST_F(MapEditor, TheCallersTwoModes) {
    struct Case {
        int cell, number;
        bool absolute;
        int result;
    } cases[] = {
        {40, 25, true, 25}, {40, 0, true, 0},   {40, -3, true, 0},  {40, 1, true, 1},
        {40, 25, false, 65}, {40, -50, false, 0}, {40, -40, false, 0}, {0, 0, false, 0},
    };
    // Absolute mode replaces the cell and the other mode adds to it: 40 and 25 give 25 or 65.
    // Results below zero become 0, as with 40 - 50.
    for (const Case& c : cases) {
        EXPECT_EQ(mapEditedCell(c.cell, c.number, c.absolute), c.result) << c.cell << " " << c.number;
    }
    EXPECT_EQ(mapEditorNumber(QStringLiteral("1234")), 1234);
    EXPECT_EQ(mapEditorNumber(QStringLiteral("0")), 0);
    EXPECT_FALSE(mapEditorNumber(QString()).has_value());   // empty field: the caller changes nothing
    // Trailing letters reject the whole text; it is not read as 12.
    EXPECT_FALSE(mapEditorNumber(QStringLiteral("12a")).has_value());
}
