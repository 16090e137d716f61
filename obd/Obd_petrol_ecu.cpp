#include "obd/Obd_petrol_ecu.h"

#include "framework/Bs_result.h"

cPetEcu* gPetEcu = nullptr;

int cPetEcu::lock() {
    // An abandoned mutex is handed over as acquired by cMutex itself.
    return mutex_.lock(waitForever) == errOk ? errOk : errSystem;
}

int cPetEcu::unlock() { return mutex_.unlock() ? 1 : 0; }
