// The main window's "Data transfer" commands: vehicle data files to and
// from the data folder, storing the settings in the controller under a new
// password, and its factory settings.

#include "app/Gui_main_files.h"

#include <sys/stat.h>

#include <string.h>   // explicit_bzero

#include <algorithm>
#include <exception>

#include "app/Gui_choose_file.h"
#include "app/Gui_main.h"
#include "app/Gui_passwd_progress.h"
#include "app/Gui_passwd_set.h"
#include "app/core/App_globals.h"
#include "app/core/App_passwd_store.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "files/Misc_atomic_file.h"
#include "files/Misc_stream.h"
#include "files/Misc_vehicle_load.h"
#include "framework/Bs_result.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"

using i18n::_;

namespace {

const char* const damagedFileText = "Incorrect format or file\nis damaged.";
const char* const notConnectedText = "ECU not connected.";
const char* const waitForConnectionText = "Please wait until the ECU is connected.";

// The configuration window's rail-type change, once the window has one.
template <class Form>
void changeRailTypeOf(Form* form) {
    if constexpr (requires { form->RailTypeCBChange(form->RailTypeCB); }) {
        if (form) form->RailTypeCBChange(form->RailTypeCB);
    }
}

sVehicleFileCipher vehicleFileCipher() {
    sVehicleFileCipher keys;
    if (gIniFile) keys.key = gIniFile->readString(TMainForm::settingsSection, vehicleFileKeySetting, keys.key);
    return keys;
}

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
        [] { changeRailTypeOf(ConfigForm); },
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
    if (!gDevice) return {};
    return writeVehicleDataBytes(*gDevice, Blow, vehicleFileCipher());
}

void TMainForm::readVehicleData(TStream& stream) {
    if (stream.Size() > kMaxVehicleFileSize) {
        showInformation(damagedFileText);
        return;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(stream.Size()));
    stream.Seek(0);
    bytes.resize(stream.Read(bytes));
    if (!gDevice) return;
    const sVehicleLoadReport report =
        loadVehicleData(bytes, *gDevice, vehicleLoadTarget(gDevDaemon), Blow, vehicleFileCipher(), gVelmora);
    switch (report.result) {
    case eVehicleLoadResult::busy:
        // The controller's identity and values are on their way: a file
        // loaded now would mix with them.
        showInformation(waitForConnectionText);
        return;
    case eVehicleLoadResult::damaged:
        showInformation(damagedFileText);
        return;
    case eVehicleLoadResult::loaded:
        break;
    }
    const sVehicleLoadWindows& windows = vehicleLoadWindows();
    for (const auto& step : {windows.loadConfiguration, windows.loadCalibration, windows.changeRailType}) {
        if (step) step();
    }
}

void TMainForm::LoadBtnClick(QObject*) {
    if (ChooseFileForm && ChooseFileForm->ExecuteOpen()) {
        const std::string name = ChooseFileForm->fileName;
        struct stat st {};
        // A file deleted since the list was made: nothing to say.
        if (::stat(name.c_str(), &st) != 0) return;
        if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxVehicleFileSize) {
            // Not read at all: no vehicle data file is that big.
            showInformation(damagedFileText);
        } else {
            TMemoryStream memory;
            try {
                TFileStream file(name, TFileStream::TMode::read);
                // A file that grew meanwhile is read just far enough to be refused.
                std::vector<unsigned char> bytes(static_cast<std::size_t>(
                    std::min<std::uint64_t>(file.Size(), kMaxVehicleFileSize + 1)));
                bytes.resize(file.Read(bytes));
                memory.Write(bytes);
            } catch (const std::exception&) {
                showException(_("Cannot open file") + QStringLiteral(" ") + QString::fromStdString(name));
                return;
            }
            readVehicleData(memory);
        }
    }
    showPassport();
}

void TMainForm::SaveBtnClick(QObject*) {
    if (!gDevice || !ChooseFileForm || !ChooseFileForm->ExecuteSave()) return;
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
    if (!SetPasswdForm) return;
    tControllerPassword password{};
    if (!askNewControllerPassword(password)) return;
    if (!controllerReady() || !gDevice) {
        explicit_bzero(password.data(), password.size());
        showInformation(notConnectedText);
        return;
    }
    storeControllerPassword(*gDevice, password);
    explicit_bzero(password.data(), password.size());
    if (SetPasswdProgressForm) SetPasswdProgressForm->execute();
}

void TMainForm::RestoreBtnClick(QObject*) {
    if (!controllerReady()) {
        showInformation(notConnectedText);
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
    gDevice->lock();
    *gDevice->controller.eepromMemSet.value() = 2;
    gDevice->controller.eepromMemSet.setWriteRequest(1);
    gDevice->unlockAndNotify();
}
