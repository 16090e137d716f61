// The first-generation idle calibration against the emulated controller over
// a pseudo-terminal: what it writes, what it reads back, and the multiplier
// the controller ends up with.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../device/daemon/daemon_fixture.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "calib/Calib_idle_obsolete.h"
#include "controller_emulator_idle_plant.h"
#include "controller_emulator_idle_script.h"
#include "controller_emulator_reactions.h"
#include "emulator_tick_pump.h"
#include "idle_calib_view_recorder.h"
#include "obd/Obd_petrol_ecu.h"

using namespace daemon_test;

namespace {

struct sDriveEntry {
    unsigned p, g, r;
};

class IdleOnTheLine : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        savedDevice_ = gDevice;
        savedPetEcu_ = gPetEcu;
        gDevice = &live;
        gPetEcu = &petEcu;
    }
    void TearDown() override {
        calib.reset();
        pump.reset();
        DaemonFixture::TearDown();
        gDevice = savedDevice_;
        gPetEcu = savedPetEcu_;
    }

    // The controller with the calibration's nodes at their starting values.
    void connectController(unsigned firmware, const std::vector<sDriveEntry>& arrays = {}) {
        startController(eMaVersion::V1, firmware, [&](cDevTarvos& t) {
            *t.calib.autoCalib.step.value() = 0;
            *t.config.injector.typeOfAlgorithm.value() = 0;
            *t.calib.autoCalib.k.value() = 0;
            *t.calib.autoCalib.tau.value() = 0;
            *t.calib.autoCalib.bMax.value() = 12000;
            for (int r = 0; r < 15; ++r)
                for (int c = 0; c < 6; ++c) t.calib.coeffs.value()[r][c] = 0;
            for (std::size_t i = 0; i < arrays.size() && i < 75; ++i) {
                t.drivePetrol.value()[i] = static_cast<unsigned short>(arrays[i].p);
                t.driveGas.value()[i] = static_cast<unsigned short>(arrays[i].g);
                t.driveRpm.value()[i] = static_cast<unsigned short>(arrays[i].r);
            }
            *t.display.currFuel.value() = 3;
            *t.config.pressSensor.sensorType.value() = 1;
            *t.config.engine.pdMax.value() = 500;
            *t.config.engine.pgNom.value() = 1200;
        });
        if (HasFatalFailure()) return;
        startDaemon(true);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 20000));
        // As the main window does once the controller is identified.
        daemon->setWriteThreshold(1);
        daemon->setReadThreshold(1);
        pump = std::make_unique<cEmulatorTickPump>(*emu, live);
        calib = std::make_unique<cObsoleteIdleCalib>(&view, sampleRate);
    }

    // Hands every dcElementRead since the last call to the calibration, in
    // order, as the window does, until one for `until` has gone.
    bool forwardUntil(const cElement* until, int timeoutMs = 20000) {
        const auto t0 = Clock::now();
        for (;;) {
            bool found = false;
            const auto all = window.messages();
            for (; forwarded_ < all.size(); ++forwarded_) {
                if (all[forwarded_].code != dcElementRead) continue;
                auto* element = reinterpret_cast<cElement*>(all[forwarded_].value);
                calib->onTreeChange(element);
                if (element == until) found = true;
            }
            if (found) return true;
            if (msSince(t0) >= timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // One live tick: display read and forwarded, then the calib.autoCalib
    // read it asked for. Only while no write is pending: a leaf written in
    // the same pass is not read back, so the branch then comes leaf by leaf.
    bool liveTick() {
        return pump->tick(20000) && forwardUntil(&live.display) && forwardUntil(&live.calib.autoCalib);
    }
    // A tick that does not wait for the calib.autoCalib report; a late one is
    // forwarded with the next tick.
    bool looseTick() {
        if (!pump->tick(20000) || !forwardUntil(&live.display)) return false;
        forwardUntil(&live.calib.autoCalib, 0);
        return true;
    }

    void runControllerSide(unsigned firmware, bool written, long long k, long long tau);

    // Lets what waits in the tree reach the controller.
    // Two reads: the write phase of the first one's cycle has surely ended
    // before the second is answered.
    bool settle() { return pump->read(20000) && pump->read(20000) && emu->waitUntilIdle(20000); }

    cPetEcu petEcu;
    cIdleCalibViewRecorder view;
    int sampleRate = 10;
    std::unique_ptr<cEmulatorTickPump> pump;
    std::unique_ptr<cObsoleteIdleCalib> calib;

private:
    std::size_t forwarded_ = 0;
    cDevTarvos* savedDevice_ = nullptr;
    cPetEcu* savedPetEcu_ = nullptr;
};

}  // namespace

// Controller side: the controller calibrates (step 1, a neutral map), and
// the stop reads its drive arrays back; k and tau follow per firmware.
void IdleOnTheLine::runControllerSide(unsigned firmware, bool written, long long k, long long tau) {
    const std::vector<sDriveEntry> arrays{{2500, 0, 1200}, {2500, 0, 1500}, {0, 3500, 1200},
                                          {0, 3500, 1500}, {0, 9000, 1000}, {0, 0, 0}};
    connectController(firmware, arrays);
    if (HasFatalFailure()) return;
    calib->start();
    ASSERT_EQ(calib->way(), cObsoleteIdleCalib::eWay::controllerSide);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(liveTick()) << trafficDump(*emu);
    ASSERT_TRUE(settle());
    EXPECT_EQ(emu->get("calib.autoCalib.step"), 1);
    EXPECT_EQ(emu->getAll("calib.coeffs"), std::vector<long long>(90, 100));
    EXPECT_EQ(emu->get("config.injector.typeOfAlgorithm"), firmware >= 10901 ? 2 : 0);
    EXPECT_EQ(emu->get("calib.autoCalib.bMax"), 12000);
    EXPECT_GE(readsOf(*emu, "calib.autoCalib.k").size(), 3u) << "calib.autoCalib follows each display read";
    EXPECT_TRUE(readsOf(*emu, "drivePetrol").empty());

    calib->stop();
    ASSERT_FALSE(calib->isDone());
    for (int i = 0; i < 50 && !calib->isDone(); ++i) ASSERT_TRUE(looseTick());
    ASSERT_TRUE(calib->isDone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(emu->get("calib.autoCalib.step"), 0);
    EXPECT_EQ(readsOf(*emu, "drivePetrol").size(), 1u);
    EXPECT_EQ(readsOf(*emu, "driveGas").size(), 1u);
    EXPECT_EQ(readsOf(*emu, "driveRpm").size(), 1u);
    EXPECT_EQ(emu->get("calib.autoCalib.k"), k);
    EXPECT_EQ(emu->get("calib.autoCalib.tau"), tau);
    EXPECT_EQ(writesTo(*emu, "calib.autoCalib.k").size(), written ? 1u : 0u);
    EXPECT_EQ(writesTo(*emu, "calib.autoCalib.tau").size(), written ? 1u : 0u);
}

TEST_F(IdleOnTheLine, ControllerSideAt10800WritesKAndTauIn1024ths) { runControllerSide(10800, true, 1228, 512); }
TEST_F(IdleOnTheLine, ControllerSideAt10850WritesNothing) { runControllerSide(10850, false, 0, 0); }
TEST_F(IdleOnTheLine, ControllerSideAt10901WithoutALinkWritesKAndTauIn1000ths) {
    runControllerSide(10901, true, 1200, 500);
}

// PC side: a petrol window, the switch to gas, a gas window and k written,
// with the fuel switch sent by the window's timer only while the fuel is not
// the wanted one.
TEST_F(IdleOnTheLine, PcSideMeasuresAndWritesK) {
    // Windows of 30 ticks: the same means from the constant plant, a tenth of the line time.
    sampleRate = 1;
    connectController(10950);
    if (HasFatalFailure()) return;
    attachIdleTablePlant(*emu, sIdleTablePlant{});
    controllerReactions(*emu).setFuelWaitTicks(2);
    petEcu.setConnected(true);
    petEcu.setHasShortTrim(true);
    petEcu.setHasLongTrim(true);
    calib->start();
    ASSERT_EQ(calib->way(), cObsoleteIdleCalib::eWay::pcSide);
    ASSERT_TRUE(settle());
    EXPECT_EQ(emu->get("config.injector.typeOfAlgorithm"), 3);
    EXPECT_EQ(emu->get("calib.autoCalib.bMax"), 15000);

    // The first point ends when the run puts k into the tree; from then on
    // it wants petrol, and the window's timer would rightly switch back.
    // When that falls on a timer tick depends on how late the reports come.
    auto kInTree = [&] {
        live.lock();
        const unsigned k = *live.calib.autoCalib.k.value();
        live.unlock();
        return k;
    };
    int switches = 0;
    std::string record;   // what happened at which tick, for a failure
    for (int tick = 1; tick <= 300 && kInTree() == 0; ++tick) {
        ASSERT_TRUE(looseTick()) << "tick " << tick;
        if (kInTree() != 0) record += " k at " + std::to_string(tick) + ";";
        // The window's fuel timer: once a second.
        if (tick % 10 == 0 && kInTree() == 0 && !calib->isFuelReached()) {
            switchFuel(live);
            ++switches;
            record += " switch at " + std::to_string(tick) + ";";
        }
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 997);
    EXPECT_EQ(view.points.size(), 1u);
    // One switch to gas; k written, the run asks for petrol again.
    EXPECT_EQ(switches, 1) << record;
    const auto controls = writesTo(*emu, "controller.control");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].bytesOf("controller.control")[0] & 0x7F, 0x01);
    EXPECT_FALSE(calib->isFuelReached());
}

