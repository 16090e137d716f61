// The diagnostics window's terminal mode and its function keys.

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"
#include "live_tree_fixture.h"
#include "main_window_fixture.h"
#include "platform/Msw_message_box.h"

namespace {

// Answers the window's questions through the message box hook, so that no real box opens and
// blocks the test. Each question is recorded and gets the current value of answer, which a test
// may change between two clicks. The effect is then read from the live tree: the command value,
// its write request and the change event.
class TerminalMode : public LiveTreeTest {
protected:
    void SetUp() override {
        LiveTreeTest::SetUp();
        // Setting the hook returns the one before it, kept for TearDown().
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            questions.push_back(r);
            return answer;
        });
    }
    void TearDown() override {
        // The hook holds this fixture's pointer, so it must be replaced before the fixture goes
        // away; a later message box would otherwise call into a destroyed object.
        setMessageBoxHook(previousHook_);
        LiveTreeTest::TearDown();
    }

    unsigned command() const { return *live.controller.command.constValue(); }

    // Declines unless a test says otherwise, so terminal mode is not entered by accident.
    int answer = mrNo;
    std::vector<sMessageBoxRequest> questions;

private:
    MessageBoxHook previousHook_;
};

}  // namespace

TEST_F(TerminalMode, IsOffUntilTheUserAnswersYesAndThenStaysOn) {
    TDiagForm diag;
    EXPECT_FALSE(diag.IsTerminalMode());
    // isVisibleTo() asks whether the button would appear if the window were shown; isVisible()
    // would be false here in any case, as the window is never shown.
    EXPECT_FALSE(diag.TerminalBtn->isVisibleTo(&diag));
    // Cleared so that a set event further down can only come from a click in this test.
    live.changeEvent()->reset();

    // Every answer but Yes leaves both the flag and the tree alone.
    for (int notYes : {mrNo, mrCancel}) {
        answer = notYes;
        diag.TerminalBtnClick();
        EXPECT_FALSE(diag.IsTerminalMode());
        EXPECT_EQ(command(), 0u);
        EXPECT_EQ(live.controller.command.getWriteRequest(), 0);
        EXPECT_FALSE(live.changeEvent()->isSet());
    }
    // One question for each of the two declined clicks: the window asks again each time and does
    // not remember a No.
    ASSERT_EQ(questions.size(), 2u);
    const sMessageBoxRequest& q = questions.front();
    EXPECT_EQ(q.text, QStringLiteral("Do you really want to\nenter terminal mode?"));
    EXPECT_EQ(q.icon, TMsgIcon::Warning);
    EXPECT_EQ(q.buttons, TMsgButtons::YesNo);
    EXPECT_EQ(q.owner, &diag);

    // Yes: command 3 waits in the tree for the device daemon, which the
    // change event wakes.
    answer = mrYes;
    diag.TerminalBtnClick();
    EXPECT_TRUE(diag.IsTerminalMode());
    EXPECT_EQ(command(), 3u);
    // The value alone would stay in the tree; the write request marks it as waiting to be sent.
    EXPECT_EQ(live.controller.command.getWriteRequest(), 1);
    EXPECT_TRUE(live.changeEvent()->isSet());

    // Nothing sets it back.
    answer = mrNo;
    // With the answer back at No, another click must not turn the mode off.
    diag.TerminalBtnClick();
    EXPECT_TRUE(diag.IsTerminalMode());
}

// With no device there is nowhere to put the command, yet a Yes must still switch the mode on and
// must not read through the null pointer.
TEST_F(TerminalMode, TheFlagIsSetEvenWithoutALiveTree) {
    TDiagForm diag;
    gDevice = nullptr;
    answer = mrYes;
    diag.TerminalBtnClick();
    EXPECT_TRUE(diag.IsTerminalMode());
}

namespace {

// Records the keys that reach a control.
class KeyRecorder : public QObject {
public:
    std::vector<int> keys;

protected:
    // Returns false so that the event still goes on to the control: the filter watches without
    // changing what it tests. The type is checked before the cast, and releases are ignored, so
    // one key click gives one entry.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

// Uses the real main window and workspace windows, since the keys act on them through their global
// pointers. They are created after the base set-up and the workspaces destroyed before the base
// tear-down.
class DiagKeys : public main_window_test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createMainWindow();
        createWorkspaceWindows();
    }
    void TearDown() override {
        destroyWorkspaceWindows();
        MainWindowFixture::TearDown();
    }
};

}  // namespace

// Sends each key to an edit field inside the diagnostics window and checks three things: which
// workspace appears, which control becomes active there, and whether the field still saw the key.
TEST_F(DiagKeys, TheFunctionKeysShowTheWorkspacesThroughTheMainWindow) {
    // Owned by DiagForm, which deletes it. The recorder lives on the stack and goes first; Qt
    // drops a destroyed event filter by itself.
    auto* focused = new QLineEdit(DiagForm);
    KeyRecorder recorder;
    focused->installEventFilter(&recorder);

    struct Case {
        Qt::Key key;
        TForm* shown;            // nullptr: none
        QWidget* activeControl;  // its own tool-bar button
        // F4 is the one key in the table that the field must not receive; the others reach it even
        // when they also show a window.
        bool reachesControl;
    } cases[] = {
        {Qt::Key_F2, ConfigForm, ConfigForm->ConfigBtn, true},
        {Qt::Key_F3, CalibForm, CalibForm->CalibBtn, true},
        {Qt::Key_F4, DisplayForm, DisplayForm->DisplayBtn, false},
        {Qt::Key_F6, DiagForm, DiagForm->DiagnBtn, true},
        {Qt::Key_F5, nullptr, nullptr, true},
        {Qt::Key_F12, nullptr, nullptr, true},
    };
    const std::vector<TForm*> workspaces = {ConfigForm, CalibForm, DisplayForm, DiagForm};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        // All are hidden before each key, so a visible window afterwards was shown by that key and
        // not left over from the case before.
        for (TForm* w : workspaces) w->hide();
        recorder.keys.clear();
        QTest::keyClick(focused, c.key);
        // With a null shown pointer the comparison is false for each window, so F5 and F12 must
        // leave them all hidden.
        for (TForm* w : workspaces) EXPECT_EQ(w->isVisible(), w == c.shown) << w->objectName().toStdString();
        if (c.shown) {
            EXPECT_EQ(c.shown->ActiveControl(), c.activeControl);
        }
        EXPECT_EQ(!recorder.keys.empty(), c.reachesControl);
    }
    // Shift, Ctrl and Alt do not matter, and the diagnostics window stays.
    DiagForm->hide();
    ConfigForm->hide();
    DiagForm->Show();
    // The diagnostics window is shown beforehand, so this also proves that a key opens the other
    // workspace beside it and does not close it.
    QTest::keyClick(focused, Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(ConfigForm->isVisible());
    EXPECT_TRUE(DiagForm->isVisible());
    for (TForm* w : workspaces) w->hide();
}
