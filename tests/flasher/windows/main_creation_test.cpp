// The main window's preparation: settings, command line, menus, language.

#include <QActionGroup>

#include <fstream>

#include <sys/stat.h>

#include "pyrelle_fixture.h"

using namespace pyrelle;

namespace {

// Each file type is a name and a pattern joined by bars, so these three pairs take the dialog's
// filter indexes 1 to 3, counted from 1. With the driver loaded, a fourth pair for *.enc follows.
// The names are in English, so a comparison with this text holds only while the window is built in
// English.
const QString kFilter3 = QStringLiteral(
    "Ferrin ECU File (*.ep2)|*.ep2|Narvel ECU File (*.ep3)|*.ep3|Velmora ECU File (*.ep4)|*.ep4");

// Keeps the menu's order and the ampersands of the shortcut letters, so a comparison covers both
// along with the words.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    return texts;
}

}  // namespace

TEST_F(PyrelleTest, WithoutSettingsOrArgumentsTheDefaultsHold) {
    // Has to be set before open(), which takes the language from it while building the window. The
    // region is dropped: fr_FR gives "fr".
    ScopedEnv language("LANGUAGE", "fr_FR");
    // The test's own port comes first, because without a stored or named port the first entry of
    // the list is selected.
    ports = {peer.path(), "/dev/ttyS7"};
    TMainForm& f = open();
    EXPECT_EQ(i18n::GetCurrentLanguage(), "fr");
    EXPECT_EQ(f.N9600->isChecked(), true);
    EXPECT_EQ(f.Set_Speed(), 9600);
    EXPECT_FALSE(f.ExitAfterProgrammingMN->isChecked());
    EXPECT_FALSE(f.SimpleMetodeMN->isChecked());
    EXPECT_EQ(f.PortCB->currentIndex(), 0);
    EXPECT_EQ(f.PortCB->currentText().toStdString(), peer.path());
    // With no stored type and no family argument, the third pair, *.ep4, is the default.
    EXPECT_EQ(f.OpenDlg.FilterIndex, 3);
    // Built in the system's language, before the start language is applied.
    EXPECT_EQ(f.OpenDlg.Filter, QStringLiteral("Ferrin Fichier ECU (*.ep2)|*.ep2|Narvel Fichier ECU (*.ep3)|*.ep3|"
                                              "Velmora Fichier ECU (*.ep4)|*.ep4"));
    // No firmware folder beside the program's folder: the user's data folder.
    EXPECT_EQ(f.OpenDlg.InitialDir.toStdString(), dataFolder());
    EXPECT_TRUE(f.PathED->text().isEmpty());
    EXPECT_TRUE(f.idle);
    EXPECT_EQ(f.flasherMode, 0);
    EXPECT_EQ(f.ecuFamily, 0);
    EXPECT_EQ(f.VersionLL->text(), "Pyrelle 1.3");
    EXPECT_EQ(f.BuildLL->text(), "build 1.3.0");
    EXPECT_FALSE(f.BuildLL->isVisible());
    // Passes only if all four are hidden; a failure does not tell which one was visible.
    EXPECT_FALSE(f.StatusLL->isVisible() || f.Label1->isVisible() || f.MsgLL->isVisible() || f.ProgressCG->isVisible());
    // The start language is stored: a settings file exists after the first start.
    EXPECT_NE(settings().find("Lang=fr"), std::string::npos);
    // A port selected by default is not written; only a choice made in the list is.
    EXPECT_EQ(settings().find("Port="), std::string::npos);
    EXPECT_EQ(f.keySeed, seeds.keySeed);
    EXPECT_EQ(f.ivSeed, seeds.ivSeed);
}

