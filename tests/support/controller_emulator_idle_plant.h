#pragma once

// An idling engine for the idle calibrations, on the emulator's model hook:
// on every live tick it stores the live values of display from a table per
// fuel (display.currFuel 2 gas, anything else petrol), so a test knows the
// injection times the calibration must find. The fuel switch itself is the
// controller reactions' (controller_emulator_reactions.h).

#include "controller_emulator.h"
#include "controller_emulator_model.h"

struct sIdleFuelTimes {
    unsigned petUs = 0;   // display.petInjTime
    unsigned gasUs = 0;   // display.gasInjTime
};

struct sIdleTablePlant {
    sIdleFuelTimes onPetrol{2500, 2750};
    sIdleFuelTimes onGas{2600, 3000};
    unsigned rpm = 800;
    int reducerTempC = 60;
    unsigned gasPress = 120;   // centibar
    unsigned lambda = 26;      // raw, 51 per volt
};

// Attaches the plant; the hook's id (removeHook). The table is copied.
inline int attachIdleTablePlant(cControllerEmulator& emu, const sIdleTablePlant& plant) {
    sModelHook hook;
    hook.onTick = [plant](cControllerModel& m) {
        const bool onGas = m.get("display.currFuel") == 2;
        const sIdleFuelTimes& t = onGas ? plant.onGas : plant.onPetrol;
        m.set("display.rpm", plant.rpm);
        m.set("display.petInjTime", t.petUs);
        m.set("display.gasInjTime", t.gasUs);
        m.set("display.reducerTemp", plant.reducerTempC);
        m.set("display.gasPress", plant.gasPress);
        m.set("display.lambda", plant.lambda);
    };
    return emu.addHook(std::move(hook));
}
