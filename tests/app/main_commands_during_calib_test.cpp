// "Load from file", "Store in ECU " and "Factory settings" while a drive or
// idle calibration runs, in the whole program against the emulated
// controller. The run's end writes its own settings over whatever the
// controller took meanwhile, so each command is refused with a word to end
// the run first, also when the run began while the command's dialog was open,
// and nothing of it reaches the controller. Once the run has ended the
// command works again.

#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/Gui_choose_file.h"
#include "app/Gui_choose_file_list.h"
#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_passwd_set.h"
#include "app/core/App_globals.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "connection_watch.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "drive_calib_stub.h"
#include "files/Blowfish.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"
#include "framework/Bs_result.h"
#include "scoped_line_allowance.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

enum class eReplacingCommand { load, store, factory };

// A command that replaces the controller's settings, the box that refuses
// it during a run, and the nodes it would write.
struct sReplacingCommand {
    eReplacingCommand command;
    const char* name;
    const char* refusal;
    std::vector<std::string> writes;
};

// The vehicle data file's values, other than the controller's.
const char* const fileDisplacementPath = "config.engine.displacement";
const char* const fileRailTempPath = "calib.changeOver.railTempOn";
constexpr int controllerDisplacement = 1600;
constexpr int fileDisplacement = 1700;
constexpr int controllerRailTemp = 25;
constexpr int fileRailTemp = 32;

const sReplacingCommand replacingCommands[] = {
    {eReplacingCommand::load, "Load from file",
     "The vehicle data file is not loaded while a calibration runs: end the calibration first.",
     {fileDisplacementPath, fileRailTempPath}},
    {eReplacingCommand::store, "Store in ECU ",
     "The settings are not stored in the controller while a calibration runs: end the calibration first.",
     {"controller.passwdCmp", "controller.eepromMemSet"}},
    {eReplacingCommand::factory, "Factory settings",
     "The factory settings are not restored while a calibration runs: end the calibration first.",
     {"controller.eepromMemSet"}},
};

const char* const factoryQuestion = "Are you sure\nyou want to restore\nECU factory settings?";

