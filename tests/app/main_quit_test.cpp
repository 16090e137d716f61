// Every way to close the main window goes through the quit question, as Esc
// does: the window manager's close (its button, or Alt+F4 under one) reaches
// the window as a close the program did not make itself. (tests/x11 closes it
// through a real X server, with a window manager and without.)

#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

class MainQuit : public MainWindowFixture {
protected:
    // A main window of its own for each case: an answered Yes ends it.
    TMainForm* freshShownWindow() {
        destroyMainWindow();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
};

}  // namespace

TEST_F(MainQuit, EveryWayToCloseTheMainWindowAsksTheQuitQuestionOnce) {
    createWorkspaceWindows();
    const struct {
        const char* name;
        std::function<void(TMainForm&)> close;
    } ways[] = {
        {"Esc", [](TMainForm& w) {
             w.MechanicED->setFocus();
             QTest::keyClick(w.MechanicED, Qt::Key_Escape);
         }},
        {"the window manager's close", [](TMainForm& w) { w.windowHandle()->close(); }},
        {"a workspace's quit button", [](TMainForm&) { DisplayForm->ExitBtnClick(); }},
    };
    enum class eAnswer { no, yes, signalMeanwhile };
    const struct {
        const char* name;
        eAnswer answer;
        bool closes;
    } answers[] = {
        {"No", eAnswer::no, false},
        {"Yes", eAnswer::yes, true},
        // A signal to end comes while the question waits for its answer: the
        // program ends all the same, whatever the box gives back.
        {"a signal to end meanwhile", eAnswer::signalMeanwhile, true},
    };
    std::vector<sMessageBoxRequest> asked;
    eAnswer answer = eAnswer::no;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        asked.push_back(request);
        // What the program's signal handling does.
        if (answer == eAnswer::signalMeanwhile) MainForm->closeWithoutAsking();
        return int(answer == eAnswer::yes ? mrYes : mrNo);
    });
    for (const auto& way : ways) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(way.name) + ", answered " + a.name);
            TMainForm* w = freshShownWindow();
            asked.clear();
            answer = a.answer;
            way.close(*w);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text, QStringLiteral("Do you really want to\nquit program?"));
            EXPECT_EQ(asked[0].icon, TMsgIcon::Warning);
            EXPECT_EQ(asked[0].buttons, TMsgButtons::YesNo);
            EXPECT_EQ(w->isVisible(), !a.closes);
        }
    }
}
