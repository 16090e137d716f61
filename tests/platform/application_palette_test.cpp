// The application's selection colours: selected text reads on its highlight.

#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "readability_check.h"
#include "test_application.h"

namespace {

TEST(ApplicationPalette, SelectedTextReadsOnTheHighlight) {
    testApplication();
    const QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_GE(readability::contrastRatio(palette.color(group, QPalette::HighlightedText),
                                             palette.color(group, QPalette::Highlight)),
                  4.5)
            << group;
    }
    // As drawn: an edit that selects its value when it gets the focus.
    QWidget window;
    window.resize(200, 60);
    auto* edit = new QLineEdit(QStringLiteral("1600"), &window);
    edit->setObjectName(QStringLiteral("DisplacementED"));
    edit->setGeometry(10, 10, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->selectAll();
    QCoreApplication::processEvents();
    const auto findings = readability::checkWindow(&window, QStringLiteral("edit"));
    EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
}

}  // namespace
