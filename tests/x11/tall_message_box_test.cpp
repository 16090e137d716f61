// A message box taller than the screen on a real X server, under a window
// manager and without: all the manager draws round it, its first line and its
// buttons are on the screen, and the keys answer it. A manager's frame is
// known only once the manager has taken the window, after the box was shown:
// the box fits again then.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRect>
#include <QRegion>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"
#include "window_keys.h"
#include "x_box_test.h"

namespace {

// The close's record of many settings: one line each.
QString tallCloseRecord(int settings) {
    QStringList lines;
    for (int i = 1; i <= settings; ++i) lines << QStringLiteral("\"Injector %1 correction\" was not written.").arg(i);
    return QStringLiteral("Not every change was taken by the controller:\n\n") + lines.join(QLatin1Char('\n'));
}

// How the box stands on the screen, as the X server has it.
struct sTallBoxOnScreen {
    bool seen = false;
    bool placed = false;          // the server knows where it is
    bool frameOnScreen = false;
    bool firstLineShown = false;
    bool buttonsShown = false;
};

class TallMessageBox : public cXBoxTest {
protected:
    // Returns once the window manager has handled everything asked of it
    // and the program everything it was sent meanwhile.
    bool settled(QWidget& window) {
        if (!x_.syncWithWindowManager()) return false;
        return markHandled(window);
    }

    // Runs step on the message box once it runs and has the keys, then
    // answers it with Enter, typed as the user types it.
    void onNextBox(const std::function<void(QMessageBox*)>& step, bool& answered) {
        whenModal([this, step, &answered] {
            // The key reaches the box through the X server, after the callback.
            const cModalAnswerGuard answer(QApplication::activeModalWidget(), kTypedAnswerMs);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box runs";
            ASSERT_TRUE(hasTheKeys(x_, *box)) << "the box never had the keys";
            step(box);
            if (!::testing::Test::HasFatalFailure()) answered = x_.typeKey(xkey::enter);
        });
    }

    // Returns once the window manager has applied what the box asked of it
    // on the last report: the manager frames the window, the box fits again
    // with the frame, the manager applies that.
    bool boxSettled(QMessageBox& box) {
        const bool both = settled(box) && settled(box);
        // As the user sees it: once what the program posted itself on the
        // way is done (its layout's requests).
        QCoreApplication::sendPostedEvents();
        return both;
    }

    // How the box stands on the screen, as the X server has it.
    sTallBoxOnScreen lookAt(QMessageBox* box) {
        sTallBoxOnScreen seen;
        seen.seen = true;
        xcb_rectangle_t inside{}, frame{};
        seen.placed = x_.placeOf(static_cast<xcb_window_t>(box->winId()), inside, frame);
        const QRect screen = rectOf(x_.screen());
        seen.frameOnScreen = screen.contains(rectOf(frame));
        const QPoint origin(inside.x, inside.y);
        // A part of a widget shown whole: not clipped by the widgets it lies
        // in, and on the screen.
        const auto shown = [&](QWidget* w, const QRect& part) {
            const QRect onScreen(origin + w->mapTo(box, part.topLeft()), part.size());
            return (QRegion(part) - w->visibleRegion()).isEmpty() && screen.contains(onScreen);
        };
        if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QRect c = text->contentsRect();
            seen.firstLineShown = shown(text, QRect(c.left(), c.top(), c.width(), text->fontMetrics().lineSpacing()));
        }
        seen.buttonsShown = !box->buttons().isEmpty();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttonsShown = seen.buttonsShown && b->isEnabled() && shown(b, b->rect());
        }
        return seen;
    }
};

}  // namespace

TEST_F(TallMessageBox, ItsFrameFirstLineAndButtonsAreOnTheScreen) {
    const QRect screen = rectOf(x_.screen());
    const struct {
        const char* name;
        std::optional<QRect> owner;   // none: a box of no window's
    } cases[] = {
        {"of no window's", std::nullopt},
        // Centred on it, the box would stand out of the screen on three sides.
        {"over a window in the screen's corner",
         QRect(screen.right() - 300, screen.bottom() - 200, 260, 160)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TForm> owner;
        if (c.owner) {
            owner = std::make_unique<TForm>();
            owner->setGeometry(*c.owner);
            owner->Show();
            ASSERT_TRUE(hasTheKeys(x_, *owner));
        }
        sTallBoxOnScreen seen;
        bool answered = false;
        onNextBox(
            [&](QMessageBox* box) {
                ASSERT_TRUE(boxSettled(*box));
                seen = lookAt(box);
            },
            answered);
        // Taller than the screen, whatever font the machine has.
        const int result = MessageBox(owner.get(), tallCloseRecord(screen.height() / 4), TMsgIcon::Warning, TMsgButtons::Ok);
        ASSERT_TRUE(seen.seen);
        EXPECT_TRUE(seen.placed);
        EXPECT_TRUE(seen.frameOnScreen);
        EXPECT_TRUE(seen.firstLineShown);
        EXPECT_TRUE(seen.buttonsShown);
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, mrOk);
    }
}

TEST_F(TallMessageBox, StaysWhereTheUserMovesIt) {
    const QRect screen = rectOf(x_.screen());
    // Its top where the screen's bottom part starts: most of it below.
    const int movedTo = screen.bottom() - 150;
    std::optional<QRect> frameMoved;
    bool answered = false;
    onNextBox(
        [&](QMessageBox* box) {
            ASSERT_TRUE(boxSettled(*box));
            const auto window = static_cast<xcb_window_t>(box->winId());
            xcb_rectangle_t inside{}, frame{};
            ASSERT_TRUE(x_.placeOf(window, inside, frame));
            ASSERT_TRUE(x_.moveAsTheUser(window, frame.x, movedTo));
            ASSERT_TRUE(boxSettled(*box));
            ASSERT_TRUE(x_.placeOf(window, inside, frame));
            frameMoved = rectOf(frame);
        },
        answered);
    const int result = MessageBox(nullptr, tallCloseRecord(screen.height() / 4), TMsgIcon::Warning, TMsgButtons::Ok);
    ASSERT_TRUE(frameMoved.has_value());
    EXPECT_EQ(frameMoved->top(), movedTo);
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, mrOk);
}
