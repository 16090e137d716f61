// The main window's language list, its initial choice, and a change of
// language that retranslates the windows, reloads the OBD module and the
// fault-code texts and saves the choice.

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include <fstream>

#include <gtest/gtest.h>

#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_passwd_progress.h"
#include "app/Gui_service_alert.h"
#include "app/Gui_watch_edit.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_map_editor.h"
#include "app/common/Gui_passwd_set.h"
#include "gui/calib/Gui_dlg_vpow.h"
#include "gui/config/Gui_sch.h"
#include "gui/debug/Gui_simul.h"
#include "main_window_fixture.h"
#include "obd/Obd_elm_dtcdb.h"
#include "platform/Msw_translate.h"

using namespace main_window_test;

namespace {

// The tests write small catalogues into a temporary locale folder, create the main window, which
// builds its language list from them, and then change the language as a user would. Catalogues,
// system language and settings have to be in place before the window is created, and a change
// takes effect only once formsCreated is set. From there choose selects an entry by its name and
// calls the handler, and the tests look at the results: window texts, the OBD module's folder,
// fault-code entries, Qt's own buttons and the saved setting.
class MainLanguage : public MainWindowFixture {
protected:
    void makeGermanAndPolish() {
        makeCatalogue("de", {{"language-name", "Deutsch"},
                             {"Connect via:", "Verbinden über:"},
                             {"Auto", "Automatisch"},
                             {"Service Alert:", "Service-Hinweis:"}});
        // Polish translates Auto as Auto, so switching to it from German changes the item's text
        // back without making it English.
        makeCatalogue("pl", {{"language-name", "Polski"}, {"Connect via:", "Połącz przez:"}, {"Auto", "Auto"}});
    }

    // Returns the entries in the order shown, which is not the order of w->languages.
    QStringList listItems(const TMainForm* w) const {
        QStringList items;
        for (int i = 0; i < w->LangCB->count(); ++i) items << w->LangCB->itemText(i);
        return items;
    }

    // Takes the pointer by reference, so the global itself becomes null and no later code meets a
    // deleted form.
    template <class T>
    static void dropForm(T*& form) {
        delete form;
        form = nullptr;
    }

    // The user picks a language in the list.
    void choose(TMainForm* w, const QString& name) {
        w->LangCB->setCurrentIndex(w->LangCB->findText(name));
        // An unknown name gives index -1 and clears the selection. The assertion then leaves
        // choose before the handler runs, but only choose: the calling test goes on.
        ASSERT_GE(w->LangCB->currentIndex(), 0) << name.toStdString();
        w->LangCBChange(w->LangCB);
    }
};

}  // namespace

// A saved code decides before the system language. It is compared exactly, so both the unknown fr
// and the upper-case PL end at English, not at the system's Polish. The system language counts
// only when nothing is saved, and then only its language part: de_DE.UTF-8 selects de.
TEST_F(MainLanguage, TheListHoldsEnglishAndTheCataloguesInAlphabeticalOrder) {
    makeGermanAndPolish();
    struct Case {
        const char* name;
        std::string systemLanguage;
        std::string settings;
        QString selected;
    } cases[] = {
        {"system Polish, nothing saved", "pl_PL", "", QStringLiteral("Polski")},
        {"system German with encoding, nothing saved", "de_DE.UTF-8", "", QStringLiteral("Deutsch")},
        {"system English", "en_GB", "", QStringLiteral("English")},
        {"C locale", "C", "", QStringLiteral("English")},
        {"saved German over system Polish", "pl_PL", "[Config]\nLanguage=de\n", QStringLiteral("Deutsch")},
        {"saved English", "pl_PL", "[Config]\nLanguage=en\n", QStringLiteral("English")},
        {"saved unknown", "pl_PL", "[Config]\nLanguage=fr\n", QStringLiteral("English")},
        {"saved in another case", "pl_PL", "[Config]\nLanguage=PL\n", QStringLiteral("English")},
    };
    for (const Case& c : cases) {
        // Translations are global and outlive a window, so each case resets them and sets folder,
        // locale and settings again before it creates its own window.
        i18n::resetTranslations();
        i18n::setLocaleFolder(localeDir.string());
        setSystemLanguage(c.systemLanguage);
        gIniFile->setText(c.settings);
        TMainForm* w = createMainWindow();
        // The list is sorted by display name, while languages starts with English and goes on with
        // the catalogues. Row 0 is Deutsch but languages[0] is en, so a row number must not be
        // used as an index into languages.
        EXPECT_EQ(listItems(w), (QStringList{"Deutsch", "English", "Polski"})) << c.name;
        EXPECT_EQ(w->LangCB->currentText(), c.selected) << c.name;
        ASSERT_EQ(w->languages.size(), 3u) << c.name;
        EXPECT_EQ(w->languages[0].code, "en");
        EXPECT_EQ(w->languages[0].displayName, "English");
        EXPECT_EQ(w->languages[1].code, "de");
        EXPECT_EQ(w->languages[2].code, "pl");
        destroyMainWindow();
    }
}

