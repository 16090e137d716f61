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

// Text typed into fields of any window and not committed cannot be written
// while no controller is connected: a quit that moves no focus (Esc, the
// window manager's close) names it in the question, so it is not dropped
// without a word. Nothing typed, nothing named.
TEST_F(MainQuit, TypedTextThatCannotBeWrittenIsNamedInTheQuitQuestion) {
    createWorkspaceWindows();
    std::vector<QString> asked;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        asked.push_back(request.text);
        return int(mrNo);
    });
    TMainForm* w = freshShownWindow();
    QTest::keyClicks(ConfigForm->DisplacementED, QStringLiteral("1850"));
    w->MakeED->setFocus();
    QTest::keyClicks(w->MakeED, QStringLiteral("Octavia"));
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    w->windowHandle()->close();
    const QString named = QStringLiteral(
        "Typed and not written, as no controller is connected: \"Displacement [cm3]\" 1850, \"Make\" Octavia.\n\n"
        "Do you really want to\nquit program?");
    EXPECT_EQ(asked, (std::vector<QString>{named, named}));

    // Committed (Enter), it was said on its window's line already.
    QTest::keyClick(w->MakeED, Qt::Key_Return);
    QTest::keyClick(ConfigForm->DisplacementED, Qt::Key_Return);
    asked.clear();
    QTest::keyClick(w->MakeED, Qt::Key_Escape);
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("Do you really want to\nquit program?")}));
}
