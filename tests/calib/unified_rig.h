#pragma once

// The unified drive calibration on a tree of the test's own, a recording
// view, a petrol-controller record and a test clock that moves 100 ms per
// tick. A stream writes each tick's live values before the sample is taken;
// it may react to the masks the calibration wrote.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/App_phase_counter.h"
#include "calib/Calib_drive_unified.h"
#include "calib_form_tree.h"
#include "drive_calib_view_recorder.h"
#include "framework/Bs_tick.h"
#include "obd/Obd_petrol_ecu.h"

struct sUnifiedRig {
    using Calib = cUnifiedDriveCalib;

    sUnifiedRig() {
        setFirmware(tree, 1199999);
        *tree.controller.hardwareVer.value() = 2;
        *tree.config.engine.cylCount.value() = 4;
        *tree.config.pressSensor.sensorType.value() = 2;
        *tree.config.engine.pgNom.value() = 100;
        *tree.config.engine.displacement.value() = 2000;
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.calib.autoCalib.bMax.value() = 0;
        *tree.config.injector.type.value() = 0;
        *tree.display.reducerTemp.value() = 60;
        *tree.display.currFuel.value() = 2;
        settle(tree);
    }

    sUnifiedDriveInputs inputs() {
        sUnifiedDriveInputs in;
        in.tree = &tree;
        in.petEcu = &ecu;
        in.curve = [this](unsigned rail, unsigned fuelRow, unsigned revision) {
            curveAsked.push_back({rail, fuelRow, revision});
            return curve;
        };
        in.typeOffset = [this](unsigned, int) { return offset; };
        return in;
    }
    Calib& make() {
        calib = std::make_unique<Calib>(&view, inputs());
        return *calib;
    }
    Calib& started() {
        make();
        calib->start();
        return *calib;
    }

    // On petrol: the controller in its gas state with every petrol injector enabled.
    bool onPetrol() {
        return *tree.display.currFuel.value() == 2 && *tree.config.injector.enableMaskOnPet.value() == 255;
    }

    // One live tick: the stream's values, then the calibration's step; while
    // held (the window holds the run for the program's quit question) the
    // engine and the clock go on without it.
    void tick() {
        if (stream) stream(ticks);
        if (calib && !calib->isDone() && !held) calib->onSample();
        now += 100;
        ++ticks;
    }
    // Ticks until the condition holds or the limit is reached; true when it held.
    bool tickUntil(const std::function<bool()>& done, int limit = 5000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            tick();
        }
        return done();
    }

    cDevTarvos tree;
    cPetEcu ecu;
    cDriveCalibViewRecorder view{&tree};
    std::uint32_t now = 100000;
    cScopedTickSource clock{[this] { return now; }};
    tInjCurve curve{};
    float offset = 0;
    struct sAsked {
        unsigned rail, fuelRow, revision;
    };
    std::vector<sAsked> curveAsked;
    std::unique_ptr<Calib> calib;
    std::function<void(long)> stream;
    long ticks = 0;
    bool held = false;
};

// The idle engine of the plain stream: 2500 rpm +- 20, the petrol controller's
// time alternating 2450/2550 us on petrol and 2700/2800 us on gas.
inline void idleStreamTick(sUnifiedRig& rig, long tick) {
    const bool odd = tick % 2 != 0;
    *rig.tree.display.rpm.value() = odd ? 2520 : 2480;
    *rig.tree.display.petInjTime.value() = rig.onPetrol() ? (odd ? 2550 : 2450) : (odd ? 2800 : 2700);
}
