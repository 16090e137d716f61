#pragma once

// Karsolin's readability guard: the whole program started in-process,
// connected to an emulated installed controller on an idling engine at a
// current firmware, its windows laid out for a screen of the test's choice.

#include <QGuiApplication>
#include <QScreen>

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/Gui_rescale.h"
#include "controller_emulator_tarvos.h"
#include "readability_guard.h"
#include "startup_fixture.h"

namespace readability_guard {

// The screens the windows are laid out for: the test screen itself, and a
// small and a large one through the program's own screen metrics.
struct sGuardScreen {
    const char* name;
    std::optional<sScreenMetrics> metrics;
};
inline const sGuardScreen guardScreens[] = {
    {"800x800", std::nullopt},
    {"1366x768", sScreenMetrics{1366, 768, 96}},
    {"1920x1080", sScreenMetrics{1920, 1080, 96}},
};

inline void PrintTo(const sGuardScreen& screen, std::ostream* out) { *out << screen.name; }

inline std::string guardScreenName(const ::testing::TestParamInfo<sGuardScreen>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (c == 'x') c = '_';
    }
    return "at_" + name;
}

// Lays the windows created meanwhile out for a screen.
class ScopedGuardScreen {
public:
    explicit ScopedGuardScreen(const std::optional<sScreenMetrics>& metrics) { overrideScreenMetrics(metrics); }
    ~ScopedGuardScreen() { overrideScreenMetrics(std::nullopt); }
};

// The program for one screen, connected to the running car; the splash
// window judged while it shows.
class ReadableProgram : public startup_test::StartupFixture, public ::testing::WithParamInterface<sGuardScreen> {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        if (HasFatalFailure()) return;
        // An installed controller with its engine idling instead of the
        // fixture's blank one, offered under the same variable.
        emulator->stop();
        emulator = makeRunningCarEmulator(eMaVersion::V1, controllerFirmware);
        ASSERT_EQ(emulator->start(), 0);
        setenv("KARSOLIN_EXTRA_PORTS", emulator->portName().c_str(), 1);
    }

    void running() {
        // The test screen is 800 x 800 whatever the windows were laid out
        // for: a window that fills it (maximised, or cut down to it) gets the
        // bounds of the screen it was laid out for, as it would have there.
        if (const std::optional<sScreenMetrics>& m = GetParam().metrics) {
            findings.beforeJudging = [m](QWidget* window) {
                const QSize testScreen = QGuiApplication::primaryScreen()->geometry().size();
                if (!window->isMaximized() && window->size() != testScreen) return;
                window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
                window->setGeometry(0, 0, m->width, m->height);
            };
        }
        onProgress = [this](int step, const std::string&) {
            if (step != 1) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("TSplashForm") && w->isVisible()) findings.judge(w, label("splash window"));
            }
        };
        ASSERT_EQ(start(), eStartup::running);
        onProgress = {};
        ASSERT_TRUE(waitConnected());
    }

    // A window's name in the findings, with the screen.
    QString label(const QString& window) const {
        return window + QStringLiteral(" at ") + QString::fromLatin1(GetParam().name);
    }
    QString label(const char* window) const { return label(QString::fromUtf8(window)); }

    // The controller's firmware, current unless a test asks for an older one.
    unsigned controllerFirmware = 1220000;
    ScopedGuardScreen screen{GetParam().metrics};
    cGuardFindings findings;
};

}  // namespace readability_guard
