// The program's dialogs readable as they run: real message boxes of every
// kind over the main window and a workspace and the file dialogs (on the
// test screen), the password dialogs in each of their states and the file
// and folder choosers (laid out for each screen).

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app/Gui_choose_dir.h"
#include "app/Gui_choose_file.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_passwd_get.h"
#include "app/Gui_passwd_progress.h"
#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_passwd_set.h"
#include "device/Dev_tarvos.h"
#include "gui/config/Gui_config.h"
#include "gui/display/Gui_display.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "readability_program.h"

using namespace readability_guard;
using i18n::_;

namespace {

// Opens the program's dialogs modally, one after another, and judges each one while it runs. A
// modal call blocks the test body, so each test first arms a poll timer. The timer fires inside
// the dialog's own event loop, hands the window to the findings and ends it, which lets the
// blocked call return. The local flag seen, reset before each dialog, proves that the judging took
// place. Tests that need real message boxes and file dialogs first take out the fixture's hooks,
// and the teardown puts them back before the base fixture ends the program.
class ReadableDialogs : public ReadableProgram {
protected:
    void TearDown() override {
        // A dialog that never showed is no longer waited for.
        qDeleteAll(pending_.children());
        // The program's end may ask: the fixture's hooks answer again.
        if (realDialogs_) {
            // Only after useRealDialogs() do the two members hold the fixture's hooks. Without
            // that condition a test that never called it would install empty hooks here.
            setMessageBoxHook(fixtureBoxHook_);
            setFileDialogHook(fixtureDialogHook_);
        }
        ReadableProgram::TearDown();
    }

    // Real message boxes and file dialogs from here on.
    void useRealDialogs() {
        // The setters hand back the hook they replace, which is kept for TearDown. Call this once
        // per test: a second call would store the emptied hooks as the fixture's.
        realDialogs_ = true;
        fixtureBoxHook_ = setMessageBoxHook({});
        fixtureDialogHook_ = setFileDialogHook({});
    }

    // Runs action once shown() holds; never after the test (the fixture's
    // end stops the waiting).
    void onceShown(std::function<bool()> shown, std::function<void()> action) {
        auto* poll = new QTimer(&pending_);
        poll->setInterval(5);
        // The timer is its own context object, so deleting it also drops the connection and the
        // copies of shown and action that the lambda holds.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, shown, action] {
            if (!shown()) return;
            // Stopped before the action runs, so that an action that processes events is not
            // started a second time. The timer is deleted later because this code still runs
            // within its own signal.
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start();
    }

    // Once the modal window running now is a D: judges it, then ends it.
    template <class D>
    void judgeWhenModal(const QString& name, bool& seen) {
        // seen is captured by reference, so the caller's flag must outlive the wait; it does as
        // long as the caller goes straight into the blocking dialog call. The name is copied.
        onceShown([] { return qobject_cast<D*>(QApplication::activeModalWidget()) != nullptr; }, [this, name, &seen] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            findings.judge(dialog, name);
            // Rejecting ends the dialog's event loop, so the blocked call in the test returns as
            // if the user had cancelled.
            dialog->reject();
        });
    }

    // The running modal form: judged in each state the steps bring, then
    // left to its own end or closed.
    void judgeModalForm(TForm* form, const QString& name, const std::vector<std::pair<QString, std::function<void()>>>& states,
                        bool& seen) {
        // The form and the states are copied into the action, since the arguments are gone by the
        // time it runs; only seen refers back to the test.
        onceShown([form] { return form->isVisible(); }, [=, this, &seen] {
            seen = true;
            for (const auto& [state, step] : states) {
                // An empty step judges the form as the previous state left it. Steps add up:
                // nothing is reset between two states, so their order matters.
                if (step) step();
                findings.judge(form, label(name + QStringLiteral(", ") + state));
            }
            // A step may have ended the form already; only one still showing is cancelled, so that
            // its execute call returns.
            if (form->isVisible()) form->setModalResult(mrCancel);
        });
    }

private:
    // Parent of the poll timers still waiting. A timer that has fired deletes itself.
    QObject pending_;
    bool realDialogs_ = false;
    MessageBoxHook fixtureBoxHook_;
    FileDialogHook fixtureDialogHook_;
};

// The close's record of the given number of settings the controller did not
// take: one line each, taller than the screen.
QString closeRecordOf(int settings) {
    QStringList lines;
    for (int i = 1; i <= settings; ++i) {
        // The inner text gets its number first, so i = 3 gives "Injector 3 correction" in quotes,
        // which then fills the %1 of the sentence.
        lines << _("%1 was not written: the program ended before it was written.")
                     .arg(QStringLiteral("\"Injector %1 correction\"").arg(i));
    }
    // With 57 settings this makes 59 lines: the heading, an empty line and one line for each
    // setting.
    return _("Not every change was taken by the controller:") + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

// The standard dialogs are laid out by Qt, not for the screen: judged on the
// test screen alone.
class ReadableStandardDialogs : public ReadableDialogs {};

}  // namespace

