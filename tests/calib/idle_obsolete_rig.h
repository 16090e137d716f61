#pragma once

// A first-generation idle calibration on a live tree of the test's, with a
// petrol-controller record of the test's and the recording view. The rig
// plays the window (every read of display, then of calib.autoCalib) and,
// when asked, its fuel timer and a controller that switches fuel after a
// delay of whole ticks.

#include <gtest/gtest.h>

#include <memory>

#include "app/core/App_globals.h"
#include "calib/Calib_idle_obsolete.h"
#include "device/Dev_tarvos.h"
#include "idle_calib_view_recorder.h"
#include "obd/Obd_petrol_ecu.h"

class IdleObsoleteRig : public ::testing::Test {
protected:
    void SetUp() override {
        savedDevice_ = gDevice;
        savedPetEcu_ = gPetEcu;
        gDevice = &live;
        gPetEcu = &petEcu;
        view.separator = ".";
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
    }
    void TearDown() override {
        calib.reset();
        gDevice = savedDevice_;
        gPetEcu = savedPetEcu_;
    }

    void setFirmware(unsigned version) { *live.controller.softwareVer.value() = version; }
    void setLink(bool connected, bool trims = true, float shortPercent = 0, float longPercent = 0) {
        petEcu.setConnected(connected);
        petEcu.setHasShortTrim(trims);
        petEcu.setHasLongTrim(trims);
        petEcu.setShortTrim(shortPercent);
        petEcu.setLongTrim(longPercent);
    }
    void setLive(unsigned rpm, unsigned petUs, unsigned gasUs = 0) {
        *live.display.rpm.value() = static_cast<unsigned short>(rpm);
        *live.display.petInjTime.value() = static_cast<unsigned short>(petUs);
        *live.display.gasInjTime.value() = static_cast<unsigned short>(gasUs);
    }
    void setControllerPoint(unsigned step, unsigned phase, unsigned petAvg1 = 0) {
        *live.calib.autoCalib.step.value() = static_cast<unsigned char>(step);
        *live.calib.autoCalib.phase.value() = static_cast<unsigned char>(phase);
        *live.calib.autoCalib.petAvg1.value() = static_cast<unsigned short>(petAvg1);
    }

    // One live tick as the window forwards it: display read, then the
    // calib.autoCalib read it asked for.
    void forwardTick() {
        calib->onTreeChange(&live.display);
        calib->onTreeChange(&live.calib.autoCalib);
    }

    // The window's fuel timer and the controller's answer: a switch request
    // makes currFuel 1 (changing over), and the other fuel after
    // switchDelay ticks (at once for 0).
    void playFuelTimer() {
        if (calib->isFuelReached()) return;
        ++switchesSent;
        unsigned char& control = *live.controller.control.value();
        control = static_cast<unsigned char>((control & 0x80) | 1);
        if (switching_ || !controllerSwitches) return;
        unsigned char& fuel = *live.display.currFuel.value();
        target_ = fuel == 2 ? 3 : 2;
        switching_ = true;
        countdown_ = switchDelay;
        fuel = 1;
        control = static_cast<unsigned char>(control & 0x80);
        if (countdown_ == 0) finishSwitch();
    }
    void controllerTick() {
        if (!switching_) return;
        if (countdown_ == 0)
            finishSwitch();
        else
            --countdown_;
    }

    cDevTarvos live;
    cPetEcu petEcu;
    cIdleCalibViewRecorder view;
    std::unique_ptr<cObsoleteIdleCalib> calib;
    int switchDelay = 0;
    int switchesSent = 0;
    bool controllerSwitches = true;   // false: the controller refuses every switch

private:
    void finishSwitch() {
        switching_ = false;
        *live.display.currFuel.value() = static_cast<unsigned char>(target_);
    }

    cDevTarvos* savedDevice_ = nullptr;
    cPetEcu* savedPetEcu_ = nullptr;
    bool switching_ = false;
    int countdown_ = 0;
    int target_ = 3;
};
