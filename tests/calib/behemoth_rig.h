#pragma once

// The current-generation idle calibration on a tree of the test's own, a
// recording view and a test clock that moves 100 ms per display report
// (not from 0). A small plant stands for the car: on petrol the petrol
// injection time is P0; on gas the controller's closed loop gives
// P0 x kTrue / (k / 1000), to the nearest microsecond, k read from the tree.
// The fuel follows a fuel switch command after a few reports, and the
// window's 1 s fuel timer is played every 10 reports. Every node the
// calibration gives a write request is logged, and the requests are then
// cleared as by the device daemon.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/App_fuel_switch.h"
#include "behemoth_idle_view_recorder.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib_form_tree.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_tick.h"
#include "obd/Obd_petrol_ecu.h"

struct sBehemothRig {
    struct sWrite {
        int tick;
        std::string path;
    };

    sBehemothRig() {
        setFirmware(tree, 1220000);
        *tree.controller.hardwareVer.value() = 3;
        *tree.config.engine.cylCount.value() = 4;
        *tree.config.pressSensor.sensorType.value() = 2;
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.calib.autoCalib.bMax.value() = 0;
        *tree.calib.autoCalib.tau.value() = 55;
        *tree.config.injector.type.value() = 4;
        *tree.config.engine.nozzleDiameter.value() = 120;
        for (int i = 0; i < 41; ++i) tree.config.injector.injCharacteristic.value()[i] = static_cast<short>(900 + i);
        *tree.display.reducerTemp.value() = 60;
        *tree.display.gasPress.value() = 86;
        *tree.display.currFuel.value() = 3;
        *tree.display.rpm.value() = 800;
        *tree.display.petInjTime.value() = 3000;
        settle(tree);
    }

    cBehemothIdleCalib& make() {
        sBehemothIdleInputs in;
        in.tree = &tree;
        in.petEcu = &ecu;
        in.refreshRail = [this] {
            ++railRefreshes;
            // What the configuration window does: the default characteristic, tau 0.
            if (tree.lock() != 0) return;
            *tree.calib.autoCalib.tau.value() = 0;
            tree.calib.autoCalib.tau.setWriteRequest(1);
            for (int i = 0; i < 41; ++i) tree.config.injector.injCharacteristic.value()[i] = 1000;
            tree.config.injector.injCharacteristic.setWriteRequest(1);
            tree.unlockAndNotify();
        };
        calib = std::make_unique<cBehemothIdleCalib>(&view, std::move(in));
        return *calib;
    }
    cBehemothIdleCalib& started() {
        make();
        calib->start();
        logWrites();
        return *calib;
    }

    unsigned k() { return *tree.calib.autoCalib.k.value(); }
    unsigned fuel() { return *tree.display.currFuel.value(); }

    // One display report: the plant, the stream's changes, the calibration's
    // step, the fuel timer, then the daemon's pass over the requests. While
    // held (the window holds the run for the program's quit question) the
    // engine and the clock go on, but the run takes no step and asks for no
    // fuel.
    void tick() {
        plant();
        if (stream) stream(ticks);
        const bool steps = calib && !calib->isDone() && !held;
        if (steps) calib->onTreeChange(&tree.display);
        if (steps && !calib->isDone() && view.fuelTimer && ticks % 10 == 0 && !calib->isFuelReached()) {
            switchFuel(tree);
        }
        logWrites();
        now += stepMs;
        ++ticks;
        if (calib) {
            const unsigned kNow = k();
            if (kHistory.empty() || kHistory.back() != kNow) kHistory.push_back(kNow);
        }
    }
    bool tickUntil(const std::function<bool()>& done, int limit = 6000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    bool runUntilState(IdleCalibState s, int limit = 6000) {
        return tickUntil([&] { return calib->currentState() == s; }, limit);
    }
    bool runToEnd(int limit = 8000) { return tickUntil([&] { return calib->isDone(); }, limit); }

    std::vector<std::string> writesSince(std::size_t from) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < writes.size(); ++i) out.push_back(writes[i].path);
        return out;
    }
    int countWrites(const std::string& path) const {
        int n = 0;
        for (const auto& w : writes) n += w.path == path;
        return n;
    }

    cDevTarvos tree;
    cPetEcu ecu;
    cBehemothIdleViewRecorder view;
    std::unique_ptr<cBehemothIdleCalib> calib;

    std::uint32_t now = 7'000'000;
    std::uint32_t stepMs = 100;
    cScopedTickSource clock{[this] { return now; }};

    unsigned p0 = 3000;
    double kTrue = 1.10;
    unsigned rpm = 800;
    int switchDelay = 3;
    // Petrol on gas while the petrol masks are in force (as the controller
    // reads the masks).
    bool honourMasks = true;
    std::function<void(int tick)> stream;

    int ticks = 0;
    bool held = false;
    int railRefreshes = 0;
    std::vector<sWrite> writes;
    // Mask pairs (on petrol, on gas) as written.
    std::vector<std::pair<unsigned, unsigned>> maskWrites;
    std::vector<unsigned> kHistory;

private:
    void plant() {
        if (pendingSwitch > 0 && --pendingSwitch == 0) {
            unsigned char& f = *tree.display.currFuel.value();
            f = f == 2 ? 3 : 2;
        }
        *tree.display.rpm.value() = static_cast<unsigned short>(rpm);
        const bool gasMasked = honourMasks && *tree.config.injector.enableMaskOnGas.value() == 0 &&
                               *tree.config.injector.enableMaskOnPet.value() == 0xFF;
        if (fuel() == 2 && !gasMasked) {
            const double k = *tree.calib.autoCalib.k.value() / 1000.0;
            *tree.display.petInjTime.value() = static_cast<unsigned short>(std::lround(p0 * kTrue / k));
        } else {
            *tree.display.petInjTime.value() = static_cast<unsigned short>(p0);
        }
    }

    void logWrites() {
        for (const std::string& path : writeRequested(tree)) {
            writes.push_back({ticks, path});
            if (path == "controller.control" && pendingSwitch <= 0 && fuel() != 1) pendingSwitch = switchDelay;
        }
        if (tree.config.injector.enableMaskOnPet.getWriteRequest() || tree.config.injector.enableMaskOnGas.getWriteRequest()) {
            maskWrites.push_back({*tree.config.injector.enableMaskOnPet.value(), *tree.config.injector.enableMaskOnGas.value()});
        }
        settle(tree);
    }

    int pendingSwitch = 0;
};