TEST_F(MainLanguage, TheSavedLanguageIsAppliedOnceAllWindowsExistAndWritten) {
    makeGermanAndPolish();
    // Nothing is saved in this test, so the Polish choice comes from the system language and is
    // written to the settings by the first effective change.
    setSystemLanguage("pl_PL");
    TMainForm* w = createMainWindow();
    // At creation the change has no effect: nothing is written yet.
    EXPECT_FALSE(gIniFile->valueExists("Config", "Language"));
    w->formsCreated = true;
    // Called without a sender, as for the initial choice; choose passes the list instead.
    w->LangCBChange(nullptr);
    EXPECT_EQ(i18n::GetCurrentLanguage(), "pl");
    EXPECT_EQ(w->Label4->text(), QStringLiteral("Połącz przez:"));
    EXPECT_NE(settingsText().find("Language=pl"), std::string::npos) << settingsText();
}

TEST_F(MainLanguage, NoCataloguesGiveEnglishOnlyAndDuplicatesAndNamelessCataloguesAreHandled) {
    {
        TMainForm* w = createMainWindow();
        EXPECT_EQ(listItems(w), QStringList{"English"});
        EXPECT_EQ(w->LangCB->currentText(), QStringLiteral("English"));
        destroyMainWindow();
    }
    // This code differs from the built-in en only in case and counts as a duplicate: the entry
    // stays English, and Englisch does not appear.
    makeCatalogue("EN", {{"language-name", "Englisch"}});
    // Without a language-name entry the key itself serves as the display name, so cs and sk look
    // alike in the list.
    makeCatalogue("cs", {{"Auto", "Automaticky"}});
    makeCatalogue("sk", {{"Auto", "Automaticky"}});
    fs::create_directories(localeDir / "xx.lc");   // a folder, not a catalogue
    TMainForm* w = createMainWindow();
    EXPECT_EQ(listItems(w), (QStringList{"English", "language-name", "language-name"}));
    ASSERT_EQ(w->languages.size(), 3u);
    EXPECT_EQ(w->languages[1].code, "cs");
    EXPECT_EQ(w->languages[2].code, "sk");
    // Either nameless entry applies the first of them.
    w->formsCreated = true;
    // Row 2 is the second of the two equal names, yet cs gets applied. The result is that of a
    // search by name, which stops at the first match.
    w->LangCB->setCurrentIndex(2);
    w->LangCBChange(w->LangCB);
    EXPECT_EQ(i18n::GetCurrentLanguage(), "cs");
}

TEST_F(MainLanguage, AChangeRetranslatesTheWindowsAndBackAndSavesTheChoice) {
    makeGermanAndPolish();
    TMainForm* w = createMainWindow();
    // A second window besides the main one, created before the change so that there is something
    // else to retranslate.
    ServiceAlertForm = new TServiceAlertForm;
    w->formsCreated = true;
    ASSERT_EQ(w->EcuIFaceCB->currentText(), QStringLiteral("Auto"));

    choose(w, QStringLiteral("Deutsch"));
    EXPECT_EQ(w->Label4->text(), QStringLiteral("Verbinden über:"));
    EXPECT_EQ(ServiceAlertForm->Label2->text(), QStringLiteral("Service-Hinweis:"));
    EXPECT_EQ(w->EcuIFaceCB->itemText(0), QStringLiteral("Automatisch"));
    EXPECT_NE(settingsText().find("Language=de"), std::string::npos) << settingsText();
    // The workshop texts and the lists the program filled are left alone.
    EXPECT_EQ(w->LangCB->count(), 3);

    // The way back works only if the windows can still find their English source texts after
    // showing German ones; translating the visible text again would fail here.
    choose(w, QStringLiteral("English"));
    EXPECT_EQ(w->Label4->text(), QStringLiteral("Connect via:"));
    EXPECT_EQ(ServiceAlertForm->Label2->text(), QStringLiteral("Service Alert:"));
    EXPECT_EQ(w->EcuIFaceCB->itemText(0), QStringLiteral("Auto"));
    EXPECT_NE(settingsText().find("Language=en"), std::string::npos) << settingsText();

    delete ServiceAlertForm;
    ServiceAlertForm = nullptr;
}

