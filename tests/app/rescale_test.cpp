/*
 * Checks how a window designed for 1024 x 768 at 96 pixels per inch is fitted to other screens,
 * and how two text helpers treat decimal commas and integers. The geometry tests build a fresh
 * SmallForm for each screen, send it through rescaleControls or rescaleForm, and compare the
 * rectangles with worked values. Those values depend on rounding as well as on the screen's
 * factors, so a difference of one pixel is a change of behaviour.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "app/common/Gui_i18n.h"
#include "app/common/Gui_rescale.h"
#include "test_application.h"

namespace {

// A small window laid out for 1024 x 768 at 96 pixels per inch.
struct SmallForm {
    // Several sizes leave fractions when scaled, which makes the rounding visible: the label's top
    // of 19 becomes 23.75 at a factor of 1.25.
    SmallForm() {
        form = std::make_unique<QWidget>();
        form->setGeometry(100, 60, 400, 300);
        QFont f = form->font();
        f.setPixelSize(16);
        form->setFont(f);
        label = new QLabel(QStringLiteral("Log interval:"), form.get());
        label->setGeometry(24, 19, 100, 20);
        QFont big = label->font();
        big.setPixelSize(21);
        label->setFont(big);
        group = new QGroupBox(form.get());
        group->setGeometry(10, 50, 200, 100);
        edit = new QLineEdit(group);
        edit->setGeometry(5, 20, 50, 26);
        spin = new QSpinBox(form.get());
        spin->setGeometry(250, 40, 80, 24);
        // No font is set on this label, so it takes the form's through the group: a scaled form
        // font must reach a control two levels down.
        inherits = new QLabel(group);
        inherits->setGeometry(60, 20, 40, 20);
    }

    // Owns the whole tree: the raw pointers below are its children and grandchildren, and are
    // valid only as long as it lives.
    std::unique_ptr<QWidget> form;
    QLabel* label;
    QGroupBox* group;
    QLineEdit* edit;
    QSpinBox* spin;
    QLabel* inherits;
};

class Rescale : public ::testing::Test {
protected:
    // Qt cannot construct a QWidget without a QApplication, so one is asked for before each test
    // body.
    void SetUp() override { testApplication(); }
};

}  // namespace

// The branch is "taller" when the height grows by more than the width. For 1280 x 1024 the width
// factor is 1.25 and the height factor 1.3333; for 1920 x 1080 they are 1.875 and 1.40625, so that
// screen counts as wider.
TEST_F(Rescale, ScreenFactorsChooseTheBranch) {
    struct Case {
        sScreenMetrics screen;
        bool taller;
    } cases[] = {
        {{1024, 768, 96}, false},   // equal factors: wider
        {{1280, 1024, 96}, true},
        {{1920, 1080, 96}, false},
        {{800, 600, 96}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(screenFactors(c.screen).taller, c.taller) << c.screen.width;
    EXPECT_FLOAT_EQ(screenFactors({1280, 1024, 96}).a, 1.3333334f);
    EXPECT_FLOAT_EQ(screenFactors({1920, 1080, 96}).b, 1.875f);
}

TEST_F(Rescale, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(19, 5, 4), 24);    // 23.75
    EXPECT_EQ(MulDiv(3, 1, 2), 2);      // 1.5
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(5, 1, 4), 1);      // 1.25
    // A zero divisor yields -1 instead of a division fault, so this result cannot be told from a
    // true -1.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // The product is 368640000000, beyond 32 bits, although the quotient fits: the intermediate
    // must be wider than int.
    EXPECT_EQ(MulDiv(2000000, 184320, 98304), 3750000);   // no overflow
}

TEST_F(Rescale, TheScreensOfTheTable) {
    struct Case {
        sScreenMetrics screen;
        int loadedAt;   // the framework enlarges a window by ppi/96 when it loads it
        QRect form, label, group, edit, inherits;
        int formFont, labelFont;
    } cases[] = {
        // Nothing changes on the design screen.
        {{1024, 768, 96}, 96, {100, 60, 400, 300}, {24, 19, 100, 20}, {10, 50, 200, 100}, {5, 20, 50, 26},
         {60, 20, 40, 20}, 16, 21},
        // Scaled by 1.25, then heights and tops stretched by c = 1.0666667.
        {{1280, 1024, 96}, 96, {100, 64, 500, 400}, {30, 25, 125, 26}, {13, 67, 250, 133}, {6, 26, 63, 35},
         {75, 26, 50, 26}, 20, 26},
        // Scaled by 1.40625, then widths and lefts stretched by c = 1.3333334.
        {{1920, 1080, 96}, 96, {133, 60, 750, 422}, {45, 27, 186, 28}, {18, 70, 374, 141}, {9, 28, 93, 37},
         {112, 28, 76, 28}, 23, 30},
        // At 120 pixels per inch the ratio 0.8 takes the enlarged window back to its design.
        {{1024, 768, 120}, 120, {100, 60, 400, 300}, {24, 19, 100, 20}, {10, 50, 200, 100}, {5, 20, 50, 26},
         {60, 20, 40, 20}, 16, 21},
    };
    for (const Case& c : cases) {
        SmallForm f;
        // A spin box holds a line edit of its own, which must not be scaled as if it were a
        // control of the form. The height is noted before any scaling.
        const int spinInnerHeight = f.spin->findChild<QLineEdit*>()->height();
        // Stands in for the enlargement at loading. At 120 the label's top goes from 19 to 24
        // here, and the ratio 0.8 then gives 19.2, back to 19; at 96 the ratio is 1.
        scaleBy(f.form.get(), c.loadedAt, 96);
        rescaleControls(f.form.get(), c.screen);
        const QString at = QStringLiteral("%1x%2@%3").arg(c.screen.width).arg(c.screen.height).arg(c.screen.pixelsPerInch);
        EXPECT_EQ(f.form->geometry(), c.form) << at.toStdString();
        EXPECT_EQ(f.label->geometry(), c.label) << at.toStdString();
        EXPECT_EQ(f.group->geometry(), c.group) << at.toStdString();
        EXPECT_EQ(f.edit->geometry(), c.edit) << at.toStdString();
        EXPECT_EQ(f.inherits->geometry(), c.inherits) << at.toStdString();
        EXPECT_EQ(f.form->font().pixelSize(), c.formFont) << at.toStdString();
        EXPECT_EQ(f.label->font().pixelSize(), c.labelFont) << at.toStdString();
        EXPECT_EQ(f.inherits->font().pixelSize(), c.formFont) << at.toStdString();   // follows the form
        if (c.screen.width == 1024) {
            EXPECT_EQ(f.spin->findChild<QLineEdit*>()->height(), spinInnerHeight);
        }
    }
}

TEST_F(Rescale, RescaleFormLeavesTheFormMaximisedOnTheWholeScreen) {
    for (const sScreenMetrics screen : {sScreenMetrics{1280, 1024, 96}, sScreenMetrics{1920, 1080, 96}}) {
        SmallForm f;
        rescaleForm(f.form.get(), screen);
        EXPECT_TRUE(f.form->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(f.form->geometry(), QRect(0, 0, screen.width, screen.height));
    }
    // The controls are scaled and stretched as by rescaleControls.
    SmallForm f;
    rescaleForm(f.form.get(), {1280, 1024, 96});
    EXPECT_EQ(f.label->geometry(), QRect(30, 25, 125, 26));

    // Shown on the real screen: covers it from its top left corner (borderless,
    // as the full-screen workspaces are).
    SmallForm shown;
    shown.form->setWindowFlag(Qt::FramelessWindowHint, true);
    rescaleForm(shown.form.get());
    shown.form->show();
    const sScreenMetrics real = screenMetrics();
    EXPECT_TRUE(shown.form->isMaximized());
    EXPECT_EQ(shown.form->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(shown.form->geometry().size(), QSize(real.width, real.height));
}

TEST_F(Rescale, LocaliseDecimalItemsFollowsTheLocale) {
    const QStringList items = {QStringLiteral("0,75"), QStringLiteral("1,00"), QStringLiteral("12"),
                               QStringLiteral("1,2,3")};
    {
        ScopedLocale point(QLocale(QLocale::English, QLocale::UnitedStates));
        QComboBox list;
        list.addItems(items);
        // Selected before the signal is connected, so the counter sees only what
        // localiseDecimalItems does. The index then goes from 1 to -1 without a signal, so
        // handlers do not run during the refill.
        list.setCurrentIndex(1);
        int changes = 0;
        QObject::connect(&list, &QComboBox::currentIndexChanged, [&] { ++changes; });
        localiseDecimalItems(&list);
        ASSERT_EQ(list.count(), 4);
        EXPECT_EQ(list.itemText(0), QStringLiteral("0.75"));
        EXPECT_EQ(list.itemText(1), QStringLiteral("1.00"));
        EXPECT_EQ(list.itemText(2), QStringLiteral("12"));
        EXPECT_EQ(list.itemText(3), QStringLiteral("1.2.3"));
        EXPECT_EQ(list.currentIndex(), -1);   // refilled: nothing selected
        EXPECT_EQ(changes, 0);
    }
    {
        ScopedLocale comma(QLocale(QLocale::German, QLocale::Germany));
        QComboBox list;
        list.addItems(items);
        localiseDecimalItems(&list);
        for (int i = 0; i < items.size(); ++i) EXPECT_EQ(list.itemText(i), items[i]);
    }
}

TEST_F(Rescale, IntToAnsiString) {
    EXPECT_EQ(IntToAnsiString(-5), "-5");
    EXPECT_EQ(IntToAnsiString(0), "0");
    EXPECT_EQ(IntToAnsiString(42), "42");
    EXPECT_EQ(IntToAnsiString(INT_MAX), "2147483647");
    EXPECT_EQ(IntToAnsiString(INT_MIN), "-2147483648");
    // German groups digits with points, so a conversion that followed the locale would give
    // "1.234.567".
    ScopedLocale grouping(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(IntToAnsiString(1234567), "1234567");
}
