#pragma once

// An idling engine for the current-generation idle calibration, on the
// emulator's model hook. The car's petrol controller closes its loop against
// the gas multiplier: on petrol its injection time is P0; on gas, with the
// gas masks in force, P0 x kTrue / (k / 1000) to the nearest microsecond, k
// read from the controller's memory before every read, so a written k shows
// at the next read. Under the petrol masks (0xFF on petrol, 0x00 on gas) the
// cylinders burn petrol even in the gas state. Engine speed, reducer
// temperature and gas pressure stand. The fuel switch itself is the
// controller reactions' (controller_emulator_reactions.h).
//
// It also notes every mask and fuel-switch write with the fuel the
// controller was in, for tests of what a run writes in which phase.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controller_emulator.h"
#include "controller_emulator_model.h"

struct sIdleMultiplierPlant {
    unsigned p0Us = 3000;
    double kTrue = 1.10;
    unsigned rpm = 800;
    int reducerTempC = 60;
    unsigned gasPress = 86;   // raw
};

// One write the plant noted: the node ("config.injector.enableMaskOnPet",
// "config.injector.enableMaskOnGas" or "controller.control"), its value
// and the fuel state the controller was in when it came.
struct sIdleNotedWrite {
    std::string node;
    unsigned value = 0;
    unsigned fuel = 0;
};

// What the plant noted, shared with the test: read it under the emulator's
// lock (withModel).
struct sIdleMultiplierLog {
    std::vector<sIdleNotedWrite> writes;
};

inline std::shared_ptr<sIdleMultiplierLog> attachIdleMultiplierPlant(cControllerEmulator& emu,
                                                                     const sIdleMultiplierPlant& plant) {
    auto log = std::make_shared<sIdleMultiplierLog>();
    auto drive = [plant](cControllerModel& m) {
        const bool gas = m.get("display.currFuel") == 2;
        const bool petrolMasks =
            m.get("config.injector.enableMaskOnPet") == 0xFF && m.get("config.injector.enableMaskOnGas") == 0;
        unsigned pet = plant.p0Us;
        const long long k = m.get("calib.autoCalib.k");
        if (gas && !petrolMasks && k > 0) {
            pet = static_cast<unsigned>(std::lround(plant.p0Us * plant.kTrue / (k / 1000.0)));
        }
        m.set("display.petInjTime", pet);
        m.set("display.rpm", plant.rpm);
        m.set("display.reducerTemp", plant.reducerTempC);
        m.set("display.gasPress", plant.gasPress);
    };
    sModelHook hook;
    hook.onTick = drive;
    hook.beforeRead = [drive](cControllerModel& m, const sNodeAccess& a) {
        if (a.touches("display.petInjTime")) drive(m);
    };
    // Before the write is applied, so before the fuel switch reacts to it.
    hook.acceptWrite = [log](cControllerModel& m, const sNodeAccess& a) {
        for (const char* node :
             {"config.injector.enableMaskOnPet", "config.injector.enableMaskOnGas", "controller.control"}) {
            const auto bytes = a.bytesOf(node);
            if (bytes.size() == 1) {
                log->writes.push_back({node, bytes[0], static_cast<unsigned>(m.get("display.currFuel"))});
            }
        }
        return true;
    };
    emu.addHook(std::move(hook));
    return log;
}