// Every window gets a probe label whose text the German catalogue translates. After the change the
// probes tell which windows were retranslated, independently of the windows' real texts.
TEST_F(MainLanguage, AChangeRetranslatesEveryWindowACommandShowsAndNoOther) {
    createWorkspaceWindows();
    ChooseFileForm = new TChooseFileForm;
    ChooseDirForm = new TChooseDirForm;
    SetPasswdForm = new TSetPasswdForm;
    SetPasswdProgressForm = new TSetPasswdProgressForm;
    ServiceAlertForm = new TServiceAlertForm;
    LogOptionsForm = new TLogOptionsForm;
    FormMapEditor = new TFormMapEditor;
    VpowForm = new TVpowForm;
    SimulForm = new TSimulForm;
    SchForm = new TSchForm;
    WatchEditForm = new TWatchEditForm;
    // These lists copy the global pointers, so they can be built only after all the forms above
    // exist.
    const std::vector<QWidget*> retranslated = {ConfigForm,    CalibForm,      DisplayForm,   AutoIdleForm,
                                                AutoDriveForm, ChooseFileForm, ChooseDirForm, SetPasswdForm,
                                                SetPasswdProgressForm, GetPasswdForm, ServiceAlertForm, DiagForm,
                                                DebugForm,     PrecalibForm,   LogOptionsForm, FormMapEditor, VpowForm};
    const std::vector<QWidget*> keptAsCreated = {SimulForm, GasInjConfigForm, SchForm, WatchForm, WatchEditForm};
    // Compares the order as well as the members, so a window added to the program's list needs its
    // place here too.
    EXPECT_EQ(retranslatedWindows(), retranslated);

    // A probe text in every window, translated with the window's own texts;
    // only the probes have German forms.
    std::map<QWidget*, QLabel*> probes;
    std::vector<std::pair<std::string, std::string>> entries{{"language-name", "Deutsch"}};
    for (const auto* list : {&retranslated, &keptAsCreated}) {
        for (QWidget* window : *list) {
            const QString text = QStringLiteral("probe ") + QString::fromLatin1(window->metaObject()->className());
            // The window is the label's parent and deletes it, so the probes need no cleanup of
            // their own.
            probes[window] = new QLabel(text, window);
            // Runs while no German catalogue exists yet, so the probe is still English when the
            // test changes the language.
            TranslateComponent(window);
            entries.push_back({text.toStdString(), "DE " + text.toStdString()});
        }
    }
    // Written after the loop has collected all entries and before the main window is created,
    // which needs it for the Deutsch entry.
    makeCatalogue("de", entries);
    TMainForm* w = createMainWindow();
    w->formsCreated = true;

    auto german = [&](QWidget* window) { return probes[window]->text().startsWith(QStringLiteral("DE ")); };
    choose(w, QStringLiteral("Deutsch"));
    for (QWidget* window : retranslated) EXPECT_TRUE(german(window)) << window->metaObject()->className();
    // These windows keep the language they were created with, even though the catalogue has a
    // translation for their probes.
    for (QWidget* window : keptAsCreated) EXPECT_FALSE(german(window)) << window->metaObject()->className();
    choose(w, QStringLiteral("English"));
    for (QWidget* window : retranslated) EXPECT_FALSE(german(window)) << window->metaObject()->className();

    // Only the forms made with new in this test are deleted here. The probes inside them go too,
    // so the map must not be used after this point.
    dropForm(ChooseFileForm), dropForm(ChooseDirForm), dropForm(SetPasswdForm), dropForm(SetPasswdProgressForm);
    dropForm(ServiceAlertForm), dropForm(LogOptionsForm), dropForm(FormMapEditor), dropForm(VpowForm);
    dropForm(SimulForm), dropForm(SchForm), dropForm(WatchEditForm);
}

