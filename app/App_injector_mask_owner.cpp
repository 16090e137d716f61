#include "app/App_injector_mask_owner.h"

namespace {

bool (*testQuery)() = nullptr;

}  // namespace

bool injectorMasksOwnedElsewhere() {
    if (testQuery) return testQuery();
    // The calibration windows do not say yet whether a calibration runs
    // (AutoDriveForm->IsCalibrating(), AutoIdleForm->IsCalibrating(), each
    // window null-tested): until they do, none counts as running.
    return false;
}

void setInjectorMaskOwnerForTests(bool (*query)()) { testQuery = query; }
