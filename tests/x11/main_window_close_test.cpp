// Karsolin's main window closed through a real X server as the user closes
// it: by the window manager (its close button, Alt+F4) under openbox, by the
// message a window manager sends without one. The quit question comes
// first, as for Esc, and only Yes ends the program.

#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "test_application.h"
#include "x_mark_watch.h"
#include "x_probe.h"

using namespace main_window_test;

namespace {

class MainWindowClose : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(x_.connected());
        marks_ = std::make_unique<cXMarkWatch>(x_.markType());
        createWorkspaceWindows();
    }

    cXProbe x_;
    // Made once the fixture has made the application.
    std::unique_ptr<cXMarkWatch> marks_;
};

}  // namespace

TEST_F(MainWindowClose, TheWindowManagersCloseAsksTheQuitQuestionFirst) {
    const struct {
        const char* name;
        int answer;
        bool closes;
    } cases[] = {
        {"answered No", mrNo, false},
        {"answered Yes", mrYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own for each case: Yes ends it.
        destroyMainWindow();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(x_.syncWithWindowManager());
        boxes.clear();
        answers = {c.answer};
        ASSERT_TRUE(x_.closeAsTheUser(static_cast<xcb_window_t>(w->winId())));
        ASSERT_TRUE(pumpEventsUntil([&] { return !boxes.empty(); }, 20000)) << "no question";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
        EXPECT_EQ(boxes[0].owner, w);
        if (c.closes) {
            EXPECT_TRUE(pumpEventsUntil([&] { return !w->isVisible(); }, 20000));
        } else {
            // Whatever else the close would have done has happened once the
            // window manager has handled it all and the program has handled
            // what it was sent meanwhile: a mark sent after it all.
            ASSERT_TRUE(x_.syncWithWindowManager());
            const int marks = marks_->seen();
            ASSERT_TRUE(x_.sendMark(static_cast<xcb_window_t>(w->winId())));
            ASSERT_TRUE(pumpEventsUntil([&] { return marks_->seen() > marks; }, 20000)) << "the mark never came";
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(boxes.size(), 1u);
        }
    }
}
