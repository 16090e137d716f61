/*
 * Builds the vehicle data cipher keys from the program's settings, and checks the same setting on
 * behalf of a window by building the keys, dropping them and reporting a failure in a box.
 */
#include "app/common/Gui_vehicle_file_key.h"

#include <string>

#include "app/common/App_program_files.h"
#include "app/core/App_globals.h"
#include "files/Blowfish.h"
#include "files/Misc_vehicle_file.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"

using i18n::_;

bool vehicleFileCipher(sVehicleFileCipher& keys) {
    // Reset first, so that without a settings file the caller holds default-built keys, which
    // counts as success.
    keys = sVehicleFileCipher();
    if (!gIniFile) return true;
    const std::string setting = gIniFile->readString(programSettingsSection, vehicleFileKeySetting, "");
    return vehicleFileCipherFromSetting(setting, keys);
}

bool vehicleFileKeyUsable(QWidget* owner) {
    sVehicleFileCipher keys;
    if (vehicleFileCipher(keys)) return true;
    MessageBox(owner,
               _("The key in the setting %1 cannot be used for vehicle data: it is longer than %2 bytes.")
                   .arg(QString::fromLatin1(vehicleFileKeySetting))
                   .arg(TBlowfish::kMaxKeyLength),
               TMsgIcon::Warning, TMsgButtons::Ok);
    return false;
}
