// The visualisation window's frame: its tool bar on a wide screen, its keys,
// the way to the other windows and out of the program, the charting tool's
// button.

#include <QKeyEvent>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/common/Gui_workspace_toolbar.h"
#include "display_fixture.h"
#include "framework/Bs_result.h"
#include "main_window_fixture.h"
#include "platform/base/Msw_ini_file.h"

using namespace display_test;

namespace {

// Counts the presses of one key that reach a control (a modifier's own
// press reaches it anyway).
class KeyCounter : public QObject {
public:
    // Set anew for each case before the key goes out. With 0 no press of the keys used here is
    // counted.
    int key = 0;
    int presses = 0;
    // Returning false lets the event go on to the control, so counting does not change what the
    // key does.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key) ++presses;
        return false;
    }
};

// Walks the buttons from left to right: the first starts at 0, each next one starts where the one
// before it ends, and the last ends 4 pixels before the bar's right edge.
void expectPackedToolBar(const TDisplayForm& w) {
    EXPECT_EQ(w.VrHyperButton1->x(), 0);
    const QWidget* previous = w.VrHyperButton1;
    for (const QWidget* b : {static_cast<const QWidget*>(w.ConfigBtn), static_cast<const QWidget*>(w.CalibBtn),
                             static_cast<const QWidget*>(w.DisplayBtn), static_cast<const QWidget*>(w.DiagnBtn),
                             static_cast<const QWidget*>(w.ToolButton1), static_cast<const QWidget*>(w.ExitBtn)}) {
        EXPECT_EQ(b->x(), previous->x() + previous->width()) << b->objectName().toStdString();
        previous = b;
    }
    // QRect::right() is the last pixel inside, x + width - 1, hence the + 1. On a bar of 1280 the
    // last pixel of ExitBtn is 1275, and 1275 + 1 = 1280 - 4.
    EXPECT_EQ(w.ExitBtn->geometry().right() + 1, w.ToolBar1->width() - 4);
}

}  // namespace

TEST_F(DisplayWindowTest, OnAWideScreenTheToolBarEndsFourPixelsBeforeItsEdge) {
    const TDisplayForm& w = *window;
    // The widths 163 and 74 below hold for this window width, so another width stops the test
    // here.
    ASSERT_EQ(w.width(), 1280);
    EXPECT_EQ(w.ToolBar1->width(), 1280);
    // The buttons keep their rescaled widths: 1280 / 1024 of the design's.
    EXPECT_EQ(w.ConfigBtn->width(), 163);
    EXPECT_EQ(w.ExitBtn->width(), 74);
    expectPackedToolBar(w);
    // Each pass starts from the layout the pass before it left, and 1024 after 1600 makes the bar
    // shrink as well as grow. Positions that were merely shifted from the old ones would show up
    // here.
    for (int width : {1600, 1024, 2560}) {
        SCOPED_TRACE(width);
        // Just the bar is resized, not the window, so the layout is asked for by hand.
        window->ToolBar1->resize(width, window->ToolBar1->height());
        window->layOutToolBar();
        expectPackedToolBar(w);
    }
}

