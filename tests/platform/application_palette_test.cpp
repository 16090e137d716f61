// The application's colours for selected and disabled text: both read on
// their grounds.

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <utility>

#include <gtest/gtest.h>

#include "readability_check.h"
#include "test_application.h"

namespace {

// Checks the palette's colour pairs first and then a real window, because a style or style sheet
// may draw widgets in colours other than the palette's.
TEST(ApplicationPalette, SelectedAndDisabledTextReadOnTheirGrounds) {
    testApplication();
    const QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_GE(readability::contrastRatio(palette.color(group, QPalette::HighlightedText),
                                             palette.color(group, QPalette::Highlight)),
                  4.5)
            << group;
    }
    // Each pair is a text role followed by the role painted behind it.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> disabled[] = {
        {QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base}, {QPalette::ButtonText, QPalette::Button}};
    for (const auto& [text, ground] : disabled) {
        EXPECT_GE(readability::contrastRatio(palette.color(QPalette::Disabled, text), palette.color(QPalette::Disabled, ground)),
                  4.5)
            << text;
    }
    // As drawn: an edit that selects its value when it gets the focus.
    QWidget window;
    window.resize(200, 70);
    // The window owns the widgets created with new and deletes them when it goes out of scope.
    auto* edit = new QLineEdit(QStringLiteral("1600"), &window);
    edit->setObjectName(QStringLiteral("DisplacementED"));
    edit->setGeometry(10, 10, 120, 24);
    window.show();
    // Only the active window gives a widget keyboard focus, so without this wait the edit might be
    // drawn unfocused and its selection in other colours.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->selectAll();
    QCoreApplication::processEvents();
    // A value shown in a disabled edit, and a disabled button.
    auto* value = new QLineEdit(QStringLiteral("1,25"), &window);
    value->setObjectName(QStringLiteral("KED"));
    value->setGeometry(10, 36, 60, 24);
    value->setEnabled(false);
    auto* button = new QPushButton(QStringLiteral("Program"), &window);
    button->setObjectName(QStringLiteral("ProgramBtn"));
    button->setGeometry(80, 36, 100, 24);
    button->setEnabled(false);
    // Children added to a window that is already visible stay hidden until they are shown
    // themselves.
    value->show();
    button->show();
    // Lets the pending show and paint events run before the window is examined.
    QCoreApplication::processEvents();
    const auto findings = readability::checkWindow(&window, QStringLiteral("edit"));
    EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
}

}  // namespace
