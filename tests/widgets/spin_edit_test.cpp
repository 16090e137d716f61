/*
 * Drives cSpinEdit with events sent straight to it and checks its text, its value and how often it
 * reports a change. The fixture collects the text at each report in seen; tests that first bring
 * the edit to another text clear seen before they count. The last test makes its own widget and
 * judges the drawing by pixels, taking positions from the button rectangles and colours from the
 * palette.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QKeyEvent>

#include "widget_test_app.h"
#include "widgets/Wg_spin_edit.h"

namespace {

// Sends the press alone, without a release. The text matters for characters, because a line edit
// inserts the event's text and not its key code; Backspace and the arrows need none. sendEvent
// returns after the event is handled, so the caller can check at once.
void type(cSpinEdit& edit, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&edit, &press);
}

void leave(cSpinEdit& edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
}

// A threshold edit as the configuration window has them: 0 to 255, 255 at first.
class SpinEditTest : public ::testing::Test {
protected:
    // First, so that the widgets below find the application.
    QApplication& app_ = widgetTestApp();
    void SetUp() override {
        widgetTestApp();
        edit.resize(60, 24);
        edit.setMinValue(0);
        edit.setMaxValue(255);
        edit.setValue(255);
        // Connected last, so that the changes made by the setup above do not land in seen.
        QObject::connect(&edit, &cSpinEdit::changed, [this] { seen.push_back(edit.text()); });
    }
    cSpinEdit edit;
    std::vector<QString> seen;  // the text at each reported change
};

TEST_F(SpinEditTest, SettingTheTextReportsLikeTyping) {
    edit.setText(QStringLiteral("117"));
    edit.setText(QStringLiteral("117"));  // already shown: no report
    edit.setText(QStringLiteral("88"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QStringLiteral("117"));
    EXPECT_EQ(seen[1], QStringLiteral("88"));
}

TEST_F(SpinEditTest, EveryKeystrokeIsAChange) {
    // With everything selected, one Backspace empties the field in a single change. The reports
    // are then the empty text, 3, 30 and 300, which makes four; the letter adds none.
    edit.selectAll();
    type(edit, Qt::Key_Backspace);
    type(edit, Qt::Key_3, QStringLiteral("3"));
    type(edit, Qt::Key_0, QStringLiteral("0"));
    type(edit, Qt::Key_0, QStringLiteral("0"));
    type(edit, Qt::Key_A, QStringLiteral("a"));  // no letters
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], QString());
    EXPECT_EQ(seen[3], QStringLiteral("300"));
    // While it is typed the number may lie outside the range.
    EXPECT_EQ(edit.value(), std::optional<int>(300));
}

// Setting the text gives one report and a correction on leaving gives a second, so 300 counts two
// and 42 counts one. The twenty-digit number does not fit an int but still has to end at 255, so
// the correction cannot rest on value() alone.
TEST_F(SpinEditTest, LeavingCorrectsANumberOutsideTheRange) {
    struct {
        QString typed;
        QString after;
        size_t reports;
    } cases[] = {
        {QStringLiteral("300"), QStringLiteral("255"), 2},
        {QStringLiteral("-5"), QStringLiteral("0"), 2},
        {QStringLiteral("99999999999999999999"), QStringLiteral("255"), 2},
        {QStringLiteral("42"), QStringLiteral("42"), 1},
        {QString(), QString(), 1},  // no number: left as it is
        {QStringLiteral("-"), QStringLiteral("-"), 1},
    };
    for (const auto& c : cases) {
        // A start that differs from every case, because setting the text already shown reports
        // nothing and would spoil the count.
        edit.setText(QStringLiteral("7"));
        seen.clear();
        edit.setText(c.typed);
        leave(edit);
        EXPECT_EQ(edit.text(), c.after) << c.typed.toStdString();
        EXPECT_EQ(seen.size(), c.reports) << c.typed.toStdString();
    }
}

TEST_F(SpinEditTest, ValueIsNothingForTextThatIsNoNumber) {
    struct {
        QString text;
        // The limits are those of int, not of the edit's range: -1 is returned although the
        // minimum is 0. The lowest int is written as a subtraction because 2147483648 by itself
        // does not fit an int.
        std::optional<int> value;
    } cases[] = {{QStringLiteral("0"), 0},     {QStringLiteral("+12"), 12}, {QStringLiteral("-1"), -1},
                 {QString(), std::nullopt},    {QStringLiteral("-"), std::nullopt},
                 {QStringLiteral("+"), std::nullopt}, {QStringLiteral("2147483648"), std::nullopt},
                 {QStringLiteral("-2147483648"), -2147483647 - 1}};
    for (const auto& c : cases) {
        edit.setText(c.text);
        EXPECT_EQ(edit.value(), c.value) << c.text.toStdString();
    }
}

TEST_F(SpinEditTest, SpinButtonsAndArrowKeysStepWithinTheRange) {
    edit.setValue(254);
    seen.clear();
    clickAt(edit, edit.upButtonRect().center());
    EXPECT_EQ(edit.text(), QStringLiteral("255"));
    clickAt(edit, edit.upButtonRect().center());  // at the limit: no change
    type(edit, Qt::Key_Down);
    EXPECT_EQ(edit.text(), QStringLiteral("254"));
    // One report for 254 to 255 and one for the step back down; the click at the limit adds none.
    ASSERT_EQ(seen.size(), 2u);

    edit.setText(QString());
    clickAt(edit, edit.downButtonRect().center());  // from the minimum when no number shows
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
    edit.setText(QStringLiteral("400"));
    type(edit, Qt::Key_Up);
    // A step from 400 lands on the maximum, not on 401.
    EXPECT_EQ(edit.text(), QStringLiteral("255"));
}

TEST(SpinEdit, DrawsTheNumberBesideAnUpAndADownButton) {
    widgetTestApp();
    cSpinEdit edit;
    edit.resize(80, 40);
    edit.setMaxValue(255);
    edit.setValue(188);
    const QImage image = renderWidget(edit);
    const QColor face = edit.palette().color(QPalette::Button);
    const QColor glyph = edit.palette().color(QPalette::ButtonText);
    // If the palette gave both the same colour, the checks below could not tell an arrow from its
    // button.
    ASSERT_NE(face.rgb(), glyph.rgb());

    const QRect up = edit.upButtonRect();
    const QRect down = edit.downButtonRect();
    EXPECT_EQ(up.right(), edit.width() - 1);
    // QRect's bottom is its last row, so the buttons meet without a gap or an overlap.
    EXPECT_EQ(up.bottom() + 1, down.top());
    EXPECT_EQ(down.bottom(), edit.height() - 1);
    // Each button's arrow sits in its middle; the up arrow is wide at its
    // foot, the down arrow at its head.
    for (const QRect& r : {up, down}) {
        // QRect::center() rounds down for even sizes: 20 rows from 0 give row 9, where QRectF
        // gives 10.
        const QPoint c = QRectF(r).center().toPoint();
        EXPECT_EQ(pixelAt(image, c).rgb(), glyph.rgb());
        EXPECT_EQ(pixelAt(image, r.topLeft() + QPoint(3, 3)).rgb(), face.rgb());
    }
    const QPoint upMiddle = QRectF(up).center().toPoint();
    const QPoint downMiddle = QRectF(down).center().toPoint();
    // Three columns left of the middle, the up arrow covers the lower row only and the down arrow
    // the upper row only, so swapped arrows fail.
    EXPECT_EQ(pixelAt(image, upMiddle + QPoint(-3, 1)).rgb(), glyph.rgb());
    EXPECT_EQ(pixelAt(image, upMiddle + QPoint(-3, -2)).rgb(), face.rgb());
    EXPECT_EQ(pixelAt(image, downMiddle + QPoint(-3, -2)).rgb(), glyph.rgb());
    EXPECT_EQ(pixelAt(image, downMiddle + QPoint(-3, 1)).rgb(), face.rgb());

    // The number is written in the field left of the buttons.
    int written = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Each comparison adds 1 for a pixel darker than mid-grey, which counts the dark pixels of
        // the field.
        for (int x = 0; x < up.left(); ++x) written += qGray(pixelAt(image, QPoint(x, y)).rgb()) < 128;
    }
    EXPECT_GT(written, 20);
    edit.clear();
    const QImage empty = renderWidget(edit);
    int left = 0;
    // Stays 4 pixels inside the field, so that a border drawn around it is not counted as writing.
    for (int y = 4; y < empty.height() - 4; ++y) {
        for (int x = 4; x < up.left() - 4; ++x) left += qGray(pixelAt(empty, QPoint(x, y)).rgb()) < 128;
    }
    EXPECT_EQ(left, 0);
}

}  // namespace