TEST_F(PyrelleTest, KarsolinsArgumentsOpenWaitingOnTheNamedPortInTheNamedLanguage) {
    // The named port is put second, so finding it selected cannot come from the default of taking
    // the first entry.
    ports = {"/dev/ttyS0", peer.path()};
    // The language code is given in upper case and is still found; it is stored as "pl" in lower
    // case.
    TMainForm& f = open({"-m0", "--ecu=pemra4", "--port=" + peer.path(), "--lang=PL"});
    EXPECT_EQ(i18n::GetCurrentLanguage(), "pl");
    EXPECT_EQ(f.ProgramBtn->text(), QString::fromUtf8("&Programuj"));
    EXPECT_EQ(f.PortCB->currentText().toStdString(), peer.path());
    EXPECT_EQ(f.OpenDlg.FilterIndex, 3);
    EXPECT_EQ(f.flasherMode, 0);
    EXPECT_EQ(f.ecuFamily, 4);
    // The condition is never true, so events are handled until the limit runs out. A run wrongly
    // started from the event loop would get its chance to show up here.
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(workers.runs().empty());
    EXPECT_TRUE(boxes.empty());
    // Selected, not stored.
    EXPECT_EQ(settings().find("Port="), std::string::npos);
    EXPECT_NE(settings().find("Lang=pl"), std::string::npos);
}

TEST_F(PyrelleTest, TheFilterAndTheFileTypeFollowTheFamilyAndTheDriver) {
    // The family picks the filter index: pemra2 gives 1 and pemra3 gives 2. For zentro the fourth
    // pair is needed, which exists only with the driver, so without it the index falls back to 3.
    // The driver alone adds the pair but leaves the default at 3.
    const struct {
        std::vector<std::string> args;
        bool driver;
        int filterIndex;
        bool usbItem;
    } cases[] = {
        {{"--ecu=pemra2"}, false, 1, false},
        {{"--ecu=pemra3"}, false, 2, false},
        {{"--ecu=zentro"}, false, 3, false},
        {{"--ecu=zentro"}, true, 4, true},
        {{}, true, 3, true},
    };
    for (const auto& c : cases) {
        // Set before open(), since the filter and the port list are built there.
        driver.loaded = c.driver;
        TMainForm& f = open(c.args);
        EXPECT_EQ(f.OpenDlg.FilterIndex, c.filterIndex);
        EXPECT_EQ(f.OpenDlg.Filter, c.driver ? kFilter3 + "|Zentrix ECU File (*.enc)|*.enc" : kFilter3);
        // findText gives -1 for a missing item, so the comparison is false without "USB" and true
        // when it is the last item. This needs at least one port in the list: in an empty list
        // both sides would be -1.
        EXPECT_EQ(f.PortCB->findText("USB") == f.PortCB->count() - 1, c.usbItem);
    }
}