class SettingsCommandsDuringCalib : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        if (HasFatalFailure()) return;
        // The factory question: what the case does while it is open, then
        // Yes. Any other question (the drive run's Finish): No, which ends
        // the run with the settings it saved.
        fixtureBoxHook_ = setMessageBoxHook([this](const sMessageBoxRequest& request) {
            boxes.push_back(request.text);
            if (request.buttons != TMsgButtons::YesNo) return int(mrOk);
            if (request.text != QString::fromUtf8(factoryQuestion)) return int(mrNo);
            ++dialogsOpened;
            if (whileDialogOpen) whileDialogOpen();
            return int(mrYes);
        });
        // The file chooser and the password dialog, answered once shown.
        dialogAnswerer_.setInterval(5);
        QObject::connect(&dialogAnswerer_, &QTimer::timeout, [this] { answerOpenDialog(); });
    }

    void TearDown() override {
        dialogAnswerer_.stop();
        setMessageBoxHook(fixtureBoxHook_);
        StartupFixture::TearDown();
    }

    // The program connected, with an engine the idle calibration starts on,
    // a stub drive calibration, and a vehicle data file of the controller's
    // settings with two values of its own.
    void running() {
        emulator->set("display.reducerTemp", 60);
        emulator->set("display.currFuel", 3);
        emulator->set("display.rpm", 800);
        emulator->set(fileDisplacementPath, controllerDisplacement);
        emulator->set(fileRailTempPath, controllerRailTemp);
        // The controller stays on petrol: the idle run waits for gas all along.
        controllerReactions(*emulator).setFuelWaitTicks(100000);
        driveWatch = std::make_unique<cConnectionWatch>([] { return static_cast<QObject*>(AutoDriveForm); });
        idleWatch = std::make_unique<cConnectionWatch>([] { return static_cast<QObject*>(AutoIdleForm); });
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected()) << connectionState();
        // A run started before its window has handled the connection's
        // reports would be ended by the identification that began it.
        ASSERT_TRUE(pacedWaitUntil(
            [&] { return driveWatch->connectionHandled() && idleWatch->connectionHandled(); }, 10000));
        AutoDriveForm->setCalibFactory(driveStubs.make());
        writeVehicleFile();
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
    }

    void writeVehicleFile() {
        cDevTarvos copy;
        gDevice->lock();
        copy.assign(*gDevice);
        gDevice->unlock();
        *copy.config.engine.displacement.value() = static_cast<unsigned short>(fileDisplacement);
        *copy.calib.changeOver.railTempOn.value() = static_cast<signed char>(fileRailTemp);
        TBlowfish cipher;
        const std::vector<unsigned char> bytes = encipherVehicleText(vehicleDataText(copy), cipher, sVehicleFileCipher());
        std::ofstream out(std::filesystem::path(readDataFolder()) / (std::string(vehicleFileName) + vehicleFileExtension),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    // A drive run from the chart page, as "Autocalibration" starts it.
    void startDriveRun() {
        AutoDriveForm->Open(4);
        AutoDriveForm->TBmaxCalibStartBtnClick();
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    }

    // The same with its window hidden by Esc: the run goes on.
    void startDriveRunAndHideIt() {
        startDriveRun();
        if (HasFatalFailure()) return;
        QTest::keyClick(AutoDriveForm, Qt::Key_Escape);
        ASSERT_FALSE(AutoDriveForm->isVisible());
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    }

    // An idle run, its window never shown.
    void startIdleRun() {
        ASSERT_FALSE(AutoIdleForm->isVisible());
        AutoIdleForm->StartBtnClick();
        ASSERT_TRUE(AutoIdleForm->IsCalibrating()) << AutoIdleForm->InfoLL->text().toStdString();
    }

    // Finish answered No: the run ends and writes back what it saved.
    void endDriveRun() {
        AutoDriveForm->TBmaxCalibStartBtnClick();
        ASSERT_FALSE(AutoDriveForm->IsCalibrating());
        ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk) << trafficDump(*emulator);
    }

    // The command as the main window's button gives it, its dialogs
    // answered: the file chosen, a password applied, the question Yes.
    void give(const sReplacingCommand& c) {
        boxes.clear();
        dialogsOpened = 0;
        dialogAnswerer_.start();
        switch (c.command) {
        case eReplacingCommand::load:
            MainForm->LoadBtnClick(MainForm->LoadBtn);
            break;
        case eReplacingCommand::store:
            MainForm->StoreBtnClick(MainForm->StoreBtn);
            break;
        case eReplacingCommand::factory:
            MainForm->RestoreBtnClick(MainForm->RestoreBtn);
            break;
        }
        dialogAnswerer_.stop();
    }

    // Nothing of any command on the wire: a write phase begun after the
    // command has gone by, and the controller holds its own values.
    void expectNothingOfTheCommandsSent() {
        ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk) << trafficDump(*emulator);
        for (const sReplacingCommand& c : replacingCommands) {
            for (const std::string& path : c.writes) {
                EXPECT_TRUE(writesTo(*emulator, path).empty()) << path << "\n" << trafficDump(*emulator);
            }
        }
        EXPECT_TRUE(controllerReactions(*emulator).storeCommands().empty());
        EXPECT_EQ(emulator->get(fileDisplacementPath), controllerDisplacement);
        EXPECT_EQ(emulator->get(fileRailTempPath), controllerRailTemp);
    }

    // The boxes shown since the command, as text a failure prints.
    std::vector<std::string> boxesShown() const {
        std::vector<std::string> texts;
        for (const QString& text : boxes) texts.push_back(text.toStdString());
        return texts;
    }

    static constexpr const char* vehicleFileName = "car";

    sDriveCalibStubFactory driveStubs;
    std::unique_ptr<cConnectionWatch> driveWatch, idleWatch;
    // The runs must keep their line: a stall of the machine must not pass
    // for a lost one.
    cScopedLineAllowance stallProof_;
    // What a case does while its command's dialog or question is open.
    std::function<void()> whileDialogOpen;
    int dialogsOpened = 0;

    // Each command, given while `runs` holds: refused before any dialog,
    // nothing sent, and the run still going.
    void expectEachRefusedWhile(const std::function<bool()>& runs) {
        for (const sReplacingCommand& c : replacingCommands) {
            SCOPED_TRACE(c.name);
            give(c);
            EXPECT_EQ(boxesShown(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(dialogsOpened, 0);
            EXPECT_TRUE(runs());
            expectNothingOfTheCommandsSent();
        }
    }

private:
    void answerOpenDialog() {
        if (ChooseFileForm && ChooseFileForm->isVisible()) {
            dialogAnswerer_.stop();
            ++dialogsOpened;
            if (whileDialogOpen) whileDialogOpen();
            ChooseFileForm->FileNameED->setText(QString::fromUtf8(vehicleFileName));
            ChooseFileForm->ExecBtnClick();
        } else if (SetPasswdForm && SetPasswdForm->isVisible()) {
            dialogAnswerer_.stop();
            ++dialogsOpened;
            if (whileDialogOpen) whileDialogOpen();
            SetPasswdForm->Passwd1ED->setText(QStringLiteral("abcdefgh"));
            SetPasswdForm->Passwd2ED->setText(QStringLiteral("abcdefgh"));
            SetPasswdForm->ApplyBtnClick();
        }
    }

    QTimer dialogAnswerer_;
    MessageBoxHook fixtureBoxHook_;
};

}  // namespace