TEST_F(DisplayWindowTest, TheKeysOfTheWindow) {
    show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A focused button is clicked by Space. The count stays at 0 only if the window takes the key
    // before the button can act on it.
    int configClicks = 0;
    QObject::connect(window->ConfigBtn, &QAbstractButton::clicked, [&] { ++configClicks; });
    KeyCounter counter;
    window->ConfigBtn->installEventFilter(&counter);
    const std::string capture = (std::filesystem::temp_directory_path() / "karsolin-display-keys.dat").string();

    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool captureOpen;
        int phaseAfter;       // phaseCounter starts at 5
        int captureClicks;
        bool reachesControl;
    };
    // The phase tells the outcomes apart: from 5, Space counts up to 6, stopping a capture sets 0,
    // and the other keys leave 5. A capture click is expected only for F7 with no capture open.
    const Case cases[] = {
        {"Space marks a phase and is consumed", Qt::Key_Space, {}, false, 6, 0, false},
        {"Shift+Space too", Qt::Key_Space, Qt::ShiftModifier, false, 6, 0, false},
        {"F7 starts a capture", Qt::Key_F7, {}, false, 5, 1, true},
        {"F7 stops an open capture", Qt::Key_F7, {}, true, 0, 0, true},
        {"F12 switches the fuel (no connection: nothing)", Qt::Key_F12, {}, false, 5, 0, true},
        {"Shift+F12", Qt::Key_F12, Qt::ShiftModifier, false, 5, 0, true},
        {"Ctrl+F12", Qt::Key_F12, Qt::ControlModifier, false, 5, 0, true},
        {"F2", Qt::Key_F2, {}, false, 5, 0, true},
        {"F4", Qt::Key_F4, {}, false, 5, 0, true},
        {"F6", Qt::Key_F6, {}, false, 5, 0, true},
        {"Escape", Qt::Key_Escape, {}, false, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phaseCounter = 5;
        window->captureClicks = 0;
        counter.presses = 0;
        counter.key = c.key;
        if (c.captureOpen) {
            // The recording window only counts capture clicks and opens nothing, so the case that
            // stops a capture has to open the stream itself.
            ASSERT_EQ(window->captureStream.create(capture, ""), errOk);
        }
        // The answer is dropped here; the one that counts is asked after the key.
        live.changeEvent()->isSet();
        window->activateWindow();
        // The key goes to a focused button and not to the window itself, which shows that the
        // window gets its keys while a control has the focus.
        window->ConfigBtn->setFocus();
        QTest::keyClick(window->ConfigBtn, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(phaseCounter, c.phaseAfter);
        EXPECT_EQ(window->captureClicks, c.captureClicks);
        EXPECT_EQ(counter.presses > 0, c.reachesControl);
        if (c.captureOpen) {
            EXPECT_EQ(window->PhaseLL->text(), QStringLiteral("Phase: 0"));
            EXPECT_FALSE(window->captureStream.is_open());
        }
        // Nothing else: no button pressed, the window stays, no write.
        EXPECT_EQ(configClicks, 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->shown);
        EXPECT_FALSE(live.changeEvent()->isSet());
        EXPECT_EQ(live.controller.control.getWriteRequest(), 0);
    }
    std::filesystem::remove(capture);
}

TEST_F(DisplayWindowTest, TheChartingToolsButtonIsSetVisibleOnlyWithTheToolYetNeverReachesTheScreen) {
    namespace fs = std::filesystem;
    const fs::path tool = fs::temp_directory_path() / "karsolin-display-chart-tool";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // mode is changed.
    std::ofstream(tool) << "#!/bin/sh\n";
    ::chmod(tool.c_str(), 0755);
    cIniFile ini("");
    cIniFile* saved = gIniFile;
    // The global points to a local object until it is put back at the end. The checks in the loop
    // are EXPECTs, which do not return early, so a failed one still reaches that line.
    gIniFile = &ini;
    struct Case {
        std::string setting;
        bool setVisible;
    };
    // The last case names the same file without its directory, and that is not enough to find the
    // tool.
    const Case cases[] = {{"", false}, {tool.string(), true}, {"karsolin-display-chart-tool", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ini.setText("[Config]\nChartingTool=" + c.setting + "\n");
        // Built anew after the setting is written, since the fixture's window was made before this
        // ini file was in place.
        window = std::make_unique<RecordingDisplayForm>();
        show();
        // isHidden() tells the button's own setting, while isVisible() also needs its parents on
        // the screen. With the full path the button is therefore neither hidden nor visible.
        EXPECT_EQ(window->GrapherBtn->isHidden(), !c.setVisible);
        EXPECT_FALSE(window->GrapherBtn->isVisible());
        EXPECT_FALSE(window->statusGB->isVisible());
        window->Close();
    }
    gIniFile = saved;
    fs::remove(tool);
}

namespace {

class DisplayToolBar : public main_window_test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
        createMainWindow()->formsCreated = true;
    }
    // Clears the screen between cases, so that a target found visible was shown by the click and
    // not left over from an earlier case.
    static void hideAll() {
        for (TForm* f : {static_cast<TForm*>(MainForm), static_cast<TForm*>(ConfigForm),
                         static_cast<TForm*>(CalibForm), static_cast<TForm*>(DisplayForm),
                         static_cast<TForm*>(DiagForm)}) {
            f->hide();
        }
    }
};

}  // namespace

TEST_F(DisplayToolBar, EachButtonClosesTheWindowAndShowsItsWorkspaceWithItsOwnButtonActive) {
    struct Case {
        const char* name;
        QAbstractButton* button;
        TForm* target;
        QWidget* active;
    };
    // The last row is the window's own button: the target is DisplayForm itself, it must stay
    // open, and the null skips the check of the active control.
    const Case cases[] = {
        {"Options", DisplayForm->VrHyperButton1, MainForm, MainForm->VrHyperButton1},
        {"Configuration", DisplayForm->ConfigBtn, ConfigForm, ConfigForm->ConfigBtn},
        {"Calibration", DisplayForm->CalibBtn, CalibForm, CalibForm->CalibBtn},
        {"Diagnostics", DisplayForm->DiagnBtn, DiagForm, DiagForm->DiagnBtn},
        {"Visualization: its own, no action", DisplayForm->DisplayBtn, DisplayForm, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hideAll();
        MainForm->DisplayBtnClick(nullptr);
        ASSERT_TRUE(DisplayForm->shown);
        QTest::mouseClick(c.button, Qt::LeftButton);
        // Lets events still queued after the click run before the windows are looked at.
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.target->isVisible());
        const bool stays = c.target == DisplayForm;
        EXPECT_EQ(DisplayForm->isVisible(), stays);
        EXPECT_EQ(DisplayForm->shown, stays);
        if (c.active) {
            EXPECT_EQ(c.target->ActiveControl(), c.active);
        }
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(DisplayToolBar, XAsksBeforeQuittingAndNoChangesNothing) {
    hideAll();
    // The main window is on the screen first, so that its staying after No and its going after Yes
    // can both be seen.
    MainForm->Show();
    MainForm->DisplayBtnClick(nullptr);
    answers = {mrNo};
    QTest::mouseClick(DisplayForm->ExitBtn, Qt::LeftButton);
    // Fatal, because the lines below read the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_EQ(boxes[0].owner, DisplayForm);
    EXPECT_TRUE(DisplayForm->isVisible());
    EXPECT_TRUE(DisplayForm->shown);
    EXPECT_TRUE(MainForm->isVisible());

    answers = {mrYes};
    QTest::mouseClick(DisplayForm->ExitBtn, Qt::LeftButton);
    // The list is not emptied between the clicks: one box from the No and one from the Yes.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(MainForm->isVisible());   // closing the main window ends the program
}
