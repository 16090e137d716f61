// A message box opens centred on the window it belongs to, on a real X
// server. A window manager takes a new window over in steps: it puts the
// window into a frame, places and sizes the frame afterwards. What the
// program hears between the steps tells of a place the window will not keep:
// a report of the box handled while the box stands at the screen's origin,
// its frame reaching off the screen, must not move the box into the screen's
// corner; a frame of its owner that Qt measured while the manager was still
// making it (one pixel) must not be what the box is centred on. Without a
// manager the test takes the manager's part itself and holds each moment
// until the program has handled everything; under openbox, whose steps it
// cannot hold, it checks where openbox shows the box.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPoint>
#include <QRect>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "stepped_window_manager.h"
#include "test_application.h"
#include "window_keys.h"
#include "x_box_test.h"
#include "x_server_session.h"

namespace {

using eFramed = cSteppedWindowManager::eFramed;

class MessageBoxPlace : public cXBoxTest {
protected:
    static std::unique_ptr<TForm> makeOwner() {
        auto owner = std::make_unique<TForm>();
        owner->setWindowTitle(QStringLiteral("Owner"));
        owner->setGeometry(300, 180, 640, 420);
        return owner;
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
        const auto serve = [&] {
            if (manager) served += manager->serve();
        };
        return markHandled(window, serve) && markHandled(window, serve);
    }

    // Returns once the window has settled: the program asks nothing more of
    // the stepped manager (a pass in which it handled everything and asked
    // nothing). Another manager is asked twice: it frames the window, the
    // program may answer that, the manager carries the answer out.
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

    // Shows window and takes it over in the stepped manager's two steps,
    // holding framed until the program has handled everything; during the
    // hold, atTheHold runs.
    void showInSteps(TForm& window, cSteppedWindowManager& manager, eFramed framed,
                     const std::function<void()>& atTheHold = {}) {
        const auto id = static_cast<xcb_window_t>(window.winId());
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                manager.serve();
                return manager.asksToBeShown(id);
            },
            20000))
            << "the window never asked to be shown";
        takeOverInSteps(window, manager, framed, atTheHold);
    }

    void takeOverInSteps(QWidget& window, cSteppedWindowManager& manager, eFramed framed,
                         const std::function<void()>& atTheHold) {
        const auto id = static_cast<xcb_window_t>(window.winId());
        // The program hears where the window stands as it asked to, as it
        // does when the manager takes its time. (Qt handles only the last of
        // the reports of a window that wait together.)
        int served = 0;
        ASSERT_TRUE(handledEverything(window, &manager, served)) << "the program never handled its reports";
        ASSERT_TRUE(manager.takeOver(id, framed));
        // The moment: the program handles what it hears of the window framed so.
        ASSERT_TRUE(handledEverything(window, &manager, served)) << "the program never handled its reports";
        if (atTheHold) atTheHold();
        ASSERT_TRUE(manager.place(id));
        ASSERT_TRUE(settled(window, &manager)) << "the window never settled";
    }

    // Asks a question of owner and answers it "No" once its box has settled,
    // taken over by manager in steps, framed as the steps say, or by the
    // manager that runs. Returns where the box stood, in shown.
    void askAndLook(TForm& owner, cSteppedWindowManager* manager, eFramed framed, std::optional<QRect>& shown) {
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
                takeOverInSteps(*box, *manager, framed, {});
                if (::testing::Test::HasFatalFailure()) return;
            } else {
                ASSERT_TRUE(settled(*box, nullptr)) << "the box never settled";
            }
            xcb_rectangle_t inside{}, frame{};
            ASSERT_TRUE(x_.placeOf(window, inside, frame));
            shown = rectOf(inside);
            QAbstractButton* no = box->button(QMessageBox::No);
            ASSERT_NE(no, nullptr);
            no->click();
        });
        EXPECT_EQ(MessageBox(&owner, QStringLiteral("Do you really want to\nquit program?"), TMsgIcon::Warning,
                             TMsgButtons::YesNo),
                  mrNo);
    }

    // The box stood centred on its owner's window, to the pixel, as its own
    // place was reckoned.
    void expectCentredOn(TForm& owner, const std::optional<QRect>& shown) {
        ASSERT_TRUE(shown.has_value()) << "the box was never seen";
        xcb_rectangle_t inside{}, frame{};
        ASSERT_TRUE(x_.placeOf(static_cast<xcb_window_t>(owner.winId()), inside, frame));
        const QPoint off = shown->center() - rectOf(inside).center();
        EXPECT_LE(std::abs(off.x()), 1) << "the box stood at " << shown->x() << "," << shown->y();
        EXPECT_LE(std::abs(off.y()), 1) << "the box stood at " << shown->x() << "," << shown->y();
    }

};

}  // namespace

TEST_F(MessageBoxPlace, ABoxOpensCentredOnItsWindowWhateverTheManagerReportsMeanwhile) {
    if (!cXServerSession::requestedWindowManager().empty()) {
        const std::unique_ptr<TForm> owner = makeOwner();
        owner->Show();
        ASSERT_TRUE(hasTheKeys(x_, *owner));
        std::optional<QRect> shown;
        askAndLook(*owner, nullptr, eFramed::atTheOrigin, shown);
        expectCentredOn(*owner, shown);
        return;
    }
    const struct {
        const char* name;
        bool ownerInSteps;   // else shown before the manager runs
        eFramed box;
    } cases[] = {
        {"a report of the box at the screen's origin, its frame off the screen", false, eFramed::atTheOrigin},
        {"the owner's frame measured while the manager was making it", true, eFramed::notYetSized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TForm> owner = makeOwner();
        if (!c.ownerInSteps) {
            owner->Show();
            ASSERT_TRUE(hasTheKeys(x_, *owner));
        }
        cSteppedWindowManager manager;
        ASSERT_TRUE(manager.start()) << manager.why();
        if (c.ownerInSteps) {
            owner->Show();
            // Qt measures a window's frame as it handles a move or a resize of
            // it, as the first reports of a new window are, and keeps the
            // figure until the window is reported again: measured now, the
            // frame is the manager's pixel, and the window does not move again.
            showInSteps(*owner, manager, eFramed::notYetSized, [&] { owner->frameGeometry(); });
            if (HasFatalFailure()) return;
        }
        std::optional<QRect> shown;
        askAndLook(*owner, &manager, c.box, shown);
        expectCentredOn(*owner, shown);
    }
}
