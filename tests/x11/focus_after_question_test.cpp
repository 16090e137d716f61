// A window that asks a question has the keys again once it is answered, on a
// real X server, with a window manager and without: the user at the car goes
// on from the keyboard. The asking window is shaped like the drive
// calibration: a tool window of no parent's, above a workspace window that
// was active before it.

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"
#include "window_keys.h"
#include "x_probe.h"

namespace {

// A window that keeps the keys it is given, as the calibration windows do.
class TKeyRecordingForm : public TForm {
public:
    std::vector<int> keys;

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers) override {
        keys.push_back(key);
        key = 0;
    }
};

class FocusAfterQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        previousHook_ = setMessageBoxHook({});
        ASSERT_TRUE(x_.connected());
        workspace_ = std::make_unique<TForm>();
        workspace_->setWindowTitle(QStringLiteral("Workspace"));
        workspace_->setGeometry(0, 0, 800, 600);
        asker_ = std::make_unique<TKeyRecordingForm>();
        asker_->setWindowFlag(Qt::Tool, true);
        asker_->setKeyPreview(true);
        asker_->setWindowTitle(QStringLiteral("Asker"));
        asker_->setGeometry(0, 120, 600, 400);
    }
    void TearDown() override {
        asker_.reset();
        workspace_.reset();
        setMessageBoxHook(previousHook_);
    }

    // Answers the message box that runs once it has the keys, with a key.
    void answerNextBoxWith(std::uint32_t keysym, bool& answered) {
        whenModal([this, keysym, &answered] {
            // The key reaches the box through the X server, after the callback.
            const cModalAnswerGuard answer(QApplication::activeModalWidget(), kTypedAnswerMs);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box runs";
            ASSERT_TRUE(hasTheKeys(x_, *box)) << "the box never had the keys";
            answered = x_.typeKey(keysym);
        });
    }

    cXProbe x_;
    std::unique_ptr<TForm> workspace_;
    std::unique_ptr<TKeyRecordingForm> asker_;

private:
    MessageBoxHook previousHook_;
};

}  // namespace

TEST_F(FocusAfterQuestion, TheToolWindowThatAskedHasTheKeysAgain) {
    const struct {
        const char* name;
        bool ownerNamed;           // the stop question names its window, the hand-over none
        std::uint32_t answerKey;   // Escape: No, Enter: Yes
        int expected;
    } cases[] = {
        {"asked for itself, answered No", true, xkey::escape, mrNo},
        {"asked for no window, answered Yes", false, xkey::enter, mrYes},
    };
    // The workspace is where the user starts the calibration from.
    workspace_->Show();
    ASSERT_TRUE(hasTheKeys(x_, *workspace_));
    // Shown as the drive calibration is: the workspace under it is shown
    // too, and the calibration window comes to the front.
    asker_->Show();
    workspace_->Show();
    asker_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asker_.get()));
    ASSERT_TRUE(hasTheKeys(x_, *asker_));
    // The window manager's own move of the focus and the program's race: a
    // calibration asks again and again, and so does the test, so that a
    // fault shows whichever way one race goes.
    for (int round = 1; round <= 4; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            bool answered = false;
            answerNextBoxWith(c.answerKey, answered);
            const int result = MessageBox(c.ownerNamed ? asker_.get() : nullptr, QStringLiteral("Go on?"),
                                          TMsgIcon::Question, TMsgButtons::YesNo);
            ASSERT_TRUE(answered);
            EXPECT_EQ(result, c.expected);
            ASSERT_TRUE(hasTheKeys(x_, *asker_));
            EXPECT_FALSE(workspace_->isActiveWindow());
            // The next key the user types reaches the window that asked.
            asker_->keys.clear();
            ASSERT_TRUE(x_.typeKey(xkey::f7));
            EXPECT_TRUE(pumpEventsUntil([&] { return !asker_->keys.empty(); }));
            EXPECT_EQ(asker_->keys, std::vector<int>{Qt::Key_F7});
        }
    }
}
