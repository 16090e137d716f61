// Every test of this program runs on an X server of its own, started before
// the first test and ended after the last, with the window manager that
// KARSOLIN_TEST_WINDOW_MANAGER names, if any.

#include <QApplication>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Msw_leak_check.h"
#include "x_server_session.h"

namespace {

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string windowManager = cXServerSession::requestedWindowManager();
        if (!session_.start(windowManager)) {
            // Only a machine without the programs may skip; CI installs them.
            if (session_.missingProgram() && !std::getenv("CI")) GTEST_SKIP() << session_.why();
            FAIL() << session_.why();
        }
        // The real X platform, whatever the caller's environment says.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override {
        // The application lets go of its connection before the server ends.
        delete qApp;
        session_.stop();
        // The tests' objects are gone: what the libraries' exit handlers
        // leave behind is theirs.
        checkLeaksBeforeLibrariesEnd();
    }

private:
    cXServerSession session_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace
