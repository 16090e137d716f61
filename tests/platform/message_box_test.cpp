/*
 * Tests MessageBox on two paths: a hook that gets the request and answers in place of a box, and
 * real QMessageBox windows that are answered while they run. The real call blocks until its box
 * closes, so a test first queues the answer through whenModal and then calls MessageBox. The
 * queued code finds the box as the active modal widget, checks it and presses a button or Enter;
 * the test then compares the modal result that comes back. The application title is shared state,
 * so each test sets it first.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_application.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace {

// Presses a button of the message box that is on screen, once it is shown.
void answerWith(QMessageBox::StandardButton button, QMessageBox** seen) {
    // Captured by copy, because answerWith returns before the box runs and its parameters are gone
    // by then. What seen points to must outlive the MessageBox call.
    whenModal([=] {
        // A failed ASSERT leaves only this lambda, with the box still open and MessageBox still
        // waiting; the guard then answers the box.
        const cModalAnswerGuard answer;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box runs";
        *seen = box;
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Karsolin"));
        QAbstractButton* press = box->button(button);
        ASSERT_NE(press, nullptr) << "the box lacks the button";
        press->click();
    });
}

// The button Enter presses. Without one set, the box's button row makes its
// first accepting button the default once shown, which the box's own
// defaultButton() does not report.
QMessageBox::StandardButton defaultButtonOf(const QMessageBox& box) {
    for (QAbstractButton* b : box.buttons()) {
        // Only a push button carries the default flag, so buttons of another class are passed
        // over.
        auto* push = qobject_cast<QPushButton*>(b);
        if (push && push->isDefault()) return box.standardButton(b);
    }
    // No case expects NoButton, so a box without a default button fails the comparison.
    return QMessageBox::NoButton;
}

}  // namespace

TEST(MessageBox, TheHookAnswersAndSeesWhatWouldBeShown) {
    testApplication();
    setApplicationTitle(QStringLiteral("Karsolin"));
    QWidget owner;
    sMessageBoxRequest seen;
    // The hook writes into the local seen by reference, so it must be taken out before this test
    // returns.
    const auto old = setMessageBoxHook([&](const sMessageBoxRequest& r) {
        seen = r;
        return mrNo;
    });
    EXPECT_EQ(MessageBox(&owner, QStringLiteral("Do you really want to\nquit program?"), TMsgIcon::Warning,
                         TMsgButtons::YesNo),
              mrNo);
    EXPECT_EQ(seen.owner, &owner);
    // The title is no argument of the call: it comes from the application title set above.
    EXPECT_EQ(seen.title, QStringLiteral("Karsolin"));
    EXPECT_EQ(seen.text, QStringLiteral("Do you really want to\nquit program?"));
    EXPECT_EQ(seen.icon, TMsgIcon::Warning);
    EXPECT_EQ(seen.buttons, TMsgButtons::YesNo);
    // The call named no default button, and First is what the request then holds.
    EXPECT_EQ(seen.defaultButton, TMsgDefault::First);
    EXPECT_TRUE(seen.stayOnTop);
    MessageBox(&owner, QStringLiteral("q"), TMsgIcon::Warning, TMsgButtons::YesNo, TMsgDefault::No);
    EXPECT_EQ(seen.defaultButton, TMsgDefault::No);

    setApplicationTitle(QString());   // an empty title gives an empty caption
    MessageBox(nullptr, QStringLiteral("x"), TMsgIcon::Information, TMsgButtons::Ok);
    EXPECT_TRUE(seen.title.isEmpty());
    EXPECT_EQ(seen.owner, nullptr);
    // The checks above are all EXPECTs, so a failed one does not skip putting the old hook back.
    setMessageBoxHook(old);
}

TEST(MessageBox, RealBoxesGiveTheModalResultOfTheButton) {
    testApplication();
    setApplicationTitle(QStringLiteral("Karsolin"));
    struct Case {
        TMsgIcon icon;
        TMsgButtons buttons;
        QMessageBox::StandardButton press;
        QMessageBox::Icon qtIcon;
        int result;
    } cases[] = {
        {TMsgIcon::Warning, TMsgButtons::YesNo, QMessageBox::Yes, QMessageBox::Warning, mrYes},
        {TMsgIcon::Warning, TMsgButtons::YesNo, QMessageBox::No, QMessageBox::Warning, mrNo},
        {TMsgIcon::Information, TMsgButtons::Ok, QMessageBox::Ok, QMessageBox::Information, mrOk},
        {TMsgIcon::Question, TMsgButtons::OkCancel, QMessageBox::Cancel, QMessageBox::Question, mrCancel},
        {TMsgIcon::Error, TMsgButtons::YesNoCancel, QMessageBox::Cancel, QMessageBox::Critical, mrCancel},
    };
    for (const Case& c : cases) {
        QMessageBox* box = nullptr;
        answerWith(c.press, &box);
        // No hook may be installed here: it would answer itself and no box would run for the
        // queued answer.
        EXPECT_EQ(MessageBox(nullptr, QStringLiteral("text"), c.icon, c.buttons), c.result);
        // The pointer only proves that the answer met a box. Don't follow it, as the box need not
        // live on after the call.
        ASSERT_NE(box, nullptr);
    }
}

// Enter presses the default button: the first one, or No where the caller
// asks for it; a box without No keeps its first.
TEST(MessageBox, EnterPressesTheDefaultButton) {
    testApplication();
    setApplicationTitle(QStringLiteral("Karsolin"));
    const struct Case {
        const char* name;
        TMsgButtons buttons;
        TMsgDefault defaultButton;
        // The button flagged as default and the result of Enter are checked apart: Ok/Cancel with
        // No asked for must flag Ok and return mrOk.
        QMessageBox::StandardButton expected;
        int result;
    } cases[] = {
        {"Yes/No as usual", TMsgButtons::YesNo, TMsgDefault::First, QMessageBox::Yes, mrYes},
        {"Yes/No, No asked for", TMsgButtons::YesNo, TMsgDefault::No, QMessageBox::No, mrNo},
        {"Yes/No/Cancel, No asked for", TMsgButtons::YesNoCancel, TMsgDefault::No, QMessageBox::No, mrNo},
        {"Ok/Cancel, No asked for", TMsgButtons::OkCancel, TMsgDefault::No, QMessageBox::Ok, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // Capturing by reference works here, as the box runs and is answered within this pass of
        // the loop, while c and seen still exist.
        whenModal([&] {
            const cModalAnswerGuard answer;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box runs";
            seen = true;
            EXPECT_EQ(defaultButtonOf(*box), c.expected);
            // The key goes to the box and not to a button, so the dialog itself has to pick its
            // default button.
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(MessageBox(nullptr, QStringLiteral("text"), TMsgIcon::Warning, c.buttons, c.defaultButton), c.result);
        EXPECT_TRUE(seen);
    }
}
