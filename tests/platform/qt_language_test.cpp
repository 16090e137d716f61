// Qt's own texts (the standard buttons, the file dialogs) follow the chosen
// language through Qt's catalogues from the distribution's translation
// package.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"
#include "test_application.h"

namespace {

// The code must be spelled as in the file's name, country in capitals: pt_BR looks for
// qtbase_pt_BR.qm, and pt_br would miss it where file names are case-sensitive.
bool hasQtCatalogue(const char* code) {
    return QFile::exists(i18n::qtTranslationsFolder() + QStringLiteral("/qtbase_") + QLatin1String(code) +
                         QStringLiteral(".qm"));
}

// The text of a standard button as a box made now shows it.
QString yesButtonText() {
    // The box is never shown; its button has a text as soon as the box is built.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

// The system's language (LANGUAGE) for one scope.
class cScopedSystemLanguage {
public:
    // Both members read the environment before the body overwrites it.
    explicit cScopedSystemLanguage(const char* value)
        : old_(qgetenv("LANGUAGE")), had_(qEnvironmentVariableIsSet("LANGUAGE")) {
        qputenv("LANGUAGE", value);
    }
    ~cScopedSystemLanguage() {
        if (had_) {
            qputenv("LANGUAGE", old_);
        } else {
            qunsetenv("LANGUAGE");
        }
    }

private:
    QByteArray old_;
    // Tells a variable that was unset from one that was set but empty, so that the destructor
    // removes the first and writes back the second.
    bool had_;
};

class QtLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        // The cases need all three catalogues, so one missing is enough to skip. TearDown still
        // runs after a skip.
        if (!hasQtCatalogue("de") || !hasQtCatalogue("fr") || !hasQtCatalogue("pt_BR")) {
            GTEST_SKIP() << "Qt's catalogues are not installed in " << i18n::qtTranslationsFolder().toStdString()
                         << " (package qt6-translations-l10n)";
        }
    }
    // Qt's language belongs to the whole application and would otherwise carry over into the next
    // test.
    void TearDown() override { i18n::UseQtLanguage("en"); }
};

}  // namespace

TEST_F(QtLanguage, TheStandardButtonsSpeakTheChosenLanguage) {
    // Pins the system's language for the row with the empty code, whose result would otherwise
    // depend on the machine.
    const cScopedSystemLanguage english("en_US");
    struct Case {
        const char* code;
        // What UseQtLanguage returns: whether a catalogue was loaded, not whether the language is
        // served. English gives false and still shows its texts.
        bool loaded;
        const char* yes;
    } cases[] = {
        {"de", true, "&Ja"},
        {"fr", true, "&Oui"},
        {"en", false, "&Yes"},
        {"de_DE", true, "&Ja"},          // a country: the language's catalogue
        {"de_DE.UTF-8", true, "&Ja"},    // as the environment writes it
        {"pt_br", true, "&Sim"},         // the programs' codes are lower case
        {"en_GB", false, "&Yes"},
        {"xx", false, "&Yes"},           // no catalogue of Qt's: English
        {"../translations/qtbase_de", false, "&Yes"},   // a code names no other file
        {"", false, "&Yes"},             // the system's language, English here
    };
    // Nothing is reset between the rows, so each call must also drop the catalogue before it: en
    // follows fr and has to show &Yes, not &Oui.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(i18n::UseQtLanguage(c.code), c.loaded);
        EXPECT_EQ(yesButtonText(), QString::fromUtf8(c.yes));
    }
}

TEST_F(QtLanguage, ARealMessageBoxAndFileDialogShowQtsTextsTranslated) {
    // Empty hooks let the real box and dialog run; the former hooks go back at the end.
    const MessageBoxHook boxHook = setMessageBoxHook({});
    const FileDialogHook fileHook = setFileDialogHook({});
    ASSERT_TRUE(i18n::UseQtLanguage("de"));
    QString yes;
    QString no;
    whenModal([&] {
        const cModalAnswerGuard answer;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box runs";
        ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
        ASSERT_NE(box->button(QMessageBox::No), nullptr);
        // The texts are copied while the box runs, since its buttons may be gone once MessageBox
        // returns.
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Frage?"), TMsgIcon::Question, TMsgButtons::YesNo), mrNo);
    EXPECT_EQ(yes, QStringLiteral("&Ja"));
    EXPECT_EQ(no, QStringLiteral("&Nein"));

    ASSERT_TRUE(i18n::UseQtLanguage("fr"));
    QString nameLabel;
    whenModal([&] {
        const cModalAnswerGuard answer;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no file dialog runs";
        // The label is found by the object name it has in Qt's own dialog. If it is missing,
        // nameLabel stays empty and the check after Execute fails.
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) nameLabel = label->text();
        // Rejecting ends the modal run, and Execute reports it as false.
        dialog->reject();
    });
    TOpenDialog open;
    open.Filter = QStringLiteral("Data files *.dat|*.dat");
    EXPECT_FALSE(open.Execute());
    EXPECT_TRUE(nameLabel.contains(QStringLiteral("Nom de fichier"))) << nameLabel.toStdString();
    setMessageBoxHook(boxHook);
    setFileDialogHook(fileHook);
}

TEST_F(QtLanguage, ForgettingTheLanguagesForgetsQtsToo) {
    ASSERT_TRUE(i18n::UseQtLanguage("de"));
    ASSERT_EQ(yesButtonText(), QStringLiteral("&Ja"));
    i18n::resetTranslations();
    EXPECT_EQ(yesButtonText(), QStringLiteral("&Yes"));
    // The system's language when none is named.
    const cScopedSystemLanguage french("fr_FR");
    // Here the empty code does load a catalogue: fr_FR leads to the French one, as de_DE leads to
    // the German one above.
    EXPECT_TRUE(i18n::UseQtLanguage(""));
    EXPECT_EQ(yesButtonText(), QStringLiteral("&Oui"));
}
