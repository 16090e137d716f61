// The diagnostics window's terminal mode and its function keys.

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "gui/diag/Gui_diag.h"
#include "live_tree_fixture.h"
#include "platform/Msw_message_box.h"

namespace {

class TerminalMode : public LiveTreeTest {
protected:
    void SetUp() override {
        LiveTreeTest::SetUp();
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            questions.push_back(r);
            return answer;
        });
    }
    void TearDown() override {
        setMessageBoxHook(previousHook_);
        LiveTreeTest::TearDown();
    }

    unsigned command() const { return *live.controller.command.constValue(); }

    int answer = mrNo;
    std::vector<sMessageBoxRequest> questions;

private:
    MessageBoxHook previousHook_;
};

}  // namespace

TEST_F(TerminalMode, IsOffUntilTheUserAnswersYesAndThenStaysOn) {
    TDiagForm diag;
    EXPECT_FALSE(diag.IsTerminalMode());
    EXPECT_FALSE(diag.TerminalBtn->isVisibleTo(&diag));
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
    EXPECT_EQ(live.controller.command.getWriteRequest(), 1);
    EXPECT_TRUE(live.changeEvent()->isSet());

    // Nothing sets it back.
    answer = mrNo;
    diag.TerminalBtnClick();
    EXPECT_TRUE(diag.IsTerminalMode());
}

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
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

}  // namespace

TEST_F(LiveTreeTest, TheFunctionKeysCallTheMainWindowsNavigation) {
    std::vector<std::string> calls;
    setMainNavigation({[&] { calls.push_back("ConfigBtnClick"); }, [&] { calls.push_back("CalibBtnClick"); },
                       [&] { calls.push_back("DisplayBtnClick"); }, [&] { calls.push_back("DiagnBtnClick"); }});
    TDiagForm diag;
    auto* focused = new QLineEdit(&diag);
    KeyRecorder recorder;
    focused->installEventFilter(&recorder);

    struct Case {
        Qt::Key key;
        const char* handler;   // nullptr: none
        bool reachesControl;
    } cases[] = {
        {Qt::Key_F2, "ConfigBtnClick", true},  {Qt::Key_F3, "CalibBtnClick", true},
        {Qt::Key_F4, "DisplayBtnClick", false}, {Qt::Key_F6, "DiagnBtnClick", true},
        {Qt::Key_F5, nullptr, true},           {Qt::Key_F12, nullptr, true},
        {Qt::Key_Escape, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        calls.clear();
        recorder.keys.clear();
        QTest::keyClick(focused, c.key);
        if (c.handler) {
            EXPECT_EQ(calls, std::vector<std::string>{c.handler});
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(!recorder.keys.empty(), c.reachesControl);
    }
    // Shift, Ctrl and Alt do not matter.
    calls.clear();
    QTest::keyClick(focused, Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(calls, std::vector<std::string>{"ConfigBtnClick"});
    setMainNavigation({});
}