TEST_F(MainLanguage, AChangeKeepsASelectedPortWhoseNameDoesNotTranslate) {
    // Holds the variable for the length of the test, and is set before the window is created so
    // that the port is in its list.
    ScopedEnv ports("KARSOLIN_EXTRA_PORTS", "/dev/karsolin-test-a");
    makeGermanAndPolish();
    gIniFile->setText("[Config]\nEcuInterface=/dev/karsolin-test-a\n");
    TMainForm* w = createMainWindow();
    w->formsCreated = true;
    choose(w, QStringLiteral("Deutsch"));
    // The port is identified by the item's data rather than its text, as the text is what a change
    // of language may replace.
    EXPECT_EQ(w->EcuIFaceCB->currentData().toString(), QStringLiteral("/dev/karsolin-test-a"));
    // Index 0 is the Auto entry, so the only port offered by name comes at 1.
    EXPECT_EQ(w->ifaceIndex, 1);
}

TEST_F(MainLanguage, TheObdModuleIsReloadedForTheLanguageWithItsFallback) {
    makeGermanAndPolish();
    TMainForm* w = createMainWindow();
    w->formsCreated = true;
    // The module's data has Polish and English folders only.
    choose(w, QStringLiteral("Polski"));
    EXPECT_TRUE(gObdModule->isLoaded());
    EXPECT_EQ(gObdModule->getLanguageFolder(), "pl");
    // German has no folder, so the module falls back to en. Coming from Polish also shows that the
    // old folder is given up and not kept.
    choose(w, QStringLiteral("Deutsch"));
    EXPECT_TRUE(gObdModule->isLoaded());
    EXPECT_EQ(gObdModule->getLanguageFolder(), "en");
    EXPECT_NE(gObdModule->getModuleHandle(), 0);
}

TEST_F(MainLanguage, TheFaultCodeTextsFollowTheLanguageWithEnglishAsFallback) {
    makeGermanAndPolish();
    fs::create_directories(programDir / "obd");
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the window can read it.
        std::ofstream(programDir / "obd" / "obd-de.txt") << "P0100 Luftmassenmesser\n";
        std::ofstream(programDir / "obd" / "obd-en.txt") << "P0100 Air flow\n";
    }
    // The fault-code files are found below the program's folder, whatever the working folder.
    const fs::path previous = fs::current_path();
    // Moves the working folder away from the program's folder, so a path relative to the working
    // folder would find no fault-code files.
    fs::current_path(root);
    TMainForm* w = createMainWindow();
    w->formsCreated = true;
    choose(w, QStringLiteral("Deutsch"));
    // A copy, because the next change reloads the database and replaces its entries.
    const auto germanEntries = DtcDatabase::instance().getEntries();
    // Polish has no file of its own: the English texts.
    choose(w, QStringLiteral("Polski"));
    const auto polishEntries = DtcDatabase::instance().getEntries();
    // Restored before the assertions: a failing one ends the test at once and would leave the
    // wrong working folder to the tests after it.
    fs::current_path(previous);

    ASSERT_EQ(germanEntries.size(), 1u);
    EXPECT_EQ(germanEntries[0].description, "Luftmassenmesser");
    ASSERT_EQ(polishEntries.size(), 1u);
    EXPECT_EQ(polishEntries[0].description, "Air flow");
    // The fallback concerns the texts alone; the saved language is still Polish.
    EXPECT_NE(settingsText().find("Language=pl"), std::string::npos) << settingsText();
}

