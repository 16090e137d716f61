// The main window's "Data transfer" commands: vehicle data files to and
// from the data folder, storing the settings in the controller under a new
// password, and its factory settings.

#include "app/Gui_main_files.h"

#include <string.h>   // explicit_bzero

#include <optional>
#include <span>

#include "app/Gui_choose_file.h"
#include "app/Gui_main.h"
#include "app/Gui_passwd_progress.h"
#include "app/common/App_calibration_runs.h"
#include "app/common/Gui_passwd_set.h"
#include "app/common/Gui_vehicle_file_key.h"
#include "app/core/App_globals.h"
#include "app/core/App_passwd_store.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "files/Blowfish.h"
#include "files/Misc_atomic_file.h"
#include "files/Misc_stream.h"
#include "files/Misc_vehicle_load.h"
#include "framework/Bs_data_file.h"
#include "framework/Bs_result.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

using i18n::_;

namespace {

const char* const damagedFileText = "Incorrect format or file\nis damaged.";
const char* const notConnectedText = "ECU not connected.";
const char* const waitForConnectionText = "Please wait until the ECU is connected.";
// A running calibration's end writes its own settings over whatever the
// controller took meanwhile: the commands that replace them wait for it.
const char* const loadWaitsForCalibrationText =
    "The vehicle data file is not loaded while a calibration runs: end the calibration first.";
const char* const storeWaitsForCalibrationText =
    "The settings are not stored in the controller while a calibration runs: end the calibration first.";
const char* const factoryWaitsForCalibrationText =
    "The factory settings are not restored while a calibration runs: end the calibration first.";

// Commands go to a controller only while one is connected and read.
bool controllerReady() { return gDevDaemon && gDevDaemon->isReady(); }

void showInformation(const char* text) { MessageBox(nullptr, _(text), TMsgIcon::Information, TMsgButtons::Ok); }

}  // namespace

sVehicleLoadWindows defaultVehicleLoadWindows() {
    return {
        [] {
            if (ConfigForm) ConfigForm->LoadFromDevice();
        },
        [] {
            if (CalibForm) CalibForm->LoadFromDevice();
        },
        [] {
            if (ConfigForm) ConfigForm->RailTypeCBChange(ConfigForm->RailTypeCB);
        },
    };
}

sVehicleLoadWindows& vehicleLoadWindows() {
    static sVehicleLoadWindows windows = defaultVehicleLoadWindows();
    return windows;
}

void TMainForm::connectVehicleDataControls() {
    QObject::connect(LoadBtn, &QAbstractButton::clicked, this, [this] { LoadBtnClick(LoadBtn); });
    QObject::connect(SaveBtn, &QAbstractButton::clicked, this, [this] { SaveBtnClick(SaveBtn); });
    QObject::connect(StoreBtn, &QAbstractButton::clicked, this, [this] { StoreBtnClick(StoreBtn); });
    QObject::connect(RestoreBtn, &QAbstractButton::clicked, this, [this] { RestoreBtnClick(RestoreBtn); });
    connectPassportControls();
}

// ---- vehicle data files ----

std::vector<unsigned char> TMainForm::writeVehicleData() {
    sVehicleFileCipher keys;
    // Nothing without a key: callers ask vehicleFileKeyUsable first.
    if (!gDevice || !vehicleFileCipher(keys)) return {};
    return writeVehicleDataBytes(*gDevice, Blow, keys);
}

