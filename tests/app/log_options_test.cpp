/*
 * Drives the log options dialog through its real modal loop and checks its interval field,
 * comment, warning and translation. A test queues its input with whenModal before calling
 * execute(), since that call returns only once the dialog has ended; what is to happen at a
 * further showing is queued with whenShown from inside the step. A refused entry reaches the
 * fixture's message hook, which records it and answers OK, so no second box waits for a click.
 * Language, locale and hook are set for each test and put back after it.
 */
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "app/common/Gui_log_options.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"
#include "test_application.h"

namespace {

class LogOptions : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        i18n::resetTranslations();
        i18n::setLocaleFolder(KARSOLIN_TEST_LOCALE_DIR);
        i18n::UseLanguage("en");
        // The hook captures this fixture, so TearDown must put the former one back before the
        // fixture is destroyed.
        oldHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            messages.push_back(r);
            return mrOk;
        });
    }
    void TearDown() override {
        setMessageBoxHook(oldHook_);
        i18n::resetTranslations();
    }

    std::vector<sMessageBoxRequest> messages;
    // Built before SetUp runs and destroyed after TearDown, so the point is the decimal separator
    // wherever a test sets no locale of its own.
    ScopedLocale locale_{QLocale(QLocale::English, QLocale::UnitedStates)};

private:
    MessageBoxHook oldHook_;
};

}  // namespace

