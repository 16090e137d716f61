#pragma once

// A controller running its own first-generation idle calibration, on the
// emulator's model hook: while calib.autoCalib.step is not 0 it walks a list
// of points, one phase per live tick, showing each point's engine speed,
// petrol time and averaged petrol time, and at each phase 7 it appends the
// point's entry to the drive arrays. Step 0 stops it where it is; after the
// last point it stays at phase 0.

#include <memory>
#include <vector>

#include "controller_emulator.h"
#include "controller_emulator_model.h"

struct sIdleScriptPoint {
    std::vector<unsigned> phases;   // e.g. 0, 1, 1, 2, 7
    unsigned rpm = 800;
    unsigned petUs = 2500;          // display.petInjTime
    unsigned petAvg1 = 2500;        // calib.autoCalib.petAvg1
    unsigned entryPet = 0, entryGas = 0, entryRpm = 0;   // appended at phase 7
};

struct sIdleScriptProgress {
    std::size_t point = 0;
    std::size_t phase = 0;
    int entries = 0;   // drive-array entries appended
};

// Attaches the script; the progress is shared with the test (read it under
// the emulator's lock: withModel).
inline std::shared_ptr<sIdleScriptProgress> attachIdleControllerScript(cControllerEmulator& emu,
                                                                      std::vector<sIdleScriptPoint> points) {
    auto progress = std::make_shared<sIdleScriptProgress>();
    sModelHook hook;
    hook.onTick = [points = std::move(points), progress](cControllerModel& m) {
        if (m.get("calib.autoCalib.step") == 0) return;
        if (progress->point >= points.size()) {
            m.set("calib.autoCalib.phase", 0);
            return;
        }
        const sIdleScriptPoint& p = points[progress->point];
        const unsigned phase = p.phases[progress->phase];
        m.set("calib.autoCalib.phase", phase);
        m.set("display.rpm", p.rpm);
        m.set("display.petInjTime", p.petUs);
        m.set("calib.autoCalib.petAvg1", p.petAvg1);
        if (phase == 7 && (progress->phase + 1 == p.phases.size() || p.phases[progress->phase + 1] != 7)) {
            const int i = progress->entries++;
            m.set("drivePetrol[" + std::to_string(i) + "]", p.entryPet);
            m.set("driveGas[" + std::to_string(i) + "]", p.entryGas);
            m.set("driveRpm[" + std::to_string(i) + "]", p.entryRpm);
        }
        if (++progress->phase >= p.phases.size()) {
            progress->phase = 0;
            ++progress->point;
        }
    };
    emu.addHook(std::move(hook));
    return progress;
}
