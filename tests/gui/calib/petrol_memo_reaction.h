#pragma once

// The emulated controller's petrol injection memo: a write of command 2 into
// controller.control memorises the present petrol injection time in
// calib.injOffset.

#include "controller_emulator.h"
#include "controller_emulator_model.h"

class cPetrolMemoReaction : public cEmulatorAttachment {
public:
    explicit cPetrolMemoReaction(cControllerEmulator& emu) {
        emu.addHook({.afterWrite = [](cControllerModel& m, const sNodeAccess& a) {
            if (!a.covers("controller.control")) return;
            const auto command = a.bytesOf("controller.control");
            if (!command.empty() && (command[0] & 0x7F) == 0x02) m.set("calib.injOffset", m.get("display.petInjTime"));
        }});
    }
};