TEST_F(LogOptions, ShowsTheIntervalWithTheLocalesSeparator) {
    TLogOptionsForm form;
    form.setInterval(0.1f);
    whenModal([&] {
        EXPECT_EQ(form.LogIntED->text(), QStringLiteral("0.1"));
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.execute());
    {
        // The same form is executed again under a comma locale: its text is made anew at each
        // showing, from 0.1 to 0,1.
        ScopedLocale comma(QLocale(QLocale::German, QLocale::Germany));
        whenModal([&] {
            EXPECT_EQ(form.LogIntED->text(), QStringLiteral("0,1"));
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        EXPECT_FALSE(form.execute());
    }
    EXPECT_FLOAT_EQ(form.getInterval(), 0.1f);
}

TEST_F(LogOptions, AnIntervalIsRoundedToOneDecimalAndAcceptedSo) {
    TLogOptionsForm form;
    // 0.25 is exact in binary, so this is a true tie, and it goes up to 0.3.
    form.setInterval(0.25f);
    whenModal([&] {
        EXPECT_EQ(form.LogIntED->text(), QStringLiteral("0.3"));
        QTest::keyClick(form.LogIntED, Qt::Key_Return);   // Enter in the interval closes with OK
    });
    EXPECT_TRUE(form.execute());
    // Accepting takes over the number shown, so the 0.25 given before is gone.
    EXPECT_EQ(form.getInterval(), 0.3f);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LogOptions, ARefusedEntryIsAskedForAgainUntilValid) {
    TLogOptionsForm form;
    form.setInterval(0.1f);
    int shown = 0;
    // Declared apart from its lambda so that the step can queue itself again by reference; it has
    // to outlive execute().
    std::function<void()> step;
    step = [&] {
        ++shown;
        if (shown == 1) {
            form.LogIntED->clear();
        } else if (shown == 2) {
            EXPECT_TRUE(form.LogIntED->text().isEmpty());   // left as the user left it
            form.LogIntED->setText(QStringLiteral("0,5"));   // the other separator
        } else {
            // Blanks around the number and an exponent are accepted: this reads as 0.7.
            form.LogIntED->setText(QStringLiteral(" 7e-1 "));
        }
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
        // Queued only after the first two entries, which are refused; the third ends the dialog,
        // giving three showings and two messages.
        if (shown < 3) whenShown(&form, step);
    };
    whenModal(step);
    EXPECT_TRUE(form.execute());
    EXPECT_EQ(shown, 3);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Enter a number."));
    EXPECT_EQ(messages[1].text, QStringLiteral("0,5 is not a valid floating point value"));
    EXPECT_EQ(messages[0].icon, TMsgIcon::Information);
    EXPECT_EQ(messages[0].buttons, TMsgButtons::Ok);
    EXPECT_EQ(messages[0].owner, nullptr);
    // 0.7 is held as the single-precision number just below it: 699 ms.
    EXPECT_EQ(form.getInterval(), 0.7f);
    EXPECT_EQ(intervalMilliseconds(form.getInterval()), 699);
}

TEST_F(LogOptions, CancellingAfterARefusalKeepsTheGivenInterval) {
    TLogOptionsForm form;
    form.setInterval(2.0f);
    whenModal([&] {
        form.LogIntED->setText(QStringLiteral("abc"));
        // The keypad's Enter takes the same path as Return: the entry is checked and refused, and
        // the dialog shows again.
        QTest::keyClick(form.LogIntED, Qt::Key_Enter);
        whenShown(&form, [&] { QTest::mouseClick(form.CancelBtn, Qt::LeftButton); });
    });
    EXPECT_FALSE(form.execute());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form.getInterval(), 2.0f);
}

TEST_F(LogOptions, TheMessageTranslatesItsFixedPart) {
    i18n::UseLanguage("de");
    TLogOptionsForm form;
    whenModal([&] {
        form.LogIntED->setText(QStringLiteral("x"));
        // Sets the result without the OK button: the entry is checked all the same, so the check
        // doesn't hang on the click.
        form.setModalResult(mrOk);
        whenShown(&form, [&] { form.setModalResult(mrCancel); });
    });
    EXPECT_FALSE(form.execute());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("x ist kein gültiger Gleitkommawert"));
    EXPECT_EQ(form.TextLL->text(), QStringLiteral("Aufzeichnungsintervall:"));
}

TEST_F(LogOptions, EnterInTheCommentStartsANewLine) {
    TLogOptionsForm form;
    whenModal([&] {
        form.setActiveControl(form.CommentsMM);
        QTest::keyClicks(form.CommentsMM, QStringLiteral("first"));
        QTest::keyClick(form.CommentsMM, Qt::Key_Return);
        QTest::keyClicks(form.CommentsMM, QStringLiteral("second"));
        EXPECT_TRUE(form.isVisible());
        QTest::keyClick(form.CommentsMM, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.execute());
    // Esc keeps the comment, unlike an interval, and its lines are joined by CR LF although the
    // edit field itself uses LF.
    EXPECT_EQ(form.getComments(), QStringLiteral("first\r\nsecond"));
    // The comment is offered again at the next capture.
    whenModal([&] {
        EXPECT_EQ(form.CommentsMM->toPlainText(), QStringLiteral("first\nsecond"));
        form.setModalResult(mrOk);
    });
    EXPECT_TRUE(form.execute());
}

TEST_F(LogOptions, TheWarningFollowsEveryCall) {
    TLogOptionsForm form;
    // The second true shows that a warning once hidden comes back.
    for (bool warn : {true, false, true}) {
        form.setShowWarning(warn);
        whenModal([&] {
            EXPECT_EQ(form.WarningLL->isVisible(), warn);
            form.setModalResult(mrCancel);
        });
        form.execute();
    }
}

TEST_F(LogOptions, ParsingAndMilliseconds) {
    // Starts at a value no accepted entry can give, so the 0 below must come from the parse.
    float s = -1;
    EXPECT_TRUE(parseLogInterval(QStringLiteral("0"), s));
    EXPECT_EQ(s, 0.0f);
    // Refused outside 0 .. 3600 s, the last accepted value kept.
    for (const char* refused : {"-1.5", "-0.1", "3600.1", "4000", "1e39"}) {
        EXPECT_FALSE(parseLogInterval(QString::fromLatin1(refused), s)) << refused;
        EXPECT_EQ(s, 0.0f) << refused;
    }
    EXPECT_TRUE(parseLogInterval(QStringLiteral("3600"), s));
    EXPECT_EQ(s, 3600.0f);
    EXPECT_EQ(intervalMilliseconds(s), 3600000);
    EXPECT_FALSE(parseLogInterval(QStringLiteral("1 000"), s));
    // The product is cut, not rounded: 0.1f lies just above 0.1 and gives 100, 0.9f just below 0.9
    // and gives 899, and 0.5f is exact.
    EXPECT_EQ(intervalMilliseconds(0.1f), 100);
    EXPECT_EQ(intervalMilliseconds(0.7f), 699);
    EXPECT_EQ(intervalMilliseconds(0.9f), 899);
    EXPECT_EQ(intervalMilliseconds(0.5f), 500);
    EXPECT_EQ(logIntervalText(0.0f), QStringLiteral("0.0"));
}

TEST_F(LogOptions, RetranslatedAtAChangeOfLanguage) {
    TLogOptionsForm form;
    EXPECT_EQ(form.TextLL->text(), QStringLiteral("Log interval:"));
    // A word that has a translation: were the comment retranslated with the labels, it would turn
    // into Abbrechen.
    form.CommentsMM->setPlainText(QStringLiteral("Cancel"));   // typed by the user
    i18n::UseLanguage("de");
    RetranslateComponent(&form);
    EXPECT_EQ(form.TextLL->text(), QStringLiteral("Aufzeichnungsintervall:"));
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form.CommentsMM->toPlainText(), QStringLiteral("Cancel"));
    i18n::UseLanguage("en");
    RetranslateComponent(&form);
    EXPECT_EQ(form.TextLL->text(), QStringLiteral("Log interval:"));
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Cancel"));
}
