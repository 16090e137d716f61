// The three password dialogs on their own: ways in and out, the key part,
// the checks of the new password and the timed progress.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "app/Gui_passwd_get.h"
#include "app/Gui_passwd_progress.h"
#include "app/common/Gui_passwd_set.h"
#include "device/Dd_dev_daemon.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "test_application.h"

namespace {

// Each test builds its own dialog, so nothing carries over between tests; SetUp calls
// testApplication() first because Qt needs an application object before any widget is constructed.
class PasswordDialogs : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

// The report is posted, not sent: it waits in the queue, so a caller must process events before
// looking at its effect. The ASSERT leaves only this helper, and the calling test goes on after a
// failed post.
void postDevReport(const TForm& form, int code, std::intptr_t value) {
    ASSERT_TRUE(postWindowMessage(form.Handle(), {WM_DEV_DAEMON, code, value, 0}));
}

}  // namespace

// ---- the password dialog ----

TEST_F(PasswordDialogs, EnterAndOkConfirmWhatWasTypedEscapeDeclines) {
    TGetPasswdForm dialog;
    EXPECT_EQ(dialog.PasswdED->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.RndPasswdED->isReadOnly());
    EXPECT_FALSE(dialog.RndPasswdED->isEnabled());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // Each row types its text and leaves by one route. The lambdas hold the dialog by reference,
    // and all four rows use the same dialog, so each row also meets what the one before left
    // behind.
    struct Way {
        const char* name;
        const char* typed;
        std::function<void()> leave;
        bool confirmed;
        int result;
    } ways[] = {
        {"Enter, nothing typed", "", [&] { QTest::keyClick(dialog.PasswdED, Qt::Key_Return); }, true, mrOk},
        {"keypad Enter", "abc", [&] { QTest::keyClick(dialog.PasswdED, Qt::Key_Enter); }, true, mrOk},
        {"OK", "Gx7!pq2Z", [&] { QTest::mouseClick(dialog.OkBtn, Qt::LeftButton); }, true, mrOk},
        {"Escape", "secret", [&] { QTest::keyClick(dialog.PasswdED, Qt::Key_Escape); }, false, mrNo},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Handed over before execute(), because execute() does not return until these steps have
        // left the dialog.
        whenModal([&] {
            QTest::keyClicks(dialog.PasswdED, way.typed);
            way.leave();
        });
        EXPECT_EQ(dialog.execute(), way.confirmed);
        EXPECT_EQ(dialog.ModalResult(), way.result);
        // The text outlives the closing, even after Escape, so a caller has to go by the result
        // and not by the entry. The exact match also shows that a new execute() starts empty:
        // after "abc" the third row reads "Gx7!pq2Z" and not "abcGx7!pq2Z".
        EXPECT_EQ(dialog.PasswdED->text(), QString::fromLatin1(way.typed));
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(PasswordDialogs, ForgotPasswordOpensAndClosesTheKeyPartAndEachUseStartsShortAndEmpty) {
    TGetPasswdForm dialog;
    whenModal([&] {
        EXPECT_EQ(dialog.height(), TGetPasswdForm::shortHeight);
        QTest::mouseClick(dialog.ForgottenLL, Qt::LeftButton);
        EXPECT_EQ(dialog.height(), TGetPasswdForm::tallHeight);
        // bottom() is the last pixel row the button covers, so it must be strictly less than the
        // height for the whole button to fit into the tall dialog.
        EXPECT_TRUE(dialog.GenKeyBtn->geometry().bottom() < dialog.height());
        QTest::mouseClick(dialog.ForgottenLL, Qt::LeftButton);
        EXPECT_EQ(dialog.height(), TGetPasswdForm::shortHeight);
        // The key part stays open for the next use to reset.
        QTest::mouseClick(dialog.ForgottenLL, Qt::LeftButton);
        dialog.RndPasswdED->setText(QStringLiteral("K3y4Y0u!"));
        QTest::keyClicks(dialog.PasswdED, "typed");
        QTest::keyClick(dialog.PasswdED, Qt::Key_Return);
    });
    ASSERT_TRUE(dialog.execute());
    // Closing resets nothing: the dialog is still tall here, and the next opening is what makes it
    // short and clears both fields.
    EXPECT_EQ(dialog.height(), TGetPasswdForm::tallHeight);

    whenModal([&] {
        EXPECT_EQ(dialog.height(), TGetPasswdForm::shortHeight);
        EXPECT_TRUE(dialog.PasswdED->text().isEmpty());
        EXPECT_TRUE(dialog.RndPasswdED->text().isEmpty());
        QTest::keyClick(dialog.PasswdED, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.execute());
}

TEST_F(PasswordDialogs, TheDialogKeepsItsCentreWhenTheKeyPartOpensAndCloses) {
    TGetPasswdForm dialog;
    std::vector<QPoint> centres;
    std::vector<int> heights;
    whenModal([&] {
        // Size and centre are noted before each of the three clicks and once after the last, which
        // gives four entries: short, tall, short, tall.
        for (int click = 0; click < 3; ++click) {
            centres.push_back(dialog.frameGeometry().center());
            heights.push_back(dialog.height());
            QTest::mouseClick(dialog.ForgottenLL, Qt::LeftButton);
            // Lets pending move and resize events be handled before the geometry is read again.
            QCoreApplication::processEvents();
        }
        centres.push_back(dialog.frameGeometry().center());
        heights.push_back(dialog.height());
        QTest::keyClick(dialog.PasswdED, Qt::Key_Escape);
    });
    dialog.execute();
    const int s = TGetPasswdForm::shortHeight, t = TGetPasswdForm::tallHeight;
    EXPECT_EQ(heights, (std::vector<int>{s, t, s, t}));
    ASSERT_EQ(centres.size(), 4u);
    // Compared with the first centre and not with the previous one, so a shift of a pixel per
    // click cannot add up unnoticed. The match is exact, with no rounding allowed for.
    for (const QPoint& c : centres) EXPECT_EQ(c, centres[0]);
}

TEST_F(PasswordDialogs, ASecondExecuteWhileTheDialogIsOpenLeavesItAsItIs) {
    TGetPasswdForm dialog;
    // Starts as true so that the check for false below also fails if the steps never ran.
    bool nested = true;
    whenModal([&] {
        QTest::mouseClick(dialog.ForgottenLL, Qt::LeftButton);
        dialog.RndPasswdED->setText(QStringLiteral("K3y4Y0u!"));
        QTest::keyClicks(dialog.PasswdED, "half");
        // The inner call has to return false at once, without resetting the fields as an ordinary
        // opening does and without ending the outer execute().
        nested = dialog.execute();
        // Still open, still modal, nothing emptied or shrunk, and it still
        // takes its answer.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isShowingModal());
        EXPECT_EQ(dialog.height(), TGetPasswdForm::tallHeight);
        EXPECT_EQ(dialog.RndPasswdED->text(), QStringLiteral("K3y4Y0u!"));
        EXPECT_EQ(dialog.PasswdED->text(), QStringLiteral("half"));
        // Typed onto what was there: "half" and "-done" give "half-done", which shows that the
        // entry was neither cleared nor replaced.
        QTest::keyClicks(dialog.PasswdED, "-done");
        QTest::keyClick(dialog.PasswdED, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.execute());
    EXPECT_FALSE(nested);
    EXPECT_EQ(dialog.PasswdED->text(), QStringLiteral("half-done"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PasswordDialogs, TheLinkIsBoldOnlyWhileTheMouseIsOverIt) {
    TGetPasswdForm dialog;
    // Sends the widget a made-up mouse move without touching the real pointer. sendEvent delivers
    // it before returning, so the font can be checked right away, and the dialog need not be
    // shown.
    auto moveOver = [](QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    };
    EXPECT_TRUE(dialog.ForgottenLL->font().underline());
    EXPECT_FALSE(dialog.ForgottenLL->font().bold());
    moveOver(dialog.ForgottenLL);
    EXPECT_TRUE(dialog.ForgottenLL->font().bold());
    EXPECT_TRUE(dialog.ForgottenLL->font().underline());
    for (QWidget* other : {static_cast<QWidget*>(dialog.Label1), static_cast<QWidget*>(dialog.PasswdED),
                           static_cast<QWidget*>(dialog.RndPasswdED)}) {
        // Makes the link bold again before each control; otherwise only the first of the three
        // would really be tested, as the link would already be plain for the others.
        moveOver(dialog.ForgottenLL);
        moveOver(other);
        EXPECT_FALSE(dialog.ForgottenLL->font().bold()) << other->objectName().toStdString();
        // The underline goes together with the bold, so the link does not return to its initial
        // look, which was underlined but not bold.
        EXPECT_FALSE(dialog.ForgottenLL->font().underline()) << other->objectName().toStdString();
    }
}

TEST_F(PasswordDialogs, WithoutADeviceDaemonTheKeyRequestDoesNothingAndAReportShowsAnEmptyKey) {
    // The test depends on there being no daemon: the request below must cope with the null
    // pointer, and the report at the end has no key to fetch.
    ASSERT_EQ(gDevDaemon, nullptr);
    TGetPasswdForm dialog;
    dialog.GenKeyBtnClick();
    // A visible marker, so that both a wrongly cleared field and the clearing expected at the end
    // can be told from an untouched one.
    dialog.RndPasswdED->setText(QStringLiteral("old key"));
    // A failed request and other reports change nothing.
    postDevReport(dialog, dcRandomPasswordDone, -31);
    postDevReport(dialog, dcIdentified, -32);
    // Zero means success, but for another code, so the form has to check the code as well as the
    // value.
    postDevReport(dialog, dcElementRead, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.RndPasswdED->text(), QStringLiteral("old key"));
    // The same code as the first report, now with zero instead of -31: only this pair makes the
    // form replace the key, here with empty text.
    postDevReport(dialog, dcRandomPasswordDone, 0);
    EXPECT_TRUE(pumpEventsUntil([&] { return dialog.RndPasswdED->text().isEmpty(); }));
}

// ---- the new password dialog ----

namespace {

// What the dialog should show at one moment; the rows are filled in this order: status text,
// second entry enabled, Apply enabled.
struct SetState {
    QString status;
    bool secondEnabled;
    bool applyEnabled;
};

// The button's colour is tied to its state: dark red when Apply is enabled, black when it is not.
// A null QString as status matches an empty label, since Qt compares the two as equal.
void expectState(const TSetPasswdForm& d, const SetState& s) {
    EXPECT_EQ(d.StatusLL->text(), s.status);
    EXPECT_EQ(d.Passwd2ED->isEnabled(), s.secondEnabled);
    EXPECT_EQ(d.ApplyBtn->isEnabled(), s.applyEnabled);
    EXPECT_EQ(d.ApplyBtn->brushColor(), s.applyEnabled ? QColor(128, 0, 0) : QColor(0, 0, 0));
}

// These are compared whole with the status label, so a change to the dialog's wording has to be
// made here too.
const QString tooShort = QStringLiteral("Password too short");
const QString lengthOk = QStringLiteral("Password length OK");
const QString correct = QStringLiteral("Password correct");
const QString noMatch = QStringLiteral("Passwords doesn't match");

}  // namespace

TEST_F(PasswordDialogs, TheEntriesMoveFromTooShortToCorrectOrNoMatch) {
    TSetPasswdForm dialog;
    QString result;
    whenModal([&] {
        expectState(dialog, {QString(), false, false});
        EXPECT_EQ(dialog.Passwd1ED->maxLength(), 8);
        EXPECT_EQ(dialog.Passwd2ED->maxLength(), 8);
        // Seven characters, one short of the required eight; the "x" that follows is the eighth
        // and unlocks the second entry.
        QTest::keyClicks(dialog.Passwd1ED, "Abc123!");
        expectState(dialog, {tooShort, false, false});
        QTest::keyClicks(dialog.Passwd1ED, "x");
        expectState(dialog, {lengthOk, true, false});
        QTest::keyClicks(dialog.Passwd2ED, "Abc123!x");
        expectState(dialog, {correct, true, true});
        QTest::keyClick(dialog.Passwd2ED, Qt::Key_Backspace);
        // The second entry is now "Abc123!y": full length but different in the last character,
        // which gives the mismatch status and takes Apply away.
        QTest::keyClicks(dialog.Passwd2ED, "y");
        expectState(dialog, {noMatch, true, false});
        QTest::keyClick(dialog.Passwd2ED, Qt::Key_Backspace);
        QTest::keyClicks(dialog.Passwd2ED, "x");
        expectState(dialog, {correct, true, true});
        // A ninth character does not fit.
        QTest::keyClicks(dialog.Passwd1ED, "9");
        EXPECT_EQ(dialog.Passwd1ED->text(), QStringLiteral("Abc123!x"));
        // The click works only because the rejected ninth character left the match, and so Apply,
        // untouched.
        QTest::mouseClick(dialog.ApplyBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.Passwd1ED->text(), QStringLiteral("Abc123!x"));
}

TEST_F(PasswordDialogs, ChangingTheFirstEntryAfterAMatchTakesApplyAway) {
    TSetPasswdForm dialog;
    whenModal([&] {
        QTest::keyClicks(dialog.Passwd1ED, "Abc123!x");
        QTest::keyClicks(dialog.Passwd2ED, "Abc123!x");
        expectState(dialog, {correct, true, true});

        // Shorter than 8: no Apply, whatever Enter would do.
        QTest::keyClick(dialog.Passwd1ED, Qt::Key_Backspace);
        // The second entry is disabled but keeps its text, which the steps below rely on.
        expectState(dialog, {tooShort, false, false});
        QTest::keyClick(dialog.Passwd1ED, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());

        // Complete again but different from the second entry.
        QTest::keyClicks(dialog.Passwd1ED, "z");
        // "Abc123!z" against "Abc123!x": a difference made in the first entry reads as "length
        // OK", while the same difference made in the second reads as a mismatch.
        expectState(dialog, {lengthOk, true, false});

        // Back to the confirmed text: both entries agree again.
        QTest::keyClick(dialog.Passwd1ED, Qt::Key_Backspace);
        QTest::keyClicks(dialog.Passwd1ED, "x");
        expectState(dialog, {correct, true, true});
        QTest::keyClick(dialog.Passwd1ED, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.execute());
    // Escape gives mrCancel here, whereas the password dialog gives mrNo.
    EXPECT_EQ(dialog.ModalResult(), mrCancel);
}

TEST_F(PasswordDialogs, EnterAppliesMovesOnToTheSecondEntryOrDoesNothing) {
    TSetPasswdForm dialog;
    whenModal([&] {
        dialog.activateWindow();
        // Focus moves only within an active window, so the checks of ActiveControl() need this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.Passwd1ED->setFocus();
        // Both disabled: nothing.
        QTest::keyClicks(dialog.Passwd1ED, "short");
        QTest::keyClick(dialog.Passwd1ED, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.ActiveControl(), dialog.Passwd1ED);
        // Second entry enabled, Apply not: on to the second entry.
        QTest::keyClicks(dialog.Passwd1ED, "pas");
        QTest::keyClick(dialog.Passwd1ED, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.ActiveControl(), dialog.Passwd2ED);
        // Apply enabled: Enter applies.
        QTest::keyClicks(dialog.Passwd2ED, "shortpas");
        QTest::keyClick(dialog.Passwd2ED, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.Passwd1ED->text(), QStringLiteral("shortpas"));

    // The next use starts afresh.
    whenModal([&] {
        expectState(dialog, {QString(), false, false});
        EXPECT_TRUE(dialog.Passwd1ED->text().isEmpty());
        EXPECT_TRUE(dialog.Passwd2ED->text().isEmpty());
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(dialog.execute());
}

// Every opening starts in the first entry, wherever the focus was when the
// dialog last closed: what is typed at once goes there.
TEST_F(PasswordDialogs, EveryOpeningOfTheNewPasswordStartsInTheFirstEntry) {
    TSetPasswdForm dialog;
    const struct {
        const char* name;
        std::function<void()> leave;
    } closings[] = {
        {"Cancel clicked",
         [&] {
             dialog.CancelBtn->setFocus();
             QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
         }},
        {"Escape in the second entry",
         [&] {
             // "password" has exactly eight characters; with fewer the second entry would be
             // disabled and could not take the focus.
             QTest::keyClicks(dialog.Passwd1ED, "password");
             dialog.Passwd2ED->setFocus();
             QTest::keyClick(dialog.Passwd2ED, Qt::Key_Escape);
         }},
    };
    for (const auto& c : closings) {
        SCOPED_TRACE(c.name);
        whenModal([&] { c.leave(); });
        // This first use only leaves the focus away from the first entry; the opening that is
        // tested comes next.
        ASSERT_FALSE(dialog.execute());
        QString typed;
        whenModal([&] {
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            EXPECT_EQ(dialog.ActiveControl(), dialog.Passwd1ED);
            // The keys go to whatever holds the focus, as a user's would. Sending them to
            // Passwd1ED directly would pass even with the focus elsewhere.
            QTest::keyClicks(QApplication::focusWidget(), "abc");
            typed = dialog.Passwd1ED->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        EXPECT_FALSE(dialog.execute());
        EXPECT_EQ(typed, QStringLiteral("abc"));
    }
}

// ---- the progress dialog ----

TEST_F(PasswordDialogs, TheProgressRunsFiftyTicksChangesItsTextAtTheThirtyFifthAndCloses) {
    TSetPasswdProgressForm dialog;
    // Fifty ticks of 200 ms would take ten seconds a run, which is why most ticks below are called
    // by hand.
    EXPECT_EQ(dialog.CheatTM->interval(), 200);
    // The second run on the same dialog shows that the count, the text and the timer all start
    // over.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        whenModal([&] {
            EXPECT_EQ(dialog.ProgressCG->maxValue(), 50);
            EXPECT_EQ(dialog.StatusLL->text(), QStringLiteral("Please wait. Saving...."));
            EXPECT_TRUE(dialog.CheatTM->isActive());
            // The timer itself counts ...
            ASSERT_TRUE(pumpEventsUntil([&] { return dialog.ProgressCG->progress() >= 1; }));
            // ... and the rest is driven here, tick by tick.
            while (dialog.ProgressCG->progress() < 34) dialog.CheatTMTimer();
            EXPECT_EQ(dialog.StatusLL->text(), QStringLiteral("Please wait. Saving...."));
            // Takes the count from 34 to 35, the tick at which the text changes.
            dialog.CheatTMTimer();
            EXPECT_EQ(dialog.StatusLL->text(), QStringLiteral("Restarting ECU...."));
            while (dialog.ProgressCG->progress() < 49) dialog.CheatTMTimer();
            EXPECT_TRUE(dialog.isVisible());
            // The fiftieth tick closes the dialog itself; without that, execute() below would not
            // return.
            dialog.CheatTMTimer();
        });
        dialog.execute();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.CheatTM->isActive());
        EXPECT_EQ(dialog.ProgressCG->progress(), 50);
    }
}
