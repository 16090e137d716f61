#pragma once

// The diagnostics tests that judge a window's look on the screens it is laid
// out for: the windows made during the test are laid out for the screen of
// the parameter (none: the test's own 800 x 800).

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/Gui_rescale.h"
#include "diag_fixture.h"
#include "readability_guard.h"

namespace diag_test {

struct sDiagScreen {
    const char* name;
    std::optional<sScreenMetrics> metrics;
};

inline void PrintTo(const sDiagScreen& screen, std::ostream* out) { *out << screen.name; }

// "at_800_600" for "800x600".
inline std::string diagScreenName(const ::testing::TestParamInfo<sDiagScreen>& info) {
    std::string name = std::string("at_") + info.param.name;
    for (char& c : name) {
        if (c == 'x') c = '_';
    }
    return name;
}

class DiagOnScreen : public DiagConnectedTest, public ::testing::WithParamInterface<sDiagScreen> {
protected:
    void SetUp() override {
        overrideScreenMetrics(GetParam().metrics);
        DiagConnectedTest::SetUp();
    }
    void TearDown() override {
        DiagConnectedTest::TearDown();
        overrideScreenMetrics(std::nullopt);
    }
    // A window that fills the test's screen gets the bounds of the screen it
    // was laid out for before it is judged.
    void judgeOnTheScreen(readability_guard::cGuardFindings& findings) const {
        if (const std::optional<sScreenMetrics>& m = GetParam().metrics) {
            findings.beforeJudging = [m](QWidget* window) {
                window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
                window->setGeometry(0, 0, m->width, m->height);
            };
        }
    }
    // The window's name in findings, with the screen.
    QString named(const char* window) const {
        return QString::fromUtf8(window) + QStringLiteral(" at ") + QString::fromLatin1(GetParam().name);
    }
};

}  // namespace diag_test
