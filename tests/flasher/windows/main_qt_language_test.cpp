// Qt's own texts (standard buttons, the file dialog) follow Pyrelle's
// language: the start language (command line or settings) and the
// language menu.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include "platform/Msw_translate.h"
#include "pyrelle_fixture.h"

using namespace pyrelle;

namespace {

QString pyrelleYesText() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

bool pyrelleHasQtCatalogues() {
    for (const char* code : {"de", "fr", "pl"}) {
        if (!QFile::exists(i18n::qtTranslationsFolder() + QStringLiteral("/qtbase_") + QLatin1String(code) +
                           QStringLiteral(".qm"))) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(PyrelleTest, QtsOwnTextsFollowTheStartLanguageAndTheMenu) {
    if (!pyrelleHasQtCatalogues()) {
        GTEST_SKIP() << "Qt's catalogues are not installed in " << i18n::qtTranslationsFolder().toStdString()
                     << " (package qt6-translations-l10n)";
    }
    TMainForm& f = open({"--lang=DE"});
    EXPECT_EQ(i18n::GetCurrentLanguage(), "de");
    EXPECT_EQ(pyrelleYesText(), QStringLiteral("&Ja"));

    // The menu: Polski, English, Français.
    const struct {
        int item;
        const char* yes;
    } cases[] = {{3, "&Tak"}, {1, "&Yes"}, {2, "&Oui"}};
    for (const auto& c : cases) {
        f.LangMN->actions()[c.item]->trigger();
        EXPECT_EQ(pyrelleYesText(), QString::fromUtf8(c.yes)) << c.item;
    }

    // The firmware file dialog, for real, in French.
    setFileDialogHook({});
    QString nameLabel;
    whenModal([&] {
        pumpEventsUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) nameLabel = label->text();
        dialog->reject();
    });
    EXPECT_FALSE(f.OpenDlg.Execute());
    EXPECT_TRUE(nameLabel.contains(QStringLiteral("Nom de fichier"))) << nameLabel.toStdString();

    // The next start takes the stored language, Qt's texts with it.
    f.LangMN->actions()[0]->trigger();
    i18n::UseQtLanguage("en");
    open();
    EXPECT_EQ(pyrelleYesText(), QStringLiteral("&Ja"));
}
