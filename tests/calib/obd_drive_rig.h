#pragma once

// The drive calibrations that learn from the petrol controller's trims, on a
// tree of the test's own, a recording view and a petrol-controller record
// that the test writes, one step per tick, before the sample is taken.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "calib/Calib_drive_behemoth.h"
#include "calib/Calib_drive_obsolete.h"
#include "calib_form_tree.h"
#include "drive_calib_view_recorder.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"

template <typename Calib>
struct sObdDriveRig {
    explicit sObdDriveRig(unsigned firmware) {
        setFirmware(tree, firmware);
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.display.reducerTemp.value() = 60;
        *tree.display.rpm.value() = 2500;
        *tree.config.lambdaSensor.type.value() = 6;
        settle(tree);
        link(true);
    }

    // The petrol-controller link with both trims valid, or none.
    void link(bool up) {
        ecu.setConnected(up);
        ecu.setHasShortTrim(up);
        ecu.setHasLongTrim(up);
    }
    // The trims as the store holds them: percent, written under its lock.
    void trims(float shortPct, float longPct) {
        ASSERT_EQ(ecu.lock(), errOk);
        ecu.setShortTrim(shortPct);
        ecu.setLongTrim(longPct);
        ecu.unlock();
    }

    Calib& make() {
        if constexpr (std::is_same_v<Calib, cObsoleteDriveCalib>) {
            calib = std::make_unique<Calib>(&view, sObsoleteDriveInputs{&tree, &ecu});
        } else {
            sBehemothDriveInputs in;
            in.tree = &tree;
            in.petEcu = &ecu;
            in.curve = [this](unsigned rail, unsigned fuelRow, unsigned revision) {
                asked = {rail, fuelRow, revision};
                return curve;
            };
            calib = std::make_unique<Calib>(&view, in);
        }
        return *calib;
    }
    Calib& started() {
        make();
        calib->start();
        return *calib;
    }

    // One live tick: the stream's values, then the calibration's step.
    void tick() {
        if (stream) stream(ticks);
        calib->onSample();
        ++ticks;
    }
    void run(long n) {
        for (long i = 0; i < n; ++i) tick();
    }

    cDevTarvos tree;
    cPetEcu ecu;
    cDriveCalibViewRecorder view{&tree};
    tOffsetCurve curve{};
    struct sAsked {
        unsigned rail = 99, fuelRow = 99, revision = 99;
    } asked;
    std::unique_ptr<Calib> calib;
    std::function<void(long)> stream;
    long ticks = 0;
};

// A triangle of the short-term trim in percent: from -amplitude up to
// +amplitude and back in `half` steps each way. Its reversals come at the
// tick after each extreme, so with a start at tick 0 the first reversal is
// tick 1 and half-cycle s takes the ticks 2 + s x half .. 1 + (s + 1) x half.
struct sTrimTriangle {
    double amplitude = 2.0;
    int half = 4;

    float at(long tick) const {
        const long p = tick % (2 * half);
        const double step = 2 * amplitude / half;
        return static_cast<float>(p <= half ? -amplitude + step * p : amplitude - step * (p - half));
    }
    // The half-cycle a tick belongs to (-1: the run's first, never evaluated).
    long halfCycleOf(long tick) const { return tick < 2 ? -1 : (tick - 2) / half; }
    // The mean trim of a half-cycle.
    double meanOf(long halfCycle) const {
        double sum = 0;
        for (int i = 0; i < half; ++i) sum += at(2 + halfCycle * half + i);
        return sum / half;
    }
    // The tick on which a half-cycle is evaluated.
    long endOf(long halfCycle) const { return 1 + (halfCycle + 1) * half; }
};
