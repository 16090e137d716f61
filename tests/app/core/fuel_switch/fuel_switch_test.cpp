// The fuel switch command on the live tree.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/core/App_asked_edits.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device_daemon_on_port.h"
#include "controller_emulator_tarvos.h"
#include "framework/Bs_result.h"

namespace {

struct ControlByteCase {
    unsigned firmware;
    unsigned char before;
    unsigned char after;
};

class FuelSwitch : public ::testing::Test {
protected:
    void setFirmware(unsigned firmware) {
        tree.setVersion(firmware);
        *tree.controller.softwareVer.value() = firmware;
        tree.changeEvent()->isSet();  // start from a clear event
    }
    cDevTarvos tree;
};

}  // namespace

TEST_F(FuelSwitch, From10600TheControlByteGetsBit0WithBit7KeptAndAWriteRequest) {
    const ControlByteCase cases[] = {
        {10600, 0xFF, 0x81}, {10600, 0x7E, 0x01}, {10600, 0x80, 0x81}, {1220000, 0x00, 0x01}, {1101341, 0x81, 0x81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware);
        *tree.controller.control.value() = c.before;
        *tree.display.currFuel.value() = 2;
        tree.controller.control.setWriteRequest(0);
        switchFuel(tree);
        EXPECT_EQ(*tree.controller.control.value(), c.after);
        EXPECT_EQ(tree.controller.control.getWriteRequest(), 1);
        EXPECT_EQ(*tree.display.currFuel.value(), 2);
        EXPECT_TRUE(tree.changeEvent()->isSet());
    }
}

TEST_F(FuelSwitch, TwoPressesOnNewFirmwareWriteTheSameByteTwice) {
    setFirmware(1220000);
    switchFuel(tree);
    tree.controller.control.setWriteRequest(0);  // the daemon wrote it
    switchFuel(tree);
    EXPECT_EQ(*tree.controller.control.value(), 0x01);
    EXPECT_EQ(tree.controller.control.getWriteRequest(), 1);
}

TEST_F(FuelSwitch, Below10600TheFuelStateStepsWithoutAWriteRequest) {
    const std::pair<unsigned char, unsigned char> steps[] = {{1, 2}, {2, 3}, {3, 1}, {0, 0}, {4, 4}, {255, 255}};
    for (const auto& [before, after] : steps) {
        SCOPED_TRACE(int(before));
        setFirmware(10599);
        *tree.display.currFuel.value() = before;
        *tree.controller.control.value() = 0x80;
        switchFuel(tree);
        EXPECT_EQ(*tree.display.currFuel.value(), after);
        EXPECT_EQ(tree.display.currFuel.getWriteRequest(), 0);
        EXPECT_EQ(*tree.controller.control.value(), 0x80);
        EXPECT_EQ(tree.controller.control.getWriteRequest(), 0);
        EXPECT_TRUE(tree.changeEvent()->isSet());  // woken also when nothing changed
    }
}

TEST_F(FuelSwitch, WithoutAConnectedDaemonAPressChangesNothing) {
    cDevTarvos* saved = gDevice;
    gDevice = &tree;
    ASSERT_EQ(gDevDaemon, nullptr);
    setFirmware(1220000);
    EXPECT_FALSE(requestFuelSwitch());
    EXPECT_EQ(*tree.controller.control.value(), 0);
    EXPECT_EQ(tree.controller.control.getWriteRequest(), 0);
    EXPECT_FALSE(tree.changeEvent()->isSet());
    gDevice = saved;
}

namespace {

// The live tree of the test in gDevice, with a device daemon for an emulated
// controller in gDevDaemon.
class FuelSwitchBesideADaemon : public ::testing::Test {
protected:
    void SetUp() override {
        savedDevice_ = gDevice;
        savedDaemon_ = gDevDaemon;
        gDevice = &tree;
        gDevDaemon = nullptr;
    }
    void TearDown() override {
        disconnect();
        gDevice = savedDevice_;
        gDevDaemon = savedDaemon_;
    }

    void disconnect() {
        if (gDevDaemon) {
            gDevDaemon->stop(200, threadAbortedExitCode);
            delete gDevDaemon;
            gDevDaemon = nullptr;
        }
        if (emu) emu->stop();
        emu.reset();
    }

