// The controller commands of the diagnostics window: reset, terminal mode and
// the fuel switch, against an emulated controller.

#include <QTest>

#include "app/Gui_main.h"
#include "app/Gui_main_windows.h"
#include "controller_emulator_reactions.h"
#include "diag_fixture.h"

using namespace diag_test;

namespace {

class DiagCommands : public DiagConnectedTest {
protected:
    // Gives a command once; the controller is to receive n writes of a node.
    ::testing::AssertionResult giveUntilWritten(const std::function<void()>& give, std::string_view path,
                                                std::size_t n = 1) {
        return giveCommand(give, [&] { return writtenBytes(path).size() >= n; });
    }
    // Nothing more reaches the controller for a while.
    void settle() {
        pumpEventsUntil([] { return false; }, 300);
        EXPECT_TRUE(waitIdle());
    }

    static constexpr const char* command = "controller.command";
    static constexpr const char* control = "controller.control";
};

using V = std::vector<std::vector<unsigned char>>;

}  // namespace

TEST_F(DiagCommands, ResetWritesCommand1WithoutAQuestion) {
    ASSERT_TRUE(connectTo(1220000));
    emu->clearRequests();
    ASSERT_TRUE(giveUntilWritten([] { DiagForm->ResetEcuBtn->click(); }, command));
    settle();
    EXPECT_EQ(writtenBytes(command), (V{{0x01}}));
    EXPECT_TRUE(boxes.empty());
    // The controller restarted on it.
    EXPECT_EQ(controllerReactions(*emu).resets(), 1);
}

TEST_F(DiagCommands, TheTerminalModeAfterYesAloneAndForTheRestOfTheRun) {
    ASSERT_TRUE(connectTo(1220000));
    emu->clearRequests();
    EXPECT_FALSE(DiagForm->IsTerminalMode());
    EXPECT_TRUE(DiagForm->TerminalBtn->isHidden());

    // Every answer but Yes leaves the flag and the controller alone.
    answers = {mrNo, mrCancel};
    ASSERT_TRUE(ready());
    DiagForm->TerminalBtnClick();
    ASSERT_TRUE(ready());
    DiagForm->TerminalBtnClick();
    settle();
    EXPECT_FALSE(DiagForm->IsTerminalMode());
    EXPECT_TRUE(writtenBytes(command).empty());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nenter terminal mode?"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_EQ(boxes[0].owner, DiagForm);

    // Yes: command 3 goes out, and the main window makes no new connection.
    ASSERT_TRUE(giveUntilWritten(
        [&] {
            answers = {mrYes};
            DiagForm->TerminalBtnClick();
        },
        command));
    EXPECT_TRUE(DiagForm->IsTerminalMode());
    settle();
    EXPECT_EQ(writtenBytes(command).back(), std::vector<unsigned char>{0x03});
    EXPECT_TRUE(diagnosticsInTerminalMode());
    cDevDaemon* daemon = gDevDaemon;
    MainForm->ConnectBtnClick(nullptr);
    EXPECT_EQ(gDevDaemon, daemon);

    // Nothing sets the flag back.
    answers = {mrNo};
    DiagForm->TerminalBtnClick();
    EXPECT_TRUE(DiagForm->IsTerminalMode());
}

TEST_F(DiagCommands, TheFuelSwitchFromTheButtonAndF12) {
    struct Case {
        unsigned firmware;
        unsigned char control;
        const char* written;             // the node written
        std::vector<unsigned char> button, key;
    } cases[] = {
        {1220000, 0xFE, control, {0x81}, {0x81}},
        {1220000, 0x7E, control, {0x01}, {0x01}},
        {10600, 0x81, control, {0x81}, {0x81}},   // the same byte, written again
        // Older firmware: the next fuel state, written because it changed.
        {10599, 0x00, "display.currFuel", {0x01}, {0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        ASSERT_TRUE(connectTo(c.firmware, [&](cControllerEmulator& e) {
            e.set(control, c.control);
            e.set("display.currFuel", 3);
        }));
        emu->clearRequests();
        ASSERT_TRUE(giveUntilWritten([] { DiagForm->ConsoleBtn->click(); }, c.written));
        settle();
        EXPECT_EQ(writtenBytes(c.written), V{c.button});
        // F12 does the same.
        emu->clearRequests();
        ASSERT_TRUE(giveUntilWritten([] { QTest::keyClick(DiagForm, Qt::Key_F12); }, c.written));
        settle();
        EXPECT_EQ(writtenBytes(c.written), V{c.key});
    }
}

TEST_F(DiagCommands, NoCommandWithoutALiveConnection) {
    // A device daemon whose thread has ended, then none at all.
    ASSERT_TRUE(connectTo(1220000));
    for (int stage = 0; stage < 2; ++stage) {
        SCOPED_TRACE(stage);
        if (stage == 1) disconnect();
        cDevDaemon* daemon = gDevDaemon;
        ASSERT_TRUE(stage == 1 || daemon);
        gDevice->lock();
        *gDevice->controller.command.value() = 0;
        *gDevice->controller.control.value() = 0x80;
        gDevice->controller.command.setWriteRequest(0);
        gDevice->controller.control.setWriteRequest(0);
        gDevice->unlock();
        gDevice->changeEvent()->reset();
        if (stage == 0) {
            // Stop the daemon's thread: it no longer counts as ready.
            daemon->stop(200, -1);
        }
        answers = {mrYes};
        const std::size_t questions = boxes.size();
        DiagForm->ResetEcuBtnClick();
        DiagForm->TerminalBtnClick();
        DiagForm->ConsoleBtnClick(DiagForm->ConsoleBtn);
        QTest::keyClick(DiagForm, Qt::Key_F12);
        EXPECT_EQ(boxes.size(), questions);
        EXPECT_FALSE(DiagForm->IsTerminalMode());
        EXPECT_EQ(*gDevice->controller.command.value(), 0);
        EXPECT_EQ(*gDevice->controller.control.value(), 0x80);
        EXPECT_EQ(gDevice->controller.command.getWriteRequest(), 0);
        EXPECT_EQ(gDevice->controller.control.getWriteRequest(), 0);
        EXPECT_FALSE(gDevice->changeEvent()->isSet());
        answers.clear();
    }
}

TEST_F(DiagCommands, TheTerminalCommandWrittenReachesItsHookOnlyInTerminalMode) {
    // The hook does nothing; what counts is that the report is handled
    // without touching anything else of the window.
    ASSERT_TRUE(connectTo(1220000));
    DiagForm->Show();
    const QString rpm = DiagForm->PreviewRpmLL->text();
    report(*DiagForm, WM_DEV_DAEMON, dcElementWritten, nodeValue(gDevice->controller.command));
    ASSERT_TRUE(giveUntilWritten(
        [&] {
            answers = {mrYes};
            DiagForm->TerminalBtnClick();
        },
        command));
    report(*DiagForm, WM_DEV_DAEMON, dcElementWritten, nodeValue(gDevice->controller.command));
    EXPECT_EQ(DiagForm->PreviewRpmLL->text(), rpm);
    EXPECT_TRUE(DiagForm->IsTerminalMode());
}
