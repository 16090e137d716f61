// The diagnostics window's tool bar, function keys and the end of the program.

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/Gui_main.h"
#include "diag_fixture.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "gui/display/Gui_display.h"

using namespace diag_test;

namespace {

// Records the keys that reach a control (the modifier keys themselves aside).
class KeyRecorder : public QObject {
public:
    // In order of arrival. Tests clear it before a key they want to judge on its own.
    std::vector<int> keys;

protected:
    // Only watches: returning false in every case lets the control handle the key as usual. Key
    // releases are not recorded, so one click gives one entry.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // QTest sends a press of the modifier key itself before the modified key. Recorded, it
        // would make Alt+F4 look as if F4 had reached the control.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            keys.push_back(key);
        }
        return false;
    }
};

// Adds the main and the other workspace windows to the connected fixture, since the keys and
// buttons under test act on those windows and the tests compare their visibility.
class DiagNavigation : public DiagConnectedTest {
protected:
    void SetUp() override {
        DiagConnectedTest::SetUp();
        createMainWindow();
        createWorkspaceWindows();
    }
    std::vector<TForm*> workspaces() const { return {MainForm, ConfigForm, CalibForm, DisplayForm, DiagForm}; }
    void hideAll() {
        for (TForm* w : workspaces()) w->hide();
    }
    // Gives an empty list as long as there is no emulator, so it can be asked before a connection
    // is made. Each inner vector holds the bytes of one write.
    std::vector<std::vector<std::uint8_t>> controlWrites() const {
        return emu ? writtenBytes("controller.control") : std::vector<std::vector<std::uint8_t>>{};
    }
};

}  // namespace

// Unlike the tool bar, a function key leaves this window open behind the one it shows. Modifiers
// make no difference to F2 and F4.
TEST_F(DiagNavigation, TheFunctionKeysShowTheWorkspacesThroughTheMainWindow) {
    // Stands for whatever control has the focus: the window has to act on keys sent to its child.
    // The window owns it.
    auto* focused = new QLineEdit(DiagForm);
    KeyRecorder recorder;
    focused->installEventFilter(&recorder);

    // Of the keys listed, F4 alone is taken before the control sees it; F2, F3 and F6 act and
    // still arrive there.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        TForm* shown;            // nullptr: none besides this window
        QWidget* activeControl;  // its own tool-bar button
        bool reachesControl;
    } cases[] = {
        {Qt::Key_F2, Qt::NoModifier, ConfigForm, ConfigForm->ConfigBtn, true},
        {Qt::Key_F2, Qt::ShiftModifier, ConfigForm, ConfigForm->ConfigBtn, true},
        {Qt::Key_F2, Qt::ControlModifier, ConfigForm, ConfigForm->ConfigBtn, true},
        {Qt::Key_F2, Qt::AltModifier, ConfigForm, ConfigForm->ConfigBtn, true},
        {Qt::Key_F3, Qt::NoModifier, CalibForm, CalibForm->CalibBtn, true},
        {Qt::Key_F4, Qt::NoModifier, DisplayForm, DisplayForm->DisplayBtn, false},
        {Qt::Key_F4, Qt::AltModifier, DisplayForm, DisplayForm->DisplayBtn, false},
        {Qt::Key_F6, Qt::NoModifier, DiagForm, DiagForm->DiagnBtn, true},
        {Qt::Key_Escape, Qt::NoModifier, nullptr, nullptr, true},
        {Qt::Key_Return, Qt::NoModifier, nullptr, nullptr, true},
        {Qt::Key_F5, Qt::NoModifier, nullptr, nullptr, true},
        {Qt::Key_F7, Qt::NoModifier, nullptr, nullptr, true},
        {Qt::Key_F8, Qt::NoModifier, nullptr, nullptr, true},
        {Qt::Key_F11, Qt::NoModifier, nullptr, nullptr, true},
        {Qt::Key_F12, Qt::NoModifier, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // Without this, a window shown by the previous case would pass for one shown by the
        // current key.
        hideAll();
        DiagForm->Show();
        recorder.keys.clear();
        boxes.clear();
        QTest::keyClick(focused, c.key, c.modifiers);
        for (TForm* w : std::initializer_list<TForm*>{ConfigForm, CalibForm, DisplayForm}) {
            // For a null target, and for F6 whose target is this window, the comparison is false
            // for all three, so all of them must stay hidden.
            EXPECT_EQ(w->isVisible(), w == c.shown) << w->objectName().toStdString();
        }
        // This window stays open behind: its close handler does not run.
        EXPECT_TRUE(DiagForm->isVisible());
        EXPECT_TRUE(DiagForm->FormShown);
        EXPECT_FALSE(MainForm->isVisible());
        if (c.shown) {
            EXPECT_EQ(c.shown->ActiveControl(), c.activeControl);
        }
        EXPECT_EQ(!recorder.keys.empty(), c.reachesControl);
        EXPECT_TRUE(boxes.empty());   // Escape asks nothing
    }
    hideAll();
}

