// A message box opens centred on the window it belongs to, on a real X
// server. A window manager takes a new window over in two steps: it puts the
// window into its frame, where the window stands at the screen's origin, and
// places the frame afterwards. A report of the box's place that the program
// handles between the two has the box at the origin, its frame reaching off
// the screen: the box must not be moved from there to the screen's corner.
// Without a manager the test takes the manager's part itself and holds that
// moment until the program has handled every report; under openbox, whose
// steps it cannot hold, it checks where openbox shows the box.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPoint>
#include <QRect>

#include <cstdlib>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "stepped_window_manager.h"
#include "test_application.h"
#include "window_keys.h"
#include "x_mark_watch.h"
#include "x_probe.h"
#include "x_server_session.h"

namespace {

QRect placeRectOf(const xcb_rectangle_t& r) { return {r.x, r.y, r.width, r.height}; }

class MessageBoxPlace : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        previousHook_ = setMessageBoxHook({});
        ASSERT_TRUE(x_.connected());
        marks_ = std::make_unique<cXMarkWatch>(x_.markType());
        owner_ = std::make_unique<TForm>();
        owner_->setWindowTitle(QStringLiteral("Owner"));
        owner_->setGeometry(300, 180, 640, 420);
    }
    void TearDown() override {
        owner_.reset();
        marks_.reset();
        setMessageBoxHook(previousHook_);
    }

    // Returns once the program has handled everything it was sent so far,
    // the manager's reports included; the stepped manager serves what the
    // program asks meanwhile, and counts it in served. Qt hands what it made
    // of the X events it handled in one pass of the event loop to the
    // windows in the next pass: a second mark, sent once the first was
    // handled, is handled only after that.
    bool handledEverything(QWidget& window, cSteppedWindowManager* manager, int& served) {
        if (manager && !manager->sync()) return false;
        if (!x_.syncWithWindowManager()) return false;
        for (int mark = 0; mark < 2; ++mark) {
            const int marks = marks_->seen();
            if (!x_.sendMark(static_cast<xcb_window_t>(window.winId()))) return false;
            const bool handled = pumpEventsUntil(
                [&] {
                    if (manager) served += manager->serve();
                    return marks_->seen() > marks;
                },
                20000);
            if (!handled) return false;
        }
        return true;
    }

    // Returns once the box has settled: the program asks nothing more of the
    // stepped manager (a pass in which it handled everything and asked
    // nothing). Another manager is asked twice: it frames the box, the box
    // may answer that, the manager carries the answer out.
    bool settled(QWidget& window, cSteppedWindowManager* manager) {
        if (!manager) {
            int unknown = 0;
            return handledEverything(window, nullptr, unknown) && handledEverything(window, nullptr, unknown);
        }
        for (int pass = 0; pass < 20; ++pass) {
            int served = 0;
            if (!handledEverything(window, manager, served)) return false;
            if (served == 0) return true;
        }
        return false;
    }

    cXProbe x_;
    std::unique_ptr<cXMarkWatch> marks_;
    std::unique_ptr<TForm> owner_;

private:
    MessageBoxHook previousHook_;
};

}  // namespace

TEST_F(MessageBoxPlace, ABoxOpensCentredOnItsWindowWhateverTheManagerReportsMeanwhile) {
    owner_->Show();
    ASSERT_TRUE(hasTheKeys(x_, *owner_));
    xcb_rectangle_t ownerInside{}, ownerFrame{};
    ASSERT_TRUE(x_.placeOf(static_cast<xcb_window_t>(owner_->winId()), ownerInside, ownerFrame));
    const QRect owner = placeRectOf(ownerFrame);

    // The owner is shown first: the manager takes only the box over.
    auto manager = std::make_unique<cSteppedWindowManager>();
    if (!manager->start()) {
        ASSERT_FALSE(cXServerSession::requestedWindowManager().empty()) << manager->why();
        manager.reset();
    }
    std::optional<QRect> shown;
    whenModal([&] {
        const cModalAnswerGuard answer;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box runs";
        const auto window = static_cast<xcb_window_t>(box->winId());
        if (manager) {
            ASSERT_TRUE(pumpEventsUntil(
                [&] {
                    manager->serve();
                    return manager->asksToBeShown(window);
                },
                20000))
                << "the box never asked to be shown";
            // The program hears where the box stands as it asked to, as it
            // does when the manager takes its time. (Qt handles only the last
            // of the reports of a window that wait together.)
            int served = 0;
            ASSERT_TRUE(handledEverything(*box, manager.get(), served)) << "the program never handled its reports";
            ASSERT_TRUE(manager->takeOver(window));
            // The moment: the box stands at the screen's origin in its frame,
            // and the program handles what it hears of that.
            ASSERT_TRUE(handledEverything(*box, manager.get(), served)) << "the program never handled its reports";
            ASSERT_TRUE(manager->place(window));
        }
        ASSERT_TRUE(settled(*box, manager.get())) << "the box never settled";
        xcb_rectangle_t inside{}, frame{};
        ASSERT_TRUE(x_.placeOf(window, inside, frame));
        shown = placeRectOf(inside);
        QAbstractButton* no = box->button(QMessageBox::No);
        ASSERT_NE(no, nullptr);
        no->click();
    });
    const int result = MessageBox(owner_.get(), QStringLiteral("Do you really want to\nquit program?"),
                                  TMsgIcon::Warning, TMsgButtons::YesNo);
    manager.reset();
    EXPECT_EQ(result, mrNo);
    ASSERT_TRUE(shown.has_value());
    // Centred to the pixel, as the box's own place was reckoned.
    const QPoint off = shown->center() - owner.center();
    EXPECT_LE(std::abs(off.x()), 1) << "the box stands at " << shown->x() << "," << shown->y();
    EXPECT_LE(std::abs(off.y()), 1) << "the box stands at " << shown->x() << "," << shown->y();
}
