/*
 * Puts the password and its store command into the live tree under one lock, so no other holder of
 * the lock sees one without the other.
 */
#include "app/core/App_passwd_store.h"

#include <algorithm>

#include "app/core/App_asked_edits.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

void storeControllerPassword(cDevTarvos& live, const tControllerPassword& password) {
    // Without the lock nothing is stored or requested.
    if (live.lock() != errOk) return;
    cAskedLeaves asked(live);
    std::copy(password.begin(), password.end(), live.controller.passwdCmp.value());
    *live.controller.eepromMemSet.value() = 1;
    live.controller.passwdCmp.setWriteRequest(1);
    live.controller.eepromMemSet.setWriteRequest(1);
    asked.ask();
    live.unlockAndNotify();
}
