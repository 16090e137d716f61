#pragma once

// Tests that judge windows laid out for the screen of their parameter: the
// windows made during the test are laid out for it (none: the test's own
// 800 x 800), and each is judged at the bounds it would have there.

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/common/Gui_rescale.h"
#include "readability_guard.h"

namespace screen_fixture {

// A screen the windows are laid out for, named as "800x600".
struct sTestScreen {
    const char* name;
    std::optional<sScreenMetrics> metrics;   // none: the test's own screen
};

inline void PrintTo(const sTestScreen& screen, std::ostream* out) { *out << screen.name; }

// "at_800_600" for "800x600".
inline std::string screenTestName(const ::testing::TestParamInfo<sTestScreen>& info) {
    std::string name = std::string("at_") + info.param.name;
    for (char& c : name) {
        if (c == 'x') c = '_';
    }
    return name;
}

// Lays the windows created meanwhile out for a screen.
class cScopedScreenMetrics {
public:
    explicit cScopedScreenMetrics(const std::optional<sScreenMetrics>& metrics) { overrideScreenMetrics(metrics); }
    ~cScopedScreenMetrics() { overrideScreenMetrics(std::nullopt); }
    cScopedScreenMetrics(const cScopedScreenMetrics&) = delete;
    cScopedScreenMetrics& operator=(const cScopedScreenMetrics&) = delete;
};

// A fixture's windows on the screen of the parameter, from the fixture's
// construction until it is destroyed (after TearDown has closed them).
class OnTestScreen : public ::testing::WithParamInterface<sTestScreen> {
protected:
    // The test screen is 800 x 800 whatever the windows were laid out for: a
    // window that fills it (maximised, or cut down to it) gets the bounds of
    // the screen it was laid out for, as it would have there.
    static void judgeOnTheScreen(readability_guard::cGuardFindings& findings) {
        const std::optional<sScreenMetrics>& m = GetParam().metrics;
        if (!m) return;
        findings.beforeJudging = [m](QWidget* window) {
            const QSize testScreen = QGuiApplication::primaryScreen()->geometry().size();
            if (!window->isMaximized() && window->size() != testScreen) return;
            window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
            window->setGeometry(0, 0, m->width, m->height);
        };
    }

    // A window's name in the findings, with the screen.
    static QString label(const QString& window) {
        return window + QStringLiteral(" at ") + QString::fromLatin1(GetParam().name);
    }
    static QString label(const char* window) { return label(QString::fromUtf8(window)); }

private:
    cScopedScreenMetrics screen_{GetParam().metrics};
};

}  // namespace screen_fixture
