#include "app/App_injector_mask_owner.h"

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

namespace {

bool (*testQuery)() = nullptr;

}  // namespace

bool injectorMasksOwnedElsewhere() {
    if (testQuery) return testQuery();
    // A running drive or idle calibration switches the cylinders itself.
    return (AutoDriveForm && AutoDriveForm->IsCalibrating()) || (AutoIdleForm && AutoIdleForm->IsCalibrating());
}

void setInjectorMaskOwnerForTests(bool (*query)()) { testQuery = query; }
