// The instruction label: a text keeps the size the label was laid out with
// and wraps whole words, taking the room below down to the next shown
// control; only what does not fit even there is drawn smaller, never below
// four fifths of that size.

#include <QCoreApplication>
#include <QFontMetrics>
#include <QString>

#include <memory>

#include <gtest/gtest.h>

#include "widget_test_app.h"
#include "widgets/Wg_instruction_label.h"

namespace {

const QString instructionShort = QStringLiteral("Press 'Start' to begin");
const QString instructionCutOff = QStringLiteral(
    "The calibration stopped because the connection to the controller was lost.\n"
    "The controller is connected again: the settings from before the calibration were written back.");

class InstructionLabel : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApp();
        page = std::make_unique<QWidget>();
        page->resize(400, 400);
        line = new cInstructionLabel(page.get());
        line->setGeometry(laidOut);
        QFont f = line->font();
        f.setPixelSize(16);
        f.setBold(true);
        line->setFont(f);
        below = new QWidget(page.get());
        below->setGeometry(0, 250, 400, 100);
    }

    // The text, wrapped in the label's room, fits that room at the label's font.
    bool wholeInRoom() const {
        const QRect room = line->contentsRect();
        const QRect needed = QFontMetrics(line->font())
                                 .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, line->text());
        return needed.width() <= room.width() && needed.height() <= room.height();
    }

    const QRect laidOut{10, 10, 220, 24};
    std::unique_ptr<QWidget> page;
    cInstructionLabel* line = nullptr;
    QWidget* below = nullptr;
};

TEST_F(InstructionLabel, KeepsItsSizeAndTakesTheLinesATextNeedsOnly) {
    const struct {
        const char* what;
        QString text;
        bool grows;
    } cases[] = {
        {"one short line", instructionShort, false},
        {"two sentences", instructionCutOff, true},
        {"no text", QString(), false},
    };
    for (const auto& c : cases) {
        line->setText(c.text);
        line->fitText();
        EXPECT_EQ(line->font().pixelSize(), 16) << c.what;
        EXPECT_EQ(line->geometry().topLeft(), laidOut.topLeft()) << c.what;
        EXPECT_EQ(line->width(), laidOut.width()) << c.what;
        EXPECT_TRUE(wholeInRoom()) << c.what;
        if (c.grows) {
            EXPECT_GT(line->height(), laidOut.height()) << c.what;
            // No more than its lines: one line less would not hold it.
            const int lineSpacing = QFontMetrics(line->font()).lineSpacing();
            const QRect fewer(0, 0, line->contentsRect().width(), line->height() - lineSpacing);
            EXPECT_GT(QFontMetrics(line->font()).boundingRect(fewer, Qt::TextWordWrap, c.text).height(), fewer.height())
                << c.what;
        } else {
            EXPECT_EQ(line->height(), laidOut.height()) << c.what;
        }
    }
}

TEST_F(InstructionLabel, AShownControlBelowStopsItsGrowthAHiddenOneDoesNot) {
    below->setGeometry(0, 60, 400, 100);
    line->setText(instructionCutOff);
    line->fitText();
    EXPECT_LT(line->geometry().bottom(), below->y());
    EXPECT_EQ(line->geometry().bottom(), line->lowestRow());

    below->hide();
    line->fitText();
    EXPECT_GT(line->geometry().bottom(), below->y());
    EXPECT_EQ(line->font().pixelSize(), 16);
    EXPECT_TRUE(wholeInRoom());

    // A control beside it, not below it, leaves it its room.
    below->show();
    below->setGeometry(laidOut.right() + 2, 30, 100, 300);
    line->fitText();
    EXPECT_EQ(line->font().pixelSize(), 16);
    EXPECT_TRUE(wholeInRoom());
}

TEST_F(InstructionLabel, OnlyATextTooLongForTheRoomIsDrawnSmallerAndNeverBelowFourFifths) {
    // A room that holds the text at 14 pixels, not at 16.
    const auto neededAt = [&](int pixels) {
        QFont f = line->font();
        f.setPixelSize(pixels);
        return QFontMetrics(f).boundingRect(QRect(0, 0, laidOut.width(), 1 << 20), Qt::TextWordWrap, instructionCutOff).height();
    };
    const int room = neededAt(14);
    ASSERT_LT(room, neededAt(16));
    below->setGeometry(0, laidOut.top() + room + 5, 400, 100);
    line->setText(instructionCutOff);
    line->fitText();
    EXPECT_GE(line->font().pixelSize(), 14);
    EXPECT_LT(line->font().pixelSize(), 16);
    EXPECT_TRUE(wholeInRoom());
    EXPECT_LT(line->geometry().bottom(), below->y());

    // Far too long: the smallest size, the whole room, and no further.
    line->setText(instructionCutOff.repeated(4));
    line->fitText();
    EXPECT_EQ(line->smallestPixelSize(), 13);
    EXPECT_EQ(line->font().pixelSize(), 13);
    EXPECT_EQ(line->geometry().bottom(), line->lowestRow());
    EXPECT_LT(line->geometry().bottom(), below->y());

    // A short text again: the laid-out size and height come back.
    line->setText(instructionShort);
    line->fitText();
    EXPECT_EQ(line->font().pixelSize(), 16);
    EXPECT_EQ(line->geometry(), laidOut);
}

TEST_F(InstructionLabel, ANewTextIsFittedBeforeItIsPainted) {
    page->show();
    QCoreApplication::processEvents();
    line->setText(instructionCutOff);
    QCoreApplication::processEvents();
    EXPECT_GT(line->height(), laidOut.height());
    EXPECT_TRUE(wholeInRoom());
    page->hide();
}

TEST_F(InstructionLabel, AFontOrPlaceGivenFromOutsideIsTheNewLayout) {
    line->setText(instructionCutOff);
    line->fitText();
    ASSERT_GT(line->height(), laidOut.height());
    // A window rescaled for another screen.
    QFont f = line->font();
    f.setPixelSize(20);
    line->setFont(f);
    const QRect rescaled(12, 14, 300, 30);
    line->setGeometry(rescaled);
    line->fitText();
    EXPECT_EQ(line->laidOutPixelSize(), 20);
    EXPECT_EQ(line->laidOutGeometry(), rescaled);
    EXPECT_EQ(line->font().pixelSize(), 20);
    EXPECT_EQ(line->geometry().topLeft(), rescaled.topLeft());
    EXPECT_TRUE(wholeInRoom());
}

}  // namespace
