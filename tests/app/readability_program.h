#pragma once

// Karsolin's readability guard: the whole program started in-process,
// connected to an emulated installed controller on an idling engine at a
// current firmware, its windows laid out for a screen of the test's choice.

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "controller_emulator_tarvos.h"
#include "readability_guard.h"
#include "screen_fixture.h"
#include "startup_fixture.h"

namespace readability_guard {

using screen_fixture::screenTestName;
using screen_fixture::sTestScreen;

// The screens the windows are laid out for: the test screen itself, and a
// small and a large one through the program's own screen metrics.
inline const sTestScreen guardScreens[] = {
    {"800x800", std::nullopt},
    {"1366x768", sScreenMetrics{1366, 768, 96}},
    {"1920x1080", sScreenMetrics{1920, 1080, 96}},
};

// The program for one screen, connected to the running car; the splash
// window judged while it shows.
class ReadableProgram : public startup_test::StartupFixture, public screen_fixture::OnTestScreen {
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
        judgeOnTheScreen(findings);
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

    // The controller's firmware, current unless a test asks for an older one.
    unsigned controllerFirmware = 1220000;
    cGuardFindings findings;
};

}  // namespace readability_guard