void TMainForm::readVehicleData(TStream& stream) {
    if (!vehicleFileKeyUsable(nullptr)) return;
    sVehicleFileCipher keys;
    vehicleFileCipher(keys);
    if (stream.Size() > kMaxVehicleFileSize) {
        showInformation(damagedFileText);
        return;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(stream.Size()));
    stream.Seek(0);
    bytes.resize(stream.Read(bytes));
    if (!gDevice) return;
    // While nothing answers the daemon, its search waits for the whole load,
    // the windows' refresh included: a controller that answers meanwhile is
    // read afterwards and replaces the file's values.
    cSearchHold searchHold;
    const eVehicleLoadTarget target = vehicleLoadTarget(gDevDaemon, &searchHold);
    // Into a connected controller, each value the file changes, and what the
    // rail change after it writes, is a write of the load's: at its end the
    // load says what the controller took. Offline the file stays in the
    // program, as it is meant to.
    std::optional<cAskedEdit> asked;
    std::optional<cAskedLeaves> imported;
    sVehicleImportWatch watch;
    if (target == eVehicleLoadTarget::connected) {
        // Each value of the file on its own: one the controller refuses costs no other.
        asked.emplace(&vehicleFileAsker_, std::string(), std::string(), [this] { takeWriteOutcomes(); },
                      eAskedAs::eachLeaf);
        watch.before = [&imported] { imported.emplace(*gDevice); };
        watch.after = [&imported] { imported->ask(); };
    } else if (target == eVehicleLoadTarget::offline) {
        // The rail change after the load is the load's too, not a value the
        // user typed into the configuration: its ask, settled at once as not
        // written, is dropped, and the load says itself what became of it.
        asked.emplace(&offlineLoadAsker_, std::string(), std::string(), [this] {
            if (gWriteLedger) gWriteLedger->forget(&offlineLoadAsker_);
        });
    }
    const sVehicleLoadReport report = loadVehicleData(bytes, *gDevice, target, Blow, keys, gVelmora, watch);
    switch (report.result) {
    case eVehicleLoadResult::busy:
        // An answering controller's identity and values are on their way: a
        // file loaded now would mix with them.
        showInformation(waitForConnectionText);
        return;
    case eVehicleLoadResult::damaged:
        searchHold.release();
        showInformation(damagedFileText);
        return;
    case eVehicleLoadResult::loaded:
        // Offline the tree now holds the file's values, which may be saved.
        if (target == eVehicleLoadTarget::offline) settingsReadAgainPending_ = false;
        break;
    }
    const sVehicleLoadWindows& windows = vehicleLoadWindows();
    for (const auto& step : {windows.loadConfiguration, windows.loadCalibration, windows.changeRailType}) {
        if (step) step();
    }
    // Offline the load is said on the main window's line; a load into a
    // controller says what it took in its own box.
    if (target == eVehicleLoadTarget::offline) {
        passportLines_.say(offlineLoadLine,
                           _("The vehicle data file was loaded with no controller connected: nothing was written.")
                               .toStdString());
    } else {
        passportLines_.unsay(offlineLoadLine);
    }
    showPassportLines();
}

void TMainForm::LoadBtnClick(QObject*) {
    // A controller's values are compared with the tree's: not with settings
    // a factory restore replaced. Offline the file's replace them anyway.
    if (settingsReadAgainPending_ && controllerReady()) {
        sayWaitForSettingsReadAgain(this);
        return;
    }
    // The run's end would write its saved settings over the file's: the
    // controller would hold a mix of both.
    if (calibrationRuns()) {
        showInformation(loadWaitsForCalibrationText);
        return;
    }
    if (ChooseFileForm && ChooseFileForm->ExecuteOpen()) {
        // A run may have started while the file was chosen.
        if (calibrationRuns()) {
            showInformation(loadWaitsForCalibrationText);
            return;
        }
        const std::string name = ChooseFileForm->fileName;
        // Only a regular file, opened without waiting: a pipe or a device
        // behind the name would hold the window.
        std::string contents;
        switch (readDataFile(name, kMaxVehicleFileSize, contents)) {
        case eDataFileRead::missing:
            // A file deleted since the list was made: nothing to say.
            return;
        case eDataFileRead::tooLarge:
            // Not read at all: no vehicle data file is that big.
            showInformation(damagedFileText);
            break;
        case eDataFileRead::directory:
        case eDataFileRead::notRegular:
        case eDataFileRead::failed:
            showException(_("Cannot open file") + QStringLiteral(" ") + QString::fromStdString(name));
            return;
        case eDataFileRead::ok: {
            TMemoryStream memory;
            memory.Write(std::span(reinterpret_cast<const unsigned char*>(contents.data()), contents.size()));
            readVehicleData(memory);
            break;
        }
        }
    }
    showPassport();
}

