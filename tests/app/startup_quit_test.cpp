// The whole program's quit, from the question to the end of endProgram: what the controller did not take is said in one box once
// the device daemon has stopped.

#include <QTest>
#include <QWindow>

#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/Gui_main_windows.h"
#include "app/core/App_asked_edits.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_message_box.h"
#include "startup_fixture.h"

using namespace startup_test;

// Text typed into the configuration window, which keeps the focus, and the
// window manager's close of the main window: the text is for the controller
// on the line, so the question has nothing to name. The line goes while the
// question is open, then Yes: the end names the text, and the controller
// keeps its own value.
TEST_F(StartupFixture, TheEndNamesTextTheLineTookAwayAfterTheQuestion) {
    emulator->set("config.engine.displacement", 1600);
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected()) << connectionState();
    std::vector<QString> asked;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        asked.push_back(request.text);
        if (request.buttons != TMsgButtons::YesNo) return int(mrOk);
        // The line is pulled while the question waits for its answer.
        emulator->closeLine();
        EXPECT_TRUE(pumpEventsUntil([] { return !controllerAnswers(); }, 30000));
        return int(mrYes);
    });
    showWorkspace(eWorkspace::Config);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ConfigForm));
    ConfigForm->DisplacementED->setFocus();
    ConfigForm->DisplacementED->selectAll();
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
    MainForm->windowHandle()->close();
    ASSERT_FALSE(MainForm->isVisible());

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(asked, (std::vector<QString>{
                         QStringLiteral("Do you really want to\nquit program?"),
                         QStringLiteral("Not every change was taken by the controller:\n\n\"Displacement [cm3]\" 1850 "
                                        "was not written: no controller is connected."),
                     }));
    EXPECT_EQ(emulator->get("config.engine.displacement"), 1600);
    EXPECT_TRUE(writesTo(*emulator, "config.engine.displacement").empty()) << trafficDump(*emulator);
}