TEST_F(PyrelleTest, SettingsSurviveARestart) {
    TMainForm& f = open();
    // Every choice writes at once.
    f.N57600->trigger();
    f.ExitAfterProgrammingMN->trigger();
    f.SimpleMetodeMN->trigger();
    f.LangMN->actions()[0]->trigger();   // Deutsch
    ports = {"/dev/ttyS0", peer.path()};
    // Reads the changed ports into the list first; otherwise index 1 would not refer to the peer's
    // port.
    f.PortCBDropDown();
    f.PortCB->setCurrentIndex(1);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the signal is sent by hand to get the port stored.
    Q_EMIT f.PortCB->activated(1);
    chosenFile.reset();
    // The type is switched in a dialog that then returns no file. The new type is kept and stored
    // all the same.
    switchTypeTo = 2;
    f.ChooseFileBtnClick();
    EXPECT_EQ(f.OpenDlg.FilterIndex, 2);

    TMainForm& g = open();
    EXPECT_TRUE(g.N57600->isChecked());
    EXPECT_EQ(g.Set_Speed(), 57600);
    EXPECT_TRUE(g.ExitAfterProgrammingMN->isChecked());
    EXPECT_TRUE(g.SimpleMetodeMN->isChecked());
    EXPECT_EQ(i18n::GetCurrentLanguage(), "de");
    EXPECT_EQ(g.PortCB->currentText().toStdString(), peer.path());
    EXPECT_EQ(g.OpenDlg.FilterIndex, 2);
    const std::string text = settings();
    // The speed is stored under its menu item's name, the two options as 0 or 1, and the file type
    // as the filter index counted from 1.
    for (const char* line : {"Speed=N57600", "ExitAfterProgramming=1", "Metode=1", "Lang=de", "DefExt=2"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("Port=" + peer.path()), std::string::npos);
}

TEST_F(PyrelleTest, SpeedItemsAreOneGroupWhoseCheckedItemStaysChecked) {
    TMainForm& f = open();
    // N9600 is last because it is checked at the start: after 115200, choosing it is a real
    // change.
    const struct {
        QAction* item;
        int speed;
    } items[] = {{f.N19200, 19200}, {f.N38400, 38400}, {f.N57600, 57600}, {f.N115200, 115200}, {f.N9600, 9600}};
    for (const auto& i : items) {
        i.item->trigger();
        EXPECT_EQ(f.Set_Speed(), i.speed);
        EXPECT_NE(settings().find("Speed=" + i.item->objectName().toStdString()), std::string::npos);
        // Clicking it again keeps it and the speed.
        i.item->trigger();
        EXPECT_TRUE(i.item->isChecked());
        EXPECT_EQ(f.Set_Speed(), i.speed);
    }
    // Names are matched exactly, so "n38400" is unknown and gives N9600. It follows the valid
    // N38400, which shows that an unknown name resets the speed and does not just leave the last
    // one.
    const struct {
        const char* stored;
        QAction* item;
    } names[] = {{"N38400", f.N38400}, {"n38400", f.N9600}, {"", f.N9600}, {"N115200", f.N115200}};
    for (const auto& n : names) {
        f.GetSpeedFromFile(n.stored);
        EXPECT_TRUE(n.item->isChecked()) << n.stored;
    }
    EXPECT_EQ(f.BaudRate->actions().size(), 5);
    EXPECT_EQ(menuTexts(f.BaudRate).first(), "x1    (9600)   Default");
}

TEST_F(PyrelleTest, EitherOptionWritesBothKeys) {
    TMainForm& f = open();
    f.SimpleMetodeMN->trigger();
    // This option has not been touched, yet its key is written with its current value along with
    // the other one.
    EXPECT_NE(settings().find("ExitAfterProgramming=0"), std::string::npos);
    EXPECT_NE(settings().find("Metode=1"), std::string::npos);
    f.ExitAfterProgrammingMN->trigger();
    EXPECT_NE(settings().find("ExitAfterProgramming=1"), std::string::npos);
    EXPECT_NE(settings().find("Metode=1"), std::string::npos);
}

TEST_F(PyrelleTest, ASettingThatCannotBeSavedIsShownAndHoldsForThisRun) {
    // A folder where the settings file should be.
    fs::create_directories(settingsPath);
    // open() already tries to save, because it stores the start language, so the first message
    // appears without any choice.
    TMainForm& f = open();
    EXPECT_EQ(status(), "CANNOT SAVE SETTINGS");   // the start language's Lang
    EXPECT_TRUE(statusIsRed());
    // Without clearing, the message left from the start would pass for the one the speed choice
    // must give.
    f.StatusLL->clear();
    f.N38400->trigger();
    EXPECT_EQ(status(), "CANNOT SAVE SETTINGS");
    EXPECT_TRUE(f.StatusLL->isVisible());
    // The speed changes although it could not be written.
    EXPECT_EQ(f.Set_Speed(), 38400);
}

TEST_F(PyrelleTest, StoredSettingsAreRead) {
    // The folder has to exist, since a stored folder that is gone is passed over for the user's
    // data folder.
    fs::create_directories(dir_ / "fw");
    fs::create_directories(fs::path(settingsPath).parent_path());
    std::ofstream(settingsPath) << "[Config]\nLang=pl\nPort=" << peer.path()
                                << "\nDefExt=1\nSpeed=N19200\nExitAfterProgramming=1\nMetode=0\nDir="
                                << (dir_ / "fw").string() << "\nFile=a.ep2\n";
    // The stored port is second, so index 1 can only come from the settings.
    ports = {"/dev/ttyS0", peer.path()};
    TMainForm& f = open();
    EXPECT_EQ(i18n::GetCurrentLanguage(), "pl");
    EXPECT_EQ(f.PortCB->currentIndex(), 1);
    EXPECT_EQ(f.OpenDlg.FilterIndex, 1);
    EXPECT_TRUE(f.N19200->isChecked());
    EXPECT_TRUE(f.ExitAfterProgrammingMN->isChecked());
    EXPECT_FALSE(f.SimpleMetodeMN->isChecked());
    EXPECT_EQ(f.OpenDlg.InitialDir.toStdString(), (dir_ / "fw").string());
    // The separator goes between a folder and a file name.
    EXPECT_EQ(f.PathED->text().toStdString(), (dir_ / "fw" / "a.ep2").string());
}

TEST_F(PyrelleTest, TheLanguageMenuSwitchesBothWindowsAndIsStored) {
    TMainForm& f = open({"--lang=en"});
    EXPECT_EQ(menuTexts(f.LangMN), (QStringList{"&Deutsch", "&English", QString::fromUtf8("&Français"), "&Polski"}));
    EXPECT_EQ(f.languages(), (std::vector<std::string>{"de", "en", "fr", "pl"}));
    const struct {
        int item;
        const char* code;
        const char* program;
        const char* prompt;
    } cases[] = {
        {0, "de", "&Programmieren", "ECU-Passwort eingeben"},
        {3, "pl", "&Programuj", "Podaj hasło sterownika"},
        {1, "en", "&Program", "Enter ECU password"},
        {1, "en", "&Program", "Enter ECU password"},   // the current one again
    };
    for (const auto& c : cases) {
        // A marker that each choice must overwrite, including the last case, where the language is
        // already the current one: the texts are set again even then.
        f.VersionLL->setText("x");
        f.LangMN->actions()[c.item]->trigger();
        EXPECT_EQ(i18n::GetCurrentLanguage(), c.code);
        EXPECT_EQ(f.ProgramBtn->text(), QString::fromUtf8(c.program));
        // The password window is a separate form, so its prompt shows that the switch reaches
        // beyond the main window.
        EXPECT_EQ(passwd->Label1->text(), QString::fromUtf8(c.prompt));
        EXPECT_NE(settings().find(std::string("Lang=") + c.code), std::string::npos);
        EXPECT_EQ(f.VersionLL->text(), "Pyrelle 1.3");
    }
    // A chosen language is the start language of the next start.
    f.LangMN->actions()[2]->trigger();
    open();
    EXPECT_EQ(i18n::GetCurrentLanguage(), "fr");
    // Positions outside the list change nothing.
    form->switchLanguage(7);
    form->switchLanguage(-1);
    EXPECT_EQ(i18n::GetCurrentLanguage(), "fr");
}

TEST_F(PyrelleTest, ThePortListIsReadEachTimeItOpens) {
    ports = {"/dev/ttyS0", peer.path()};
    TMainForm& f = open();
    f.PortCB->setCurrentIndex(1);
    // The new list is longer and the driver adds "USB" after the three ports, at index 3. The
    // selection is kept by the port's name while that port is still listed.
    ports = {"/dev/ttyACM0", peer.path(), "/dev/ttyS0"};
    driver.loaded = true;
    f.PortCBDropDown();
    EXPECT_EQ(f.PortCB->count(), 4);
    EXPECT_EQ(f.PortCB->itemText(3), "USB");
    EXPECT_EQ(f.PortCB->currentText().toStdString(), peer.path());
    // The chosen port has gone: the first.
    ports = {"/dev/ttyACM0"};
    driver.loaded = false;
    f.PortCBDropDown();
    EXPECT_EQ(f.PortCB->count(), 1);
    EXPECT_EQ(f.PortCB->currentIndex(), 0);
    // No port and no driver: empty, nothing selected.
    ports.clear();
    f.PortCBDropDown();
    EXPECT_EQ(f.PortCB->count(), 0);
    EXPECT_EQ(f.PortCB->currentIndex(), -1);
}

TEST_F(PyrelleTest, TheIgnitionPromptBlinks) {
    TMainForm& f = open();
    const QColor first = f.MsgLL->palette().color(QPalette::WindowText);
    // Called directly, so the test does not wait for the timer. Two calls make a full cycle: the
    // second must bring back the first colour.
    f.BlinkTMTimer();
    const QColor second = f.MsgLL->palette().color(QPalette::WindowText);
    f.BlinkTMTimer();
    EXPECT_NE(first, second);
    EXPECT_EQ(f.MsgLL->palette().color(QPalette::WindowText), first);
    // One of the two colours has to be the error red; which one comes first is left open.
    EXPECT_TRUE(second == errorRed || first == errorRed);
    // The timer runs from the start, even while the prompt itself is hidden.
    EXPECT_TRUE(f.BlinkTM->isActive());
    EXPECT_EQ(f.BlinkTM->interval(), 700);
    EXPECT_FALSE(f.RetryTM->isActive());
}