TEST_F(MainLanguage, AnUnwritableSettingsFileIsReportedOnce) {
    makeGermanAndPolish();
    delete gIniFile;
    // A folder where the file should be: it cannot be written.
    fs::create_directories(root / "blocked" / "Karsolin.ini");
    // Replaces the global settings object before the window is created, so all later saving goes
    // to the blocked path.
    gIniFile = new cIniFile((root / "blocked" / "Karsolin.ini").string());
    TMainForm* w = createMainWindow();
    w->formsCreated = true;
    choose(w, QStringLiteral("Deutsch"));
    // The second change fails to save as well but must not bring a second box.
    choose(w, QStringLiteral("Polski"));
    ASSERT_TRUE(pumpEventsUntil([&] { return !boxes.empty(); }));
    // The box appears through the event loop, not during choose. This extra round gives a second
    // report the chance to arrive before the boxes are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Karsolin.ini")));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    // The change itself went through.
    EXPECT_EQ(w->Label4->text(), QStringLiteral("Połącz przez:"));
}

TEST_F(MainLanguage, AutoStaysChosenUnderItsNewNameAndStillFindsTheController) {
    makeGermanAndPolish();
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000);
    // The first port does not exist, so the search has to get past a failure before it reaches the
    // emulator.
    offerPorts({"/dev/karsolin-no-such-port", emu->portName()});
    gIniFile->setText("[Config]\nEcuInterface=Auto\n");
    createWorkspaceWindows();
    TMainForm* w = createMainWindow();
    w->formsCreated = true;
    ASSERT_EQ(w->EcuIFaceCB->currentIndex(), 0);

    // Covers a changed name, the unchanged Polish one and the way back to English. Row and
    // ifaceIndex must stay 0 each time.
    for (const QString& language : {QStringLiteral("Deutsch"), QStringLiteral("Polski"), QStringLiteral("English")}) {
        choose(w, language);
        EXPECT_EQ(w->EcuIFaceCB->currentIndex(), 0) << language.toStdString();
        EXPECT_EQ(w->ifaceIndex, 0) << language.toStdString();
    }
    // Leaves the entry under a name other than Auto, so the search below works only if it does not
    // depend on the English word.
    choose(w, QStringLiteral("Deutsch"));
    EXPECT_EQ(w->EcuIFaceCB->currentText(), QStringLiteral("Automatisch"));

    // The next series walks the ports and connects.
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(pumpEventsUntil([&] { return !w->ConnStatusLL->isHidden(); }, 15000));
    EXPECT_EQ(w->portName(), emu->portName());
    // The setting holds the name as shown in the list, here the German one, and not a fixed word
    // for the automatic choice.
    EXPECT_NE(settingsText().find("EcuInterface=Automatisch"), std::string::npos) << settingsText();
}

namespace {

// A standard button as a message box made now shows it.
QString mainLanguageYesText() {
    // Built anew on each call, since Qt takes the text of a standard button from the translations
    // installed at that moment. The box is never shown.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

}  // namespace

TEST_F(MainLanguage, QtsOwnButtonsAndDialogsFollowTheChosenLanguage) {
    const QString folder = i18n::qtTranslationsFolder();
    // Both files are needed, as the test switches between the two languages. Without them the
    // buttons would stay English, so the test is skipped instead of failing.
    if (!QFile::exists(folder + QStringLiteral("/qtbase_de.qm")) || !QFile::exists(folder + QStringLiteral("/qtbase_pl.qm"))) {
        GTEST_SKIP() << "Qt's catalogues are not installed in " << folder.toStdString()
                     << " (package qt6-translations-l10n)";
    }
    makeGermanAndPolish();
    // The saved language at start.
    gIniFile->setText("[Config]\nLanguage=pl\n");
    TMainForm* w = createMainWindow();
    w->formsCreated = true;
    // The saved pl takes effect with this first call, before the user has chosen anything.
    w->LangCBChange(nullptr);
    EXPECT_EQ(mainLanguageYesText(), QStringLiteral("&Tak"));
    // The user's choices.
    choose(w, QStringLiteral("Deutsch"));
    EXPECT_EQ(mainLanguageYesText(), QStringLiteral("&Ja"));
    choose(w, QStringLiteral("English"));
    EXPECT_EQ(mainLanguageYesText(), QStringLiteral("&Yes"));
    choose(w, QStringLiteral("Deutsch"));
    // Starts from German on purpose: the English button afterwards shows that the reset removes
    // Qt's own translations along with the program's.
    i18n::resetTranslations();
    EXPECT_EQ(mainLanguageYesText(), QStringLiteral("&Yes"));
}