// Each command during a drive run whose window Esc has hidden: refused before
// any dialog, nothing sent, the run going on. Ended, the run lets a load
// through again.
TEST_F(SettingsCommandsDuringCalib, EachIsRefusedDuringAHiddenDriveRunAndALoadWorksOnceItHasEnded) {
    running();
    if (HasFatalFailure()) return;
    driveWatch->step("the commands during a drive run");
    startDriveRunAndHideIt();
    if (HasFatalFailure()) return;
    expectEachRefusedWhile([] { return AutoDriveForm->IsCalibrating() && !AutoDriveForm->isVisible(); });
    ASSERT_FALSE(driveWatch->lost()) << driveWatch->report(*emulator);

    driveWatch->step("a load after the run");
    endDriveRun();
    if (HasFatalFailure()) return;
    give(replacingCommands[0]);
    EXPECT_EQ(dialogsOpened, 1);
    EXPECT_TRUE(pacedWaitUntil([&] { return !boxes.empty(); }, 10000));
    EXPECT_EQ(boxesShown(), std::vector<std::string>{"The vehicle data file was written to the controller."});
    EXPECT_EQ(emulator->get(fileDisplacementPath), fileDisplacement) << trafficDump(*emulator);
    EXPECT_EQ(emulator->get(fileRailTempPath), fileRailTemp);
    EXPECT_FALSE(driveWatch->lost()) << driveWatch->report(*emulator);
}

// The same during an idle run, its window never shown.
TEST_F(SettingsCommandsDuringCalib, EachIsRefusedDuringAHiddenIdleRun) {
    running();
    if (HasFatalFailure()) return;
    idleWatch->step("the commands during an idle run");
    startIdleRun();
    if (HasFatalFailure()) return;
    expectEachRefusedWhile([] { return AutoIdleForm->IsCalibrating(); });
    EXPECT_FALSE(idleWatch->lost()) << idleWatch->report(*emulator);
}

// A run that starts while the command's dialog or question is open: the
// command is refused once the dialog is answered, and nothing is sent.
TEST_F(SettingsCommandsDuringCalib, ARunStartedWhileTheDialogIsOpenRefusesTheCommandAfterIt) {
    running();
    if (HasFatalFailure()) return;
    whileDialogOpen = [this] { startDriveRun(); };
    for (const sReplacingCommand& c : replacingCommands) {
        SCOPED_TRACE(c.name);
        driveWatch->step(std::string("a run started in the dialog of ") + c.name);
        give(c);
        EXPECT_EQ(dialogsOpened, 1);
        ASSERT_TRUE(AutoDriveForm->IsCalibrating());
        std::vector<std::string> expected{c.refusal};
        if (c.command == eReplacingCommand::factory) expected.insert(expected.begin(), factoryQuestion);
        EXPECT_EQ(boxesShown(), expected);
        expectNothingOfTheCommandsSent();
        endDriveRun();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(driveWatch->lost()) << driveWatch->report(*emulator);
    }
}