TEST_P(ReadableStandardDialogs, MessageBoxesOfEveryKindOverTheMainWindowAndAWorkspace) {
    running();
    // A failed assertion inside running() leaves only that function, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
    useRealDialogs();
    const struct {
        QString text;
        TMsgIcon icon;
        TMsgButtons buttons;
        const char* kind;
    } boxes[] = {
        {_("Do you really want to\nquit program?"), TMsgIcon::Warning, TMsgButtons::YesNo, "warning"},
        {_("No loader module pyrelle \ndetected."), TMsgIcon::Information, TMsgButtons::Ok, "information"},
        {QString(_("'%s' is not a valid integer value")).replace(QLatin1String("%s"), QStringLiteral("12a")),
         TMsgIcon::Error, TMsgButtons::Ok, "error"},
        {_("Stopping calibration now\nwill restore previous settings.\nWould you like to continue calibration?"),
         TMsgIcon::Question, TMsgButtons::YesNoCancel, "question"},
        {_("The settings could not be saved to") + QStringLiteral("\n") + QString::fromStdString(configHome.string()),
         TMsgIcon::None, TMsgButtons::OkCancel, "plain"},
        // Taller than the screen: its text scrolls.
        {closeRecordOf(57), TMsgIcon::Warning, TMsgButtons::Ok, "tall"},
    };
    MainForm->Show();
    showWorkspace(eWorkspace::Display);
    const struct {
        QWidget* window;
        const char* name;
    } owners[] = {{MainForm, "the main window"}, {DisplayForm, "the visualisation workspace"}};
    // Two owners and six boxes make twelve message boxes, each with its own flag and its own name
    // in the findings.
    for (const auto& owner : owners) {
        for (const auto& box : boxes) {
            bool seen = false;
            // Has to come before MessageBox(), which does not return until the box is ended.
            judgeWhenModal<QMessageBox>(
                label(QStringLiteral("%1 message box over %2").arg(QString::fromLatin1(box.kind), QString::fromLatin1(owner.name))),
                seen);
            MessageBox(owner.window, box.text, box.icon, box.buttons);
            EXPECT_TRUE(seen) << box.kind;
        }
    }
}

TEST_P(ReadableStandardDialogs, TheFileDialogsOverTheMainWindowAndAWorkspace) {
    running();
    if (HasFatalFailure()) return;
    useRealDialogs();
    // A folder with files of both kinds the program opens.
    const std::filesystem::path folder = root / "vehicles";
    std::filesystem::create_directories(folder);
    for (const char* name : {"Skoda Octavia 1.6 MPI.pemra4", "Opel Astra.pemra4", "capture 2024-05-06.dat"}) {
        std::ofstream(folder / name) << "x";
    }
    MainForm->Show();
    showWorkspace(eWorkspace::Display);
    const struct {
        QWidget* window;
        const char* name;
    } owners[] = {{MainForm, "the main window"}, {DisplayForm, "the visualisation workspace"}};
    for (const auto& owner : owners) {
        bool seen = false;
        judgeWhenModal<QFileDialog>(label(QStringLiteral("open dialog over %1").arg(QString::fromLatin1(owner.name))), seen);
        TOpenDialog open(owner.window);
        // Of the three files only the capture matches this pattern; the save dialog's filter
        // matches the other two.
        open.Filter = _("Data files") + QStringLiteral(" *.dat|*.dat");
        open.InitialDir = QString::fromStdString(folder.string());
        EXPECT_FALSE(open.Execute());
        EXPECT_TRUE(seen);

        seen = false;
        judgeWhenModal<QFileDialog>(label(QStringLiteral("save dialog over %1").arg(QString::fromLatin1(owner.name))), seen);
        TSaveDialog save(owner.window);
        save.Filter = _("Vehicle files") + QStringLiteral(" *.pemra4|*.pemra4");
        // The suggested name is a file that exists. The dialog is rejected, not accepted, so
        // Execute() is expected to return false.
        save.FileName = QString::fromStdString((folder / "Opel Astra.pemra4").string());
        save.OverwritePrompt = true;
        EXPECT_FALSE(save.Execute());
        EXPECT_TRUE(seen);
    }
}

