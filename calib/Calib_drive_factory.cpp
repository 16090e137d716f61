/*
 * Chooses which drive calibration a start runs and builds it. The choice depends only on the
 * arguments and may be none, while the building step takes its inputs from the globals and hands
 * ownership to the caller.
 */
#include "calib/Calib_drive_factory.h"

#include "calib/Calib_drive.h"
#include "calib/Calib_drive_behemoth.h"
#include "calib/Calib_drive_obsolete.h"
#include "calib/Calib_drive_unified.h"

namespace {

// The window mode that runs the combined idle-and-drive calibration.
constexpr int combinedMode = 4;
// Firmware from which the calibration works from the petrol controller.
constexpr unsigned currentGenerationFirmware = 1100000;

}  // namespace

std::optional<eDriveCalibKind> driveCalibKindFor(bool chartPage, int mode, unsigned firmware, bool petEcuConnected,
                                                 bool obdCalibFeature) {
    // Tested first, so neither the firmware nor the petrol controller matters in this mode.
    if (chartPage && mode == combinedMode) return eDriveCalibKind::unified;
    if (firmware < currentGenerationFirmware) return eDriveCalibKind::obsolete;
    if (petEcuConnected && obdCalibFeature) return eDriveCalibKind::behemoth;
    return std::nullopt;
}

std::unique_ptr<cDriveCalib> makeDriveCalib(eDriveCalibKind kind, iDriveCalibView& owner) {
    switch (kind) {
    case eDriveCalibKind::unified:
        return std::make_unique<cUnifiedDriveCalib>(&owner, unifiedDriveInputsFromGlobals());
    case eDriveCalibKind::obsolete:
        return std::make_unique<cObsoleteDriveCalib>(&owner, obsoleteDriveInputsFromGlobals());
    case eDriveCalibKind::behemoth:
        return std::make_unique<cBehemothDriveCalib>(&owner, behemothDriveInputsFromGlobals());
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return nullptr;
}
