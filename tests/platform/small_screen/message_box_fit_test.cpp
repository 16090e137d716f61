// Message boxes fit the screen they are shown on. A text taller than the
// screen's room (a load that names every setting it could not write, the
// close's record, a quit question that names many typed texts) is shown in a
// body that scrolls: the box's frame, its first line and its buttons are on
// the screen and every line can be scrolled to. The keys answer it as they
// answer any box, and a box whose text fits is shown as Qt shows it.
//
// The program's screens: a small one (800 x 600, the primary one, where a box
// of no window's opens) and a wide one (1280 x 1024) to its right. The
// offscreen platform takes them in the order of their names.

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_application.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace {

// Set before the application starts, which the first test does.
const bool screensSet = [] {
    return qputenv("QT_QPA_PLATFORM",
                   "offscreen:configfile=" KARSOLIN_SOURCE_DIR "/tests/platform/small_screen/screens.json");
}();

// The close's record: one line per setting the controller did not take.
QString closeRecord(int settings) {
    QStringList lines;
    for (int i = 1; i <= settings; ++i) {
        lines << QStringLiteral("\"Injector %1 correction\" was not written.").arg(i);
    }
    return QStringLiteral("Not every change was taken by the controller:\n\n") + lines.join(QLatin1Char('\n'));
}

// A quit question that names many typed texts in one paragraph.
QString quitQuestionNaming(int texts) {
    QStringList names;
    for (int i = 1; i <= texts; ++i) names << QStringLiteral("\"Reducer temperature %1\" 72").arg(i);
    return QStringLiteral("Typed and not written, as no controller is connected: %1.").arg(names.join(QStringLiteral(", "))) +
           QStringLiteral("\n\nDo you really want to\nquit program?");
}

QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name) return s;
    }
    return nullptr;
}

// Whether all of a rectangle of a widget is shown: not clipped by the widgets
// it lies in, and on the screen's room.
bool wholeOnScreen(QWidget* widget, const QRect& part, const QRect& room) {
    const bool unclipped = (QRegion(part) - widget->visibleRegion()).isEmpty();
    return unclipped && room.contains(QRect(widget->mapToGlobal(part.topLeft()), part.size()));
}

// How a running message box stands on its screen.
struct sBoxOnScreen {
    bool seen = false;
    QString screen;
    bool scrolls = false;
    bool frameOnScreen = false;
    bool firstLineShown = false;
    bool buttonsShown = false;       // each whole on the screen, and enabled
    bool lastLineReachable = false;  // shown once the body is scrolled to its end
    QString text;                    // the text the box shows
    Qt::TextInteractionFlags textFlags;
};

sBoxOnScreen lookAt(QMessageBox* box) {
    sBoxOnScreen s;
    s.seen = true;
    QScreen* screen = box->screen();
    s.screen = screen->name();
    const QRect room = screen->availableGeometry();
    s.frameOnScreen = room.contains(box->frameGeometry());
    auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!text) return s;
    s.text = text->text();
    s.textFlags = text->textInteractionFlags();
    const int line = text->fontMetrics().lineSpacing();
    const QRect inside = text->contentsRect();
    s.firstLineShown = wholeOnScreen(text, QRect(inside.left(), inside.top(), inside.width(), line), room);
    s.buttonsShown = !box->buttons().isEmpty();
    for (QAbstractButton* b : box->buttons()) {
        s.buttonsShown = s.buttonsShown && b->isVisible() && b->isEnabled() && wholeOnScreen(b, b->rect(), room);
    }
    auto* body = box->findChild<QScrollArea*>();
    s.scrolls = body != nullptr;
    if (body) body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    s.lastLineReachable = wholeOnScreen(text, QRect(inside.left(), inside.bottom() + 1 - line, inside.width(), line), room);
    if (body) body->verticalScrollBar()->setValue(0);
    return s;
}

class MessageBoxOnTheScreen : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        setApplicationTitle(QStringLiteral("Karsolin"));
        previousHook_ = setMessageBoxHook({});
    }
    void TearDown() override { setMessageBoxHook(previousHook_); }

    // Runs look on the message box once it runs, then closes it with key,
    // typed where the keys go (or into its body). A key answers at once: the
    // guard reports a box the key left open, and answers a box that a failed
    // check left.
    static void onNextBox(const std::function<void(QMessageBox*)>& look, int key, bool typedInBody = false) {
        whenModal([=] {
            const cModalAnswerGuard answer;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box runs";
            ASSERT_TRUE(pumpEventsUntil([box] { return QApplication::activeWindow() == box; }, 2000))
                << "the box never became the active window";
            // As the user sees it: once what its showing posted is done (its
            // layout's requests).
            QCoreApplication::processEvents();
            look(box);
            QWidget* to = QApplication::focusWidget();
            if (typedInBody) {
                auto* body = box->findChild<QScrollArea*>();
                ASSERT_NE(body, nullptr) << "the box has no body that scrolls";
                body->setFocus(Qt::MouseFocusReason);
                to = body;
            }
            ASSERT_NE(to, nullptr) << "no widget of the box has the keys";
            QTest::keyClick(to, Qt::Key(key));
        });
    }

private:
    MessageBoxHook previousHook_;
};

}  // namespace

TEST_F(MessageBoxOnTheScreen, ATallTextScrollsInABoxThatFitsItsScreen) {
    ASSERT_NE(screenNamed(QStringLiteral("small")), nullptr);
    ASSERT_EQ(QGuiApplication::primaryScreen()->name(), QStringLiteral("small"));
    const struct {
        const char* name;
        QString text;
        TMsgButtons buttons;
        std::optional<QRect> owner;   // none: a box of no window's
        const char* screen;           // the one it is shown on
        bool scrolls;
    } cases[] = {
        {"the close's record of 40 settings, of no window's", closeRecord(40), TMsgButtons::Ok, std::nullopt, "small",
         true},
        // Centred on its owner it would stand out of the screen on three sides.
        {"the quit question naming 80 texts, over a window in the small screen's corner", quitQuestionNaming(80),
         TMsgButtons::YesNo, QRect(520, 420, 260, 160), "small", true},
        {"the close's record of 40 settings, over a window on the wide screen", closeRecord(40), TMsgButtons::Ok,
         QRect(1200, 300, 500, 400), "wide", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TForm> owner;
        if (c.owner) {
            owner = std::make_unique<TForm>();
            owner->setGeometry(*c.owner);
            owner->Show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
        }
        sBoxOnScreen seen;
        onNextBox([&seen](QMessageBox* box) { seen = lookAt(box); }, Qt::Key_Return);
        const int result = MessageBox(owner.get(), c.text, TMsgIcon::Warning, c.buttons);
        EXPECT_EQ(result, c.buttons == TMsgButtons::Ok ? mrOk : mrYes);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.screen, QString::fromLatin1(c.screen));
        EXPECT_EQ(seen.scrolls, c.scrolls);
        EXPECT_TRUE(seen.frameOnScreen);
        EXPECT_TRUE(seen.firstLineShown);
        EXPECT_TRUE(seen.buttonsShown);
        EXPECT_TRUE(seen.lastLineReachable);
        // The whole text, readable and selectable as in any message box.
        EXPECT_EQ(seen.text, c.text);
        QMessageBox plain;
        EXPECT_EQ(seen.textFlags, plain.textInteractionFlags());
    }
}

TEST_F(MessageBoxOnTheScreen, TheKeysAnswerATallBoxAsAShortOne) {
    const QString tall = closeRecord(60);
    const QString shortText = QStringLiteral("Go on?");
    const struct {
        TMsgButtons buttons;
        int key;
        int result;
    } cases[] = {
        {TMsgButtons::Ok, Qt::Key_Return, mrOk},
        {TMsgButtons::Ok, Qt::Key_Escape, mrOk},
        {TMsgButtons::OkCancel, Qt::Key_Return, mrOk},
        {TMsgButtons::OkCancel, Qt::Key_Escape, mrCancel},
        {TMsgButtons::YesNo, Qt::Key_Return, mrYes},
        {TMsgButtons::YesNo, Qt::Key_Escape, mrNo},
        {TMsgButtons::YesNoCancel, Qt::Key_Return, mrYes},
        {TMsgButtons::YesNoCancel, Qt::Key_Escape, mrCancel},
    };
    const struct {
        const char* name;
        const QString& text;
        bool typedInBody;   // the user scrolled it by the keys first
    } ways[] = {
        {"a short box", shortText, false},
        {"a tall box", tall, false},
        {"a tall box, typed in its body", tall, true},
    };
    for (const auto& c : cases) {
        for (const auto& way : ways) {
            SCOPED_TRACE(testing::Message() << way.name << ", buttons " << int(c.buttons) << ", key " << c.key);
            bool scrolls = false;
            onNextBox([&scrolls](QMessageBox* box) { scrolls = box->findChild<QScrollArea*>() != nullptr; }, c.key,
                      way.typedInBody);
            EXPECT_EQ(MessageBox(nullptr, way.text, TMsgIcon::Question, c.buttons), c.result);
            EXPECT_EQ(scrolls, &way.text == &tall);
        }
    }
}

TEST_F(MessageBoxOnTheScreen, ABoxWhoseTextFitsIsShownAsQtShowsIt) {
    const struct {
        const char* name;
        QString text;
        TMsgIcon icon;
        QMessageBox::Icon qtIcon;
    } cases[] = {
        {"one line", QStringLiteral("The vehicle data file was written to the controller."), TMsgIcon::Information,
         QMessageBox::Information},
        {"a wrapped paragraph", quitQuestionNaming(12), TMsgIcon::Warning, QMessageBox::Warning},
        // As tall as fits the small screen, with the frame and the buttons.
        {"the close's record of 33 settings", closeRecord(33), TMsgIcon::Warning, QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As Qt shows it.
        QImage expected;
        whenModal([&expected] {
            const cModalAnswerGuard answer;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box runs";
            ASSERT_TRUE(pumpEventsUntil([box] { return QApplication::activeWindow() == box; }))
                << "the box never became the active window";
            expected = box->grab().toImage();
            box->accept();
        });
        QMessageBox plain(c.qtIcon, QStringLiteral("Karsolin"), c.text, QMessageBox::Ok);
        plain.exec();
        ASSERT_FALSE(expected.isNull());

        QImage shown;
        bool scrolls = true;
        onNextBox(
            [&](QMessageBox* box) {
                scrolls = box->findChild<QScrollArea*>() != nullptr;
                shown = box->grab().toImage();
            },
            Qt::Key_Return);
        EXPECT_EQ(MessageBox(nullptr, c.text, c.icon, TMsgButtons::Ok), mrOk);
        EXPECT_FALSE(scrolls);
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_TRUE(shown == expected);
    }
}
