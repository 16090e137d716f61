/*
 * Checks the password dialog, both in how it can be answered and in how it looks. Each answer is
 * handed to whenShown() before execute() is called, because execute() returns only once the dialog
 * has been answered. Confirming puts the typed text, even an empty one, into the caller's string,
 * while cancelling leaves that string as it was.
 */
#include <QKeyEvent>

#include "pyrelle_fixture.h"

using namespace pyrelle;

namespace {


}  // namespace

TEST_F(PyrelleTest, PasswordDialogAnswers) {
    open();
    TGetPasswdForm& d = *passwd;
    const struct {
        const char* name;
        std::string typed;
        std::function<void()> answer;
        bool confirmed;
    } cases[] = {
        {"OK button", "1234", [&] { d.OkBtn->click(); }, true},
        {"Enter", "abc", [&] { press(d.PasswdED, Qt::Key_Return); }, true},
        {"keypad Enter", "x", [&] { press(d.PasswdED, Qt::Key_Enter); }, true},
        {"empty OK", "", [&] { d.OkBtn->click(); }, true},
        {"longer than a controller takes", "0123456789ABCDEF", [&] { d.OkBtn->click(); }, true},
        {"Cancel button", "zzz", [&] { d.CancelBtn->click(); }, false},
        {"Escape", "zzz", [&] { press(d.PasswdED, Qt::Key_Escape); }, false},
        {"F10", "zzz", [&] { press(d.PasswdED, Qt::Key_F10); }, false},
    };
    for (const auto& c : cases) {
        std::string password = "before";
        bool startedEmpty = false;
        whenShown(&d, [&] {
            // Read before the text is set, and one dialog serves all rows, so this also shows that
            // nothing is left from the row before.
            startedEmpty = d.PasswdED->text().isEmpty();
            d.PasswdED->setText(QString::fromStdString(c.typed));
            c.answer();
        });
        EXPECT_EQ(d.execute(password), c.confirmed) << c.name;
        EXPECT_TRUE(startedEmpty) << c.name;
        EXPECT_EQ(password, c.confirmed ? c.typed : std::string("before")) << c.name;
        EXPECT_FALSE(d.isVisible()) << c.name;
        // The field is emptied after a confirmation as well as after a cancel.
        EXPECT_TRUE(d.PasswdED->text().isEmpty()) << c.name;
    }
}

TEST_F(PyrelleTest, PasswordDialogLooks) {
    open();
    TGetPasswdForm& d = *passwd;
    EXPECT_EQ(d.PasswdED->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.PasswdED->maxLength(), 32767);
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(d.size(), QSize(379, 160));
    EXPECT_TRUE(d.KeyPreview());
    EXPECT_EQ(d.Label1->text(), "Enter ECU password");
    bool focused = false;
    whenShown(&d, [&] {
        // The focus can be read only while the dialog is open, so it is noted here and checked
        // after execute() returns.
        focused = d.ActiveControl() == d.PasswdED;
        d.CancelBtnClick();
    });
    std::string p;
    d.execute(p);
    EXPECT_TRUE(focused);
}