// Controller side followed live: the controller walks four points, each
// plotted once, and records them in its drive arrays, which the stop reads
// back and evaluates.
TEST_F(IdleOnTheLine, ControllerSideFollowsTheControllersPoints) {
    connectController(10800);
    if (HasFatalFailure()) return;
    const std::vector<unsigned> phases{0, 1, 1, 2, 7, 7};
    const auto progress = attachIdleControllerScript(
        *emu, {{phases, 1200, 2500, 2500, 2500, 0, 1200},
               {phases, 1500, 2500, 2500, 2500, 0, 1500},
               {phases, 1200, 2600, 2500, 0, 3500, 1200},
               {phases, 1500, 2600, 2500, 0, 3500, 1500}});
    calib->start();
    ASSERT_TRUE(settle());
    for (int i = 0; i < 26; ++i) ASSERT_TRUE(liveTick()) << trafficDump(*emu);
    int entries = 0;
    emu->withModel([&](cControllerModel&) { entries = progress->entries; });
    EXPECT_EQ(entries, 4);
    ASSERT_EQ(view.points.size(), 4u);
    EXPECT_EQ(view.points[0].rpm, 1200);
    EXPECT_FLOAT_EQ(view.points[0].ms, 2.5f);
    EXPECT_EQ(view.points[3].rpm, 1500);
    EXPECT_FLOAT_EQ(view.points[3].ms, 2.6f);
    EXPECT_EQ(view.labels[eIdleLabel::Label_Petrol_idle_Low], "2,50 ms");   // the user's separator

    calib->stop();
    for (int i = 0; i < 50 && !calib->isDone(); ++i) ASSERT_TRUE(looseTick());
    ASSERT_TRUE(calib->isDone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(emu->get("calib.autoCalib.step"), 0);
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1228);
    EXPECT_EQ(emu->get("calib.autoCalib.tau"), 512);
    // Stopped: the controller's script stands.
    ASSERT_TRUE(looseTick());
    emu->withModel([&](cControllerModel&) { entries = progress->entries; });
    EXPECT_EQ(entries, 4);
}
