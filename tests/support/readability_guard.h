#pragma once

// The readability guard of the programs' windows: each window shown as its
// program shows it, then judged by the readability check (contrast of every
// text against what is painted behind it, and whether it fits its room).
// Findings are collected per test and reported window by window; with
// KARSOLIN_READABILITY_PICTURES naming a folder, a picture of every window
// judged is saved there.

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readability_check.h"
#include "test_application.h"

namespace readability_guard {

// Lets a shown window lay itself out and paint.
inline void settle(QWidget* window) {
    (void)QTest::qWaitForWindowExposed(window, 2000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The findings of one test, by window.
class cGuardFindings {
public:
    // Judges a window as it is shown now.
    void judge(QWidget* window, const QString& name) {
        ASSERT_NE(window, nullptr) << name.toStdString();
        ASSERT_TRUE(window->isVisible()) << name.toStdString() << " is not shown";
        settle(window);
        if (beforeJudging) {
            beforeJudging(window);
            settle(window);
        }
        const std::vector<readability::sFinding> found = readability::checkWindow(window, name);
        judged_.insert(window);
        // A picture of the window for whoever reads the findings.
        if (const char* folder = std::getenv("KARSOLIN_READABILITY_PICTURES")) {
            QString file = name;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
            window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(file + QStringLiteral(".png")));
        }
        if (found.empty()) return;
        ADD_FAILURE() << found.size() << " unreadable text(s) in " << name.toStdString() << ":\n"
                      << readability::describeAll(found);
        all_.insert(all_.end(), found.begin(), found.end());
    }

    // Shows a hidden window, judges it and hides it again.
    void judgeShown(QWidget* window, const QString& name) {
        ASSERT_NE(window, nullptr) << name.toStdString();
        const bool wasVisible = window->isVisible();
        if (!wasVisible) {
            // Judged at the size it laid itself out for: a window laid out
            // for a larger screen than the test's is not cut down to it.
            const QSize laidOut = window->size();
            window->show();
            settle(window);
            if (window->size() != laidOut) {
                window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
                window->setGeometry(QRect(window->pos(), laidOut));
            }
        }
        judge(window, name);
        if (!wasVisible) window->hide();
    }

    // Run on each window before it is judged (the test's screen, ...).
    std::function<void(QWidget*)> beforeJudging;

    // Whether a window has been judged.
    bool judged(const QWidget* window) const { return judged_.count(window) != 0; }
    const std::vector<readability::sFinding>& all() const { return all_; }

private:
    std::set<const QWidget*> judged_;
    std::vector<readability::sFinding> all_;
};

}  // namespace readability_guard