// The same key press is tried without and with a connection. In both cases the key goes on to the
// focused control; only the write to the controller differs.
TEST_F(DiagNavigation, F12SwitchesTheFuelOnlyWithALiveConnection) {
    auto* focused = new QLineEdit(DiagForm);
    KeyRecorder recorder;
    focused->installEventFilter(&recorder);
    DiagForm->Show();
    // Clears a signal left by the set-up, so that the check below speaks for the key press alone.
    gDevice->changeEvent()->reset();
    QTest::keyClick(focused, Qt::Key_F12);
    EXPECT_EQ(gDevice->controller.control.getWriteRequest(), 0);
    EXPECT_FALSE(gDevice->changeEvent()->isSet());
    EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_F12});

    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.set("controller.control", 0xFE); }));
    // Drops the requests made while connecting, so the first control write found is the one caused
    // by the key.
    emu->clearRequests();
    ASSERT_TRUE(giveCommand(
        [&] {
            // Cleared inside the action, so the record holds a single F12 from the latest press.
            recorder.keys.clear();
            QTest::keyClick(focused, Qt::Key_F12);
        },
        [&] { return !controlWrites().empty(); }));
    // The register held 0xFE beforehand, yet bits 1 to 6 are clear in the byte written: the
    // command does not carry the old contents over.
    EXPECT_EQ(controlWrites()[0], std::vector<std::uint8_t>{0x81});
    EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_F12});
}

// Here the close handler does run, which FormShown turning false shows, and exactly one window is
// left visible.
TEST_F(DiagNavigation, TheToolBarClosesThisWindowAndShowsItsTarget) {
    struct Case {
        QAbstractButton* button;
        TForm* target;
        QWidget* activeControl;
    } cases[] = {
        {DiagForm->VrHyperButton1, MainForm, MainForm->VrHyperButton1},
        {DiagForm->ConfigBtn, ConfigForm, ConfigForm->ConfigBtn},
        {DiagForm->CalibBtn, CalibForm, CalibForm->CalibBtn},
        {DiagForm->DisplayBtn, DisplayForm, DisplayForm->DisplayBtn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        hideAll();
        DiagForm->Show();
        // Makes sure the flag was set, as otherwise finding it false after the click would prove
        // nothing.
        ASSERT_TRUE(DiagForm->FormShown);
        c.button->click();
        EXPECT_FALSE(DiagForm->isVisible());
        EXPECT_FALSE(DiagForm->FormShown);
        EXPECT_TRUE(c.target->isVisible());
        EXPECT_EQ(c.target->ActiveControl(), c.activeControl);
        for (TForm* w : workspaces()) {
            if (w != c.target) {
                EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
            }
        }
    }
    // "Diagnostics" marks this window and does nothing.
    hideAll();
    DiagForm->Show();
    // The button of the window's own workspace must neither close it nor bring up another.
    DiagForm->DiagnBtn->click();
    EXPECT_TRUE(DiagForm->isVisible());
    EXPECT_TRUE(DiagForm->FormShown);
    for (TForm* w : std::initializer_list<TForm*>{MainForm, ConfigForm, CalibForm, DisplayForm}) {
        EXPECT_FALSE(w->isVisible());
    }
    hideAll();
}

// The answer No must leave both windows open. Yes closes the main window, and this one stays until
// the program ends it.
TEST_F(DiagNavigation, ExitAsksAndOnYesClosesTheMainWindowNotThisOne) {
    MainForm->Show();
    DiagForm->Show();
    // The reply for the next message box, which is recorded in boxes instead of waiting for a
    // user.
    answers = {mrNo};
    DiagForm->ExitBtn->click();
    // Has to stop the test on failure, because the lines below index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    // The question belongs to the window whose button was pressed, not to the main window it would
    // close.
    EXPECT_EQ(boxes[0].owner, DiagForm);
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(DiagForm->isVisible());

    answers = {mrYes};
    DiagForm->ExitBtn->click();
    EXPECT_FALSE(MainForm->isVisible());
    // Not closed first: its close handler does not run.
    EXPECT_TRUE(DiagForm->isVisible());
    EXPECT_TRUE(DiagForm->FormShown);
    hideAll();
}
