/*
 * Tells command leaves from settings by comparing addresses, so leaf has to belong to the very
 * tree passed in.
 */
#include "device/Dev_command_nodes.h"

#include "device/Dev_tarvos.h"

bool isCommandNode(const cDevTarvos& t, const cElement* leaf) {
    // The addresses differ per tree object, hence a list built from t on each call; a null leaf
    // matches none.
    const cElement* const commands[] = {
        &t.controller.passwd,         &t.controller.passwdCmp,  &t.controller.randPasswdRequest,
        &t.controller.eepromMemSet,   &t.controller.command,    &t.controller.control,
        &t.controller.reqDescString,  &t.controller.sciBaudrate, &t.diagn.logEraseRequest,
        &t.diagn.tests,               &t.diagn2.events.mode,    &t.calib.autoCalib.step,
    };
    for (const cElement* c : commands) {
        if (c == leaf) return true;
    }
    return false;
}
