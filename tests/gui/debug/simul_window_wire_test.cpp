// The simulation window registered with a device daemon, as it would behave
// once a daemon reported to it: each identification loads it without a
// write, and while the rpm wave or the potentiometers are ticked the live
// samples bring the simulated values back into the bars. Live time is
// stepped by hand.

#include <QTest>

#include <chrono>
#include <memory>

#include "controller_emulator_script.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_traffic.h"
#include "debug_window_fixture.h"
#include "device/Dd_dev_daemon.h"
#include "device_daemon_on_port.h"
#include "emulator_tick_pump.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "recording_window.h"

using namespace debug_window_test;

namespace {

class SimulWire : public WindowOnLiveTree {
protected:
    void SetUp() override {
        WindowOnLiveTree::SetUp();
        form = std::make_unique<TestSimulForm>();
    }
    void TearDown() override {
        stopAndDeleteDeviceDaemon();
        if (emu) emu->stop();
        form.reset();
        WindowOnLiveTree::TearDown();
    }

    // A controller and a device daemon reporting to the window, connected
    // and ready to write as the main window leaves it.
    void connect() {
        recorder = std::make_unique<RecordingWindow>();
        emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
            *t.simul.rpm.value() = 1500;
            *t.simul.gasInjTime.value() = 3000;
            *t.config.engine.cylCount.value() = 4;
        });
        ASSERT_EQ(emu->start(), errOk);
        emu->setLiveTickMs(0);
        gDevDaemon = newDeviceDaemonOnPort(live, emu->portName(), true, 2000);
        ASSERT_NE(gDevDaemon, nullptr);
        gDevDaemon->addSlot(new cSimpleSignalSlot(form->Handle()));
        gDevDaemon->addSlot(new cSimpleSignalSlot(recorder->handle()));
        gDevDaemon->setMessageId(devDaemonMessageId);
        ASSERT_EQ(gDevDaemon->resume(), errOk);
        ASSERT_TRUE(pumpEventsUntil([&] { return count(dcInitialReadDone) > 0; }, 20000)) << trafficDump(*emu);
        gDevDaemon->setWriteThreshold(1);
        gDevDaemon->setReadThreshold(1);
        ASSERT_TRUE(pumpEventsUntil([&] { return gDevDaemon->isReady(); }, 20000));
    }

    int count(int code) const {
        int n = 0;
        for (const auto& m : recorder->messages()) n += m.code == code;
        return n;
    }

    std::unique_ptr<TestSimulForm> form;
    std::unique_ptr<cControllerEmulator> emu;
    std::unique_ptr<RecordingWindow> recorder;
};

}  // namespace

TEST_F(SimulWire, AnIdentificationLoadsTheWindowAndWritesNothing) {
    form->Show();
    connect();
    if (HasFatalFailure()) return;
    ASSERT_GE(count(dcIdentified), 1);
    pumpEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(writesAfter(*emu, std::chrono::steady_clock::time_point{}).empty()) << trafficDump(*emu);
    // Loaded at the identification, before the initial read: the bars'
    // design positions were left without a write.
    EXPECT_EQ(form->Label_RPM->text(), QStringLiteral("0 obr/min"));
}

TEST_F(SimulWire, TheRpmWaveBringsTheSimulatedRpmBackIntoTheBar) {
    form->Show();
    connect();
    if (HasFatalFailure()) return;
    cEmulatorTickPump pump(*emu, live);
    pump.setAfterTick([] { QCoreApplication::processEvents(); });
    emu->setScript("simul.rpm", scriptRamp(1000, 3000, 20));
    emu->setScript("simul.gasInjTime", scriptRamp(2000, 4000, 20));

    // Without a ticked box the samples bring nothing back.
    emu->clearRequests();
    ASSERT_TRUE(pump.run(3, 20000));
    pumpEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(readsOf(*emu, "simul.rpm").empty()) << trafficDump(*emu);

    form->RpmWaveCK->click();   // the user ticks the rpm wave: its bit is written
    const auto follows = [&] {
        QCoreApplication::processEvents();
        return live.simul.rpm.getReadRequest() == 0 &&
               form->SB_RPM->value() == emu->get("simul.rpm") &&
               form->Label_RPM->text() == QStringLiteral("%1 obr/min").arg(emu->get("simul.rpm"));
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pump.tick(20000));
        EXPECT_TRUE(pumpEventsUntil(follows, 20000)) << emu->get("simul.rpm") << " / " << form->SB_RPM->value();
    }
    EXPECT_GT(form->SB_RPM->value(), 1000);
    EXPECT_TRUE(readsOf(*emu, "simul.gasInjTime").empty());
    const auto mode = writesTo(*emu, "simul.mode1");
    ASSERT_EQ(mode.size(), 1u) << trafficDump(*emu);
    EXPECT_EQ(mode[0].bytesOf("simul.mode1"), (std::vector<std::uint8_t>{0x04}));

    // The potentiometers bring the injection time too; reading back writes nothing.
    form->ModeKnobCK->click();
    ASSERT_TRUE(pump.tick(20000));
    const auto afterKnob = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pump.tick(20000));
        EXPECT_TRUE(pumpEventsUntil(
            [&] {
                return follows() && form->SB_InjTime->value() == emu->get("simul.gasInjTime");
            },
            20000));
    }
    EXPECT_FALSE(readsOf(*emu, "simul.gasInjTime").empty());
    pumpEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(writesAfter(*emu, afterKnob).empty()) << trafficDump(*emu);
}