TEST_P(ReadableDialogs, ThePasswordDialogsInEachStateAndTheFileAndFolderChoosers) {
    running();
    if (HasFatalFailure()) return;
    MainForm->Show();

    bool seen = false;
    // The states build on each other: the typed password is still there when the key part is
    // opened and the key is filled in.
    judgeModalForm(GetPasswdForm, QStringLiteral("password dialog"),
                   {{QStringLiteral("asking"), {}},
                    {QStringLiteral("typed"), [] { GetPasswdForm->PasswdED->setText(QStringLiteral("secret12")); }},
                    {QStringLiteral("with the key part"), [] { GetPasswdForm->ForgottenLLClick(); }},
                    {QStringLiteral("with a key"), [] { GetPasswdForm->RndPasswdED->setText(QStringLiteral("7F3A9C21")); }}},
                   seen);
    GetPasswdForm->execute();
    EXPECT_TRUE(seen);

    seen = false;
    // The first field goes from three characters to eight. The second then differs from it in the
    // last character only, and finally equals it.
    judgeModalForm(SetPasswdForm, QStringLiteral("password setting dialog"),
                   {{QStringLiteral("empty"), {}},
                    {QStringLiteral("too short"), [] { SetPasswdForm->Passwd1ED->setText(QStringLiteral("abc")); }},
                    {QStringLiteral("length OK"), [] { SetPasswdForm->Passwd1ED->setText(QStringLiteral("abcdefgh")); }},
                    {QStringLiteral("not matching"), [] { SetPasswdForm->Passwd2ED->setText(QStringLiteral("abcdefgx")); }},
                    {QStringLiteral("confirmed"), [] { SetPasswdForm->Passwd2ED->setText(QStringLiteral("abcdefgh")); }}},
                   seen);
    SetPasswdForm->execute();
    EXPECT_TRUE(seen);

    seen = false;
    // The timer is stopped in the first state so that the progress stands still while it is
    // judged.
    judgeModalForm(SetPasswdProgressForm, QStringLiteral("password progress window"),
                   {{QStringLiteral("saving"), [] { SetPasswdProgressForm->CheatTM->stop(); }},
                    {QStringLiteral("restarting"),
                     [] {
                         // With the timer stopped, its handler is called by hand until the
                         // progress reaches restartTick. The loop ends only because the handler
                         // moves the progress on, so a change to the handler must keep that.
                         while (SetPasswdProgressForm->ProgressCG->progress() < TSetPasswdProgressForm::restartTick) {
                             SetPasswdProgressForm->CheatTMTimer();
                         }
                     }}},
                   seen);
    SetPasswdProgressForm->execute();
    EXPECT_TRUE(seen);

    // The data folder with two vehicles, and an empty one.
    const std::filesystem::path vehicles = root / "vehicles";
    const std::filesystem::path empty = root / "empty";
    std::filesystem::create_directories(vehicles);
    std::filesystem::create_directories(empty);
    for (const char* name : {"Skoda Octavia 1.6 MPI.pemra4", "Opel Astra.pemra4"}) {
        std::ofstream(vehicles / name) << "x";
    }

    // The data folder is set before each opening: first the one with two files, then the empty one
    // for saving.
    writeDataFolder(vehicles.string() + "/");
    seen = false;
    judgeModalForm(ChooseFileForm, QStringLiteral("file manager opening"), {{QStringLiteral("with two files"), {}}}, seen);
    EXPECT_FALSE(ChooseFileForm->ExecuteOpen());
    EXPECT_TRUE(seen);

    writeDataFolder(empty.string() + "/");
    seen = false;
    judgeModalForm(ChooseFileForm, QStringLiteral("file manager saving"),
                   {{QStringLiteral("in an empty folder"), {}},
                    {QStringLiteral("with a name typed"),
                     [] { ChooseFileForm->FileNameED->setText(QStringLiteral("Volkswagen Passat 2.0 TSI")); }}},
                   seen);
    EXPECT_FALSE(ChooseFileForm->ExecuteSave());
    EXPECT_TRUE(seen);

    seen = false;
    judgeModalForm(ChooseDirForm, QStringLiteral("folder chooser"), {{QStringLiteral("open"), {}}}, seen);
    // The result is not checked; what counts here is that the chooser showed and was judged.
    ChooseDirForm->Execute(QString::fromStdString(vehicles.string()));
    EXPECT_TRUE(seen);
}

// The password and chooser test runs three times, once for each entry of guardScreens.
INSTANTIATE_TEST_SUITE_P(Screens, ReadableDialogs, ::testing::ValuesIn(guardScreens), screenTestName);
// The derived fixture has its own instantiation, so its two tests run once each, on the first
// entry, which carries no screen metrics of its own.
INSTANTIATE_TEST_SUITE_P(TestScreen, ReadableStandardDialogs, ::testing::Values(guardScreens[0]), screenTestName);
