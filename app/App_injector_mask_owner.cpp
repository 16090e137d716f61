#include "app/App_injector_mask_owner.h"

#include "calib/windows/Gui_calib_auto_drive.h"

namespace {

bool (*testQuery)() = nullptr;

}  // namespace

bool injectorMasksOwnedElsewhere() {
    if (testQuery) return testQuery();
    // A running drive calibration switches the cylinders itself. The idle
    // calibration window does not say yet whether it calibrates: until it
    // does, it counts as not running.
    return AutoDriveForm && AutoDriveForm->IsCalibrating();
}

void setInjectorMaskOwnerForTests(bool (*query)()) { testQuery = query; }
