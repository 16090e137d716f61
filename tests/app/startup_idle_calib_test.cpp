// The idle calibration in the whole program against the emulated controller:
// the temperature gate, the user's stop on gas and the program's end with a
// run going, as the controller sees them on the wire.

#include <QApplication>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/core/App_globals.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "capture_file_builder.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "gui/display/Gui_display.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a user's stop before the results puts back.
const char* const savedNodes[] = {"calib.autoCalib.k", "calib.autoCalib.tau", "config.injector.injCharacteristic",
                                  "config.injector.type", "config.engine.nozzleDiameter"};

class IdleCalibProgram : public StartupFixture {
protected:
    void running() {
        emulator->set("display.reducerTemp", 60);
        emulator->set("display.currFuel", 3);
        emulator->set("display.rpm", 800);
        emulator->set("controller.hardwareVer", 3);
        emulator->set("config.engine.cylCount", 4);
        emulator->set("calib.autoCalib.tau", 77);
        emulator->set("calib.autoCalib.k", 1000);
        emulator->set("config.injector.enableMaskOnPet", 0x0F);
        emulator->set("config.injector.enableMaskOnGas", 0xF0);
        // The controller changes fuel only when the test says so.
        controllerReactions(*emulator).setFuelWaitTicks(100000);
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        ASSERT_TRUE(pumpEventsUntil([] { return liveFuel() == 3; }, 10000));
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        for (const char* path : savedNodes) before.push_back(emulator->bytes(path));
    }

    static unsigned liveFuel() {
        gDevice->lock();
        const unsigned fuel = *gDevice->display.currFuel.constValue();
        gDevice->unlock();
        return fuel;
    }

    // A run that has written its masks and moved k, as its search would. A
    // loaded machine may lose the connection meanwhile; the new
    // identification ends the run, as it must: then it starts again.
    void runMovedK() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(waitConnected());
            AutoIdleForm->StartBtnClick();
            ASSERT_TRUE(AutoIdleForm->IsCalibrating());
            const bool masks = pumpEventsUntil(
                [&] {
                    return !AutoIdleForm->IsCalibrating() ||
                           !writesTo(*emulator, "config.injector.enableMaskOnGas").empty();
                },
                10000);
            if (!AutoIdleForm->IsCalibrating()) continue;
            ASSERT_TRUE(masks) << trafficDump(*emulator);
            gDevice->lock();
            *gDevice->calib.autoCalib.k.value() = static_cast<unsigned short>(before0() + 300);
            gDevice->unlockAndNotify();
            const bool moved = pumpEventsUntil(
                [&] { return !AutoIdleForm->IsCalibrating() || emulator->bytes("calib.autoCalib.k") != before[0]; },
                10000);
            if (!AutoIdleForm->IsCalibrating()) continue;
            ASSERT_TRUE(moved);
            return;
        }
        FAIL() << "the connection was lost in every attempt";
    }

    bool allRestored() const {
        for (std::size_t i = 0; i < std::size(savedNodes); ++i) {
            if (emulator->bytes(savedNodes[i]) != before[i]) return false;
        }
        return emulator->bytes("config.injector.enableMaskOnPet") == Bytes{0xFF} &&
               emulator->bytes("config.injector.enableMaskOnGas") == Bytes{0x00};
    }

    void expectRestored() {
        pumpEventsUntil([&] { return allRestored(); }, 10000);
        for (std::size_t i = 0; i < std::size(savedNodes); ++i) {
            EXPECT_EQ(emulator->bytes(savedNodes[i]), before[i]) << savedNodes[i] << trafficDump(*emulator);
        }
        EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnPet"), Bytes{0xFF});
        EXPECT_EQ(emulator->bytes("config.injector.enableMaskOnGas"), Bytes{0x00});
    }

    unsigned before0() const { return (unsigned(before[0][0]) << 8) | before[0][1]; }

    std::vector<Bytes> before;
};

}  // namespace