bool TMainForm::holdsSaveForSettingsRead(QWidget* owner) {
    // The tree may hold settings a factory restore replaced in the controller.
    if (!settingsReadAgainPending_) return false;
    sayWaitForSettingsReadAgain(owner);
    return true;
}

void TMainForm::SaveBtnClick(QObject*) {
    if (holdsSaveForSettingsRead(this)) return;
    if (!gDevice || !ChooseFileForm) return;
    // A key that cannot be used is said before a name is asked for.
    if (!vehicleFileKeyUsable(nullptr)) return;
    if (!ChooseFileForm->ExecuteSave()) return;
    const std::string name = ChooseFileForm->fileName;
    const std::vector<unsigned char> bytes = writeVehicleData();
    // The old file stays whole unless the new one is written whole.
    if (saveFileAtomically(name, bytes) != errOk) {
        MessageBox(nullptr, _("The vehicle data could not be saved to") + QStringLiteral("\n") + QString::fromStdString(name),
                   TMsgIcon::Warning, TMsgButtons::Ok);
    }
}

// ---- settings commands ----

void TMainForm::StoreBtnClick(QObject*) {
    if (!controllerReady()) {
        showInformation(notConnectedText);
        return;
    }
    // The permanent memory would keep the run's working settings: its end
    // puts back only the working copy.
    if (calibrationRuns()) {
        showInformation(storeWaitsForCalibrationText);
        return;
    }
    if (!SetPasswdForm) return;
    tControllerPassword password{};
    if (!askNewControllerPassword(password)) return;
    // The line may have gone, or a run started, while the password was typed.
    const char* refusal = nullptr;
    if (!controllerReady() || !gDevice) {
        refusal = notConnectedText;
    } else if (calibrationRuns()) {
        refusal = storeWaitsForCalibrationText;
    }
    if (refusal) {
        explicit_bzero(password.data(), password.size());
        showInformation(refusal);
        return;
    }
    storeFailure_.clear();
    {
        // The password and the command settle apart: the end says of each.
        const cAskedEdit asked(&storeAsker_, std::string(), std::string(), [this] { takeWriteOutcomes(); },
                               eAskedAs::eachLeaf);
        storeControllerPassword(*gDevice, password);
    }
    explicit_bzero(password.data(), password.size());
    if (SetPasswdProgressForm) {
        storeProgressShown_ = true;
        SetPasswdProgressForm->execute();
        storeProgressShown_ = false;
    }
    // A refusal or a lost line closed the progress early: now it is said.
    if (!storeFailure_.isEmpty()) {
        const QString failure = storeFailure_;
        storeFailure_.clear();
        MessageBox(this, failure, TMsgIcon::Warning, TMsgButtons::Ok);
    }
}

void TMainForm::RestoreBtnClick(QObject*) {
    if (!controllerReady()) {
        showInformation(notConnectedText);
        return;
    }
    // A running calibration's end would write its own settings over the
    // factory ones: the box would say "restored" of settings that go.
    if (calibrationRuns()) {
        showInformation(factoryWaitsForCalibrationText);
        return;
    }
    if (MessageBox(this, _("Are you sure\nyou want to restore\nECU factory settings?"), TMsgIcon::Warning,
                   TMsgButtons::YesNo) != mrYes) {
        return;
    }
    if (!controllerReady() || !gDevice) {
        showInformation(notConnectedText);
        return;
    }
    // A run may have started while the question was open.
    if (calibrationRuns()) {
        showInformation(factoryWaitsForCalibrationText);
        return;
    }
    const cAskedEdit asked(&factoryAsker_, std::string(), std::string(), [this] { takeWriteOutcomes(); });
    gDevice->lock();
    cAskedLeaves leaves(*gDevice);
    *gDevice->controller.eepromMemSet.value() = 2;
    gDevice->controller.eepromMemSet.setWriteRequest(1);
    leaves.ask();
    gDevice->unlockAndNotify();
}