    // The daemon, suspended unless run.
    void connect(const std::function<void(cControllerEmulator&)>& prepare, bool run) {
        emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
        prepare(*emu);
        ASSERT_EQ(emu->start(), errOk);
        // Generous reply waits: a loaded machine must not turn the ready
        // controller into a lost one.
        gDevDaemon = newDeviceDaemonOnPort(tree, emu->portName(), true, 2000);
        ASSERT_NE(gDevDaemon, nullptr);
        if (run) {
            ASSERT_EQ(gDevDaemon->resume(), errOk);
        }
    }

    struct sControl {
        unsigned char value;
        int writeRequest;
        unsigned char fuel;
    };
    sControl control() {
        tree.lock();
        const sControl c{*tree.controller.control.constValue(), tree.controller.control.getWriteRequest(),
                         *tree.display.currFuel.constValue()};
        tree.unlock();
        return c;
    }

    cDevTarvos tree;
    std::unique_ptr<cControllerEmulator> emu;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cDevDaemon* savedDaemon_ = nullptr;
};

bool waitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// A daemon that exists but has not finished its initial read: the press is
// dropped, so it cannot reach the controller later, unasked.
TEST_F(FuelSwitchBesideADaemon, ADaemonThatIsNotReadyTakesNoPress) {
    struct Case {
        const char* name;
        std::function<void(cControllerEmulator&)> prepare;
        bool run;
    };
    const Case cases[] = {
        {"not started", [](cControllerEmulator&) {}, false},
        {"waiting for the password", [](cControllerEmulator& e) { e.lock("secret"); }, true},
        {"a silent controller", [](cControllerEmulator& e) { e.injectSilence(100000); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect(c.prepare, c.run);
        if (c.run) {
            ASSERT_TRUE(emu->waitForRequests(1, 10000));
        }
        const sControl before = control();
        tree.changeEvent()->isSet();
        EXPECT_FALSE(gDevDaemon->isReady());
        EXPECT_FALSE(requestFuelSwitch());
        const sControl after = control();
        EXPECT_EQ(after.value, before.value);
        EXPECT_EQ(after.writeRequest, before.writeRequest);
        EXPECT_EQ(after.fuel, before.fuel);
        if (!c.run) {
            EXPECT_FALSE(tree.changeEvent()->isSet());
        }
        disconnect();
    }
}

TEST_F(FuelSwitchBesideADaemon, AReadyDaemonTakesThePress) {
    connect([](cControllerEmulator&) {}, true);
    ASSERT_TRUE(waitFor([] { return gDevDaemon->isReady(); }, 30000));
    EXPECT_TRUE(requestFuelSwitch());
    // The daemon's write threshold stays at set-up until the main window
    // lowers it, so the request waits in the tree.
    const sControl after = control();
    EXPECT_EQ(after.value, 0x01);
    EXPECT_EQ(after.writeRequest, 1);
}

// A window's press is the user's: asked through the write ledger under the
// window, named as its button; without a ready connection nothing is asked.
TEST_F(FuelSwitchBesideADaemon, TheUsersPressIsAskedThroughTheLedgerUnderItsWindow) {
    cWriteLedger ledger;
    cWriteLedger* saved = gWriteLedger;
    gWriteLedger = &ledger;
    const char window = 0;
    EXPECT_FALSE(requestFuelSwitch(&window, "Gas / Petrol").has_value());
    EXPECT_FALSE(ledger.hasUnsettled(&window));

    connect([](cControllerEmulator&) {}, true);
    ASSERT_TRUE(waitFor([] { return gDevDaemon->isReady(); }, 30000));
    const std::optional<cWriteLedger::tTicket> ticket = requestFuelSwitch(&window, "Gas / Petrol");
    ASSERT_TRUE(ticket.has_value());
    EXPECT_NE(*ticket, 0u);
    EXPECT_EQ(control().value, 0x01);
    EXPECT_EQ(control().writeRequest, 1);
    // The request waits below the daemon's threshold: the ask is open. (A
    // daemon that no longer hears the controller settles it at once.)
    if (gDevDaemon->isControllerAnswering()) {
        EXPECT_TRUE(ledger.hasUnsettled(&window));
    }
    disconnect();
    gWriteLedger = saved;
}