TEST_F(IdleCalibProgram, StartFollowsTheReducerTemperature) {
    running();
    if (HasFatalFailure()) return;
    emulator->set("display.reducerTemp", 40);
    EXPECT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->StartBtn->isEnabled(); }, 10000));
    EXPECT_EQ(AutoIdleForm->InfoLL->text(), QString::fromUtf8("Engine's temperature (40°C) is too low (min. 50°C)"));
    emulator->set("display.reducerTemp", 55);
    EXPECT_TRUE(pumpEventsUntil([] { return AutoIdleForm->StartBtn->isEnabled(); }, 10000));
    EXPECT_EQ(AutoIdleForm->InfoLL->text(), QStringLiteral("Press Start to begin."));
}

TEST_F(IdleCalibProgram, StopOnGasSwitchesOnceAndPutsEverythingBack) {
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    emulator->set("display.currFuel", 2);
    ASSERT_TRUE(pumpEventsUntil([] { return liveFuel() == 2; }, 10000));
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    emulator->clearRequests();

    AutoIdleForm->StartBtnClick();
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    ASSERT_TRUE(pumpEventsUntil([&] { return emulator->bytes("calib.autoCalib.k") == before[0]; }, 10000))
        << trafficDump(*emulator);
    ASSERT_TRUE(emulator->waitUntilIdle(5000));
    expectRestored();
    pumpFor(1500);   // the fuel timer is off: no repeat
    const auto control = writesTo(*emulator, "controller.control");
    ASSERT_EQ(control.size(), 1u) << trafficDump(*emulator);
    EXPECT_EQ(control[0].bytesOf("controller.control")[0] & 0x01, 0x01);
}

TEST_F(IdleCalibProgram, QuittingMidRunPutsEverythingBackBeforeTheDaemonStops) {
    running();
    if (HasFatalFailure()) return;
    // The run must still be on when the program ends: a connection lost on
    // a loaded machine ends it before (as it must), and it starts again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        runMovedK();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(emulator->waitUntilIdle(5000));
        emulator->clearRequests();
        if (AutoIdleForm->IsCalibrating()) break;
    }
    ASSERT_TRUE(AutoIdleForm->IsCalibrating());

    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(gDevDaemon, nullptr);
    expectRestored();
}

TEST_F(IdleCalibProgram, AReplayStartedMidRunEndsItWithoutAWrite) {
    TempCaptureFile file;
    sCaptureSample sample;
    sample.rpm = 800;
    ASSERT_TRUE(CaptureFileBuilder().header().record(sample).writeTo(file.path()));
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    gDevice->lock();
    const unsigned k = *gDevice->calib.autoCalib.k.constValue();
    gDevice->unlock();

    dialogAnswer = QString::fromStdString(file.path());
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    EXPECT_FALSE(AutoIdleForm->IsCalibrating());
    EXPECT_FALSE(AutoIdleForm->SwitchFuelTM->isActive());
    gDevice->lock();
    EXPECT_EQ(*gDevice->calib.autoCalib.k.constValue(), k);   // nothing put back
    EXPECT_EQ(gDevice->calib.autoCalib.k.getWriteRequest(), 0);
    gDevice->unlock();
}

TEST_F(IdleCalibProgram, ALineClosedMidRunEndsItWithNothingLeftToWrite) {
    running();
    if (HasFatalFailure()) return;
    runMovedK();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(emulator->waitUntilIdle(5000));

    emulator->closeLine();
    ASSERT_TRUE(pumpEventsUntil([] { return !AutoIdleForm->IsCalibrating(); }, 15000));
    EXPECT_FALSE(AutoIdleForm->SwitchFuelTM->isActive());
    // Nothing of the run waits in the tree for a next connection.
    gDevice->lock();
    for (cElement* node : std::initializer_list<cElement*>{
             &gDevice->controller.control, &gDevice->config.injector.enableMaskOnPet,
             &gDevice->config.injector.enableMaskOnGas, &gDevice->calib.autoCalib.k, &gDevice->calib.autoCalib.tau,
             &gDevice->config.injector.injCharacteristic}) {
        EXPECT_EQ(node->getWriteRequest(), 0) << node->getPath();
    }
    gDevice->unlock();
}
