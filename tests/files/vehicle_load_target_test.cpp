// Where a vehicle data file goes by the state of the device daemon: a
// daemon that nothing answers is offline, with a hold on its search for the
// load; an answering controller being identified makes the load wait for
// the connection; a connected one takes the file.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device_daemon_on_port.h"
#include "files/Misc_vehicle_load.h"
#include "framework/Bs_result.h"
#include "pty_peer.h"

namespace {

class VehicleLoadTarget : public ::testing::Test {
protected:
    void TearDown() override {
        if (daemon) daemon->stop(200, -1);
        daemon.reset();
        if (emu) emu->stop();
    }

    void startDaemon(const std::string& port) {
        daemon.reset(newDeviceDaemonOnPort(tree, port, true, 1000));
        ASSERT_NE(daemon, nullptr);
        ASSERT_EQ(daemon->resume(), errOk);
    }

    static bool within(int ms, const std::function<bool()>& cond) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    cDevTarvos tree;
    std::unique_ptr<cDevDaemon> daemon;
    std::unique_ptr<cControllerEmulator> emu;
};

}  // namespace

TEST_F(VehicleLoadTarget, ADaemonThatNothingAnswersIsOfflineWithAHold) {
    cPtyPeer line;   // a port that exists, and nothing behind it
    ASSERT_TRUE(line.valid());
    startDaemon(line.path());
    ASSERT_TRUE(line.waitForBytes(1));   // searching
    cSearchHold hold;
    EXPECT_EQ(vehicleLoadTarget(daemon.get(), &hold), eVehicleLoadTarget::offline);
    EXPECT_TRUE(hold.isHeld());
    // A caller that cannot hold the search gets no offline load from it.
    EXPECT_EQ(vehicleLoadTarget(daemon.get()), eVehicleLoadTarget::busy);
}

TEST_F(VehicleLoadTarget, AControllerThatAnswersIsBusyUntilConnected) {
    emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
    ASSERT_EQ(emu->start(), errOk);
    emu->lock("secret");   // it answers, and waits for its password
    startDaemon(emu->portName());
    ASSERT_TRUE(within(10000, [this] { return daemon->isControllerAnswering(); }));
    cSearchHold hold;
    EXPECT_EQ(vehicleLoadTarget(daemon.get(), &hold), eVehicleLoadTarget::busy);
    EXPECT_FALSE(hold.isHeld());

    ASSERT_EQ(daemon->submitPassword("secret"), 0);
    ASSERT_TRUE(within(20000, [this] { return daemon->isReady(); }));
    EXPECT_EQ(vehicleLoadTarget(daemon.get(), &hold), eVehicleLoadTarget::connected);
    EXPECT_FALSE(hold.isHeld());
}
