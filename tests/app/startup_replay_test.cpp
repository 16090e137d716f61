// The visualisation window's replay control on the whole program: play
// replaces the live and device daemons by the replay of a capture file;
// stop brings back the live daemon with its windows and a connection.

#include <QApplication>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/Gui_watch.h"
#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "app/core/App_sim_vis_daemon.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "capture_file_builder.h"
#include "device/Dev_tarvos.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "gui/config/Gui_config.h"
#include "gui/debug/Gui_debug.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"
#include "obd/Obd_petrol_ecu.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

// Every field but the time and rpm is the same in each record, so rpm alone tells which record was
// shown last. The fixture's last one carries 3456, the value the tests look for afterwards.
sCaptureSample sample(int timeMs, int rpm) {
    sCaptureSample s;
    s.timeMs = timeMs;
    s.currFuel = 2;
    s.rpm = rpm;
    s.tps = 100;
    s.petInjTime = 2000;
    s.gasInjTime = 2500;
    s.gasPress = 120;
    s.reducerTemp = 40;
    s.accuVoltage = 137;
    s.ecuTemp = 25;
    s.shortTrim = 1.5f;
    return s;
}

// Copies one reading under the device's lock and releases it before returning. Each call reads
// afresh, so it can be polled from a wait's condition without holding up the daemons between
// polls.
unsigned short liveRpm() {
    gDevice->lock();
    const unsigned short rpm = *gDevice->display.rpm.constValue();
    gDevice->unlock();
    return rpm;
}

// Each test begins with the program running and connected to the emulator, and with a capture file
// of three records at 0, 40 and 80 ms already on disk.
class Replay : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs without its file or its connection.
        ASSERT_TRUE(CaptureFileBuilder()
                        .header()
                        .record(sample(0, 1500))
                        .record(sample(40, 2500))
                        .record(sample(80, 3456))
                        .writeTo(file.path()));
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
    }

    // The tests check daemons, dialogs and the capture state right after this call without pumping
    // events, so they rely on the whole switch, file dialog included, finishing inside the emit.
    void play() { Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay); }

    // The order matters, as the lists are compared element by element with the recorded receivers.
    // The form pointers are read at the call, so call it only after start().
    std::vector<QObject*> eight() const {
        return {MainForm, ConfigForm, CalibForm, DisplayForm, AutoIdleForm, AutoDriveForm, DiagForm, DebugForm};
    }
    // The live daemon's receivers: the replay's eight, then two more at the end.
    std::vector<QObject*> ten() const {
        auto w = eight();
        w.push_back(PrecalibForm);
        w.push_back(WatchForm);
        return w;
    }

    TempCaptureFile file;
};

}  // namespace

TEST_F(Replay, PlayReplaysTheChosenFileInPlaceOfTheLiveAndDeviceDaemons) {
    // Must be set before play(), which asks for the file at once.
    dialogAnswer = QString::fromStdString(file.path());
    // Live ticks recorded so far would otherwise count towards the replay's reports.
    recorder.received.clear();
    // A reconnection the main window has pending must not come back in the
    // middle of the replay.
    MainForm->ReconnectTM->start();
    play();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("Data files *.dat|*.dat"));
    EXPECT_EQ(dialogs[0].defaultExt, QStringLiteral("*.dat"));
    EXPECT_EQ(gDevDaemon, nullptr);
    // Kept after the cast so that later checks can tell this same daemon from a new one of the
    // same type.
    auto* replay = dynamic_cast<cSimVisDaemon*>(gVisDaemon);
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->getFileName(), file.path());
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);

    // Three records, each reported to the eight windows in their order.
    ASSERT_TRUE(pumpEventsUntil([&] { return recorder.receivers(WM_VIS_DAEMON, dcLiveData).size() >= 24; }));
    ASSERT_TRUE(pumpEventsUntil([&] { return !recorder.receivers(WM_VIS_DAEMON, dcFinished).empty(); }));
    // Taken only after the finish report, so the count is exact: 3 records x 8 windows = 24. The
    // wait above accepts 24 or more and would not notice a surplus.
    const auto reports = recorder.receivers(WM_VIS_DAEMON, dcLiveData);
    ASSERT_EQ(reports.size(), 24u);
    // Record 1, for example, must fill entries 8 to 15, in the order of eight().
    for (int record = 0; record < 3; ++record) {
        EXPECT_EQ(std::vector<QObject*>(reports.begin() + record * 8, reports.begin() + record * 8 + 8), eight());
    }
    EXPECT_EQ(liveRpm(), 3456);
    EXPECT_TRUE(gVisDaemon->isLive());
    // The replay's link marks end with it.
    gPetEcu->lock();
    EXPECT_FALSE(gPetEcu->isConnected());
    EXPECT_FALSE(gPetEcu->hasShortTrim());
    EXPECT_FALSE(gPetEcu->hasLongTrim());
    gPetEcu->unlock();

    // The replay ended by itself and nothing comes back: no reconnection, no
    // traffic, the state still replaying.
    const std::size_t requestsBefore = emulator->requests().size();
    // Events are pumped so that the timer started before play could fire if it were still running.
    // The check means something only while this wait outlasts that timer's interval.
    pumpFor(700);
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_EQ(emulator->requests().size(), requestsBefore);
    EXPECT_EQ(gVisDaemon, replay);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);

    // Play during a replay does nothing.
    play();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(gVisDaemon, replay);
}

TEST_F(Replay, StopAfterAReplayBringsBackTheLiveDaemonAndTheConnection) {
    dialogAnswer = QString::fromStdString(file.path());
    play();
    ASSERT_TRUE(pumpEventsUntil([] { return gVisDaemon && gVisDaemon->isFinished(); }));
    // The labels and the counter get values that differ from their reset state; otherwise the
    // checks after stop would pass without any reset.
    DisplayForm->PhaseLL->setText(QStringLiteral("Phase: 7"));
    DisplayForm->DurationLL->setText(QStringLiteral("00:01:02"));
    phaseCounter = 7;

    recorder.received.clear();
    DisplayForm->btnStop->click();
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    EXPECT_NE(dynamic_cast<cDirectVisDaemon*>(gVisDaemon), nullptr);
    EXPECT_NE(gDevDaemon, nullptr);   // the connection attempt follows at once
    EXPECT_EQ(phaseCounter, 0);
    EXPECT_EQ(DisplayForm->PhaseLL->text(), QStringLiteral("Phase: 0"));
    EXPECT_EQ(DisplayForm->DurationLL->text(), QStringLiteral("00:00:00"));

    // Connected again, and live again from the new device daemon.
    ASSERT_TRUE(waitConnected());
    // The live ticks reach the ten windows again, in their order.
    recorder.received.clear();
    ASSERT_TRUE(pumpEventsUntil([&] { return recorder.receivers(WM_VIS_DAEMON, dcLiveData).size() >= 20; }));
    const auto live = recorder.receivers(WM_VIS_DAEMON, dcLiveData);
    // Recording may begin in the middle of a round, so the comparison starts at the first
    // MainForm. Twenty reports are enough: at worst it stands at index 9, and 9 + 10 = 19 still
    // fits.
    std::size_t first = 0;
    while (first < live.size() && live[first] != MainForm) ++first;
    // Also fails when MainForm never appears, and keeps the iterators below within the list.
    ASSERT_LE(first + 10, live.size());
    EXPECT_EQ(std::vector<QObject*>(live.begin() + first, live.begin() + first + 10), ten());
    // The controller's own values replace the recording's.
    EXPECT_TRUE(pumpEventsUntil([] { return liveRpm() != 3456; }));
}

TEST_F(Replay, TheNavigatorsStopButtonActsAsTheStopButton) {
    dialogAnswer = QString::fromStdString(file.path());
    play();
    ASSERT_NE(dynamic_cast<cSimVisDaemon*>(gVisDaemon), nullptr);
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btStop);
    EXPECT_NE(dynamic_cast<cDirectVisDaemon*>(gVisDaemon), nullptr);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    EXPECT_TRUE(waitConnected());
}

TEST_F(Replay, ACancelledChoiceReturnsToLiveDataAndConnectsAgain) {
    dialogAnswer.reset();
    // Both daemons are gone while the file is chosen.
    bool daemonsWhileChoosing = true;
    // The hook runs inside play(), the only moment when the state during the choice can be seen.
    // The flag starts true, so a hook that is never called fails the test too.
    setFileDialogHook([&](const sFileDialogRequest& request) {
        dialogs.push_back(request);
        daemonsWhileChoosing = gVisDaemon || gDevDaemon;
        return std::optional<QString>();
    });
    play();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(daemonsWhileChoosing);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    EXPECT_NE(dynamic_cast<cDirectVisDaemon*>(gVisDaemon), nullptr);
    EXPECT_NE(gDevDaemon, nullptr);
    EXPECT_TRUE(waitConnected());
}

TEST_F(Replay, OtherNavigatorButtonsAndStopWhileLiveChangeNoDaemon) {
    // The pointers are compared at the end, so replacing a daemon with another of the same type
    // would also be noticed.
    cVisDaemon* vis = gVisDaemon;
    cDevDaemon* dev = gDevDaemon;
    for (auto button : {cNavigator::btPause, cNavigator::btBack, cNavigator::btNext, cNavigator::btPower}) {
        Q_EMIT DisplayForm->VrNavigator1old->buttonClick(button);
    }
    EXPECT_TRUE(dialogs.empty());
    // Record asks for a capture file; cancelled, nothing changes.
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btRecord);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    // Calls the handler itself, so it runs whatever the button's enabled state.
    DisplayForm->btnStopClick(nullptr);
    EXPECT_EQ(gVisDaemon, vis);
    EXPECT_EQ(gDevDaemon, dev);
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    EXPECT_EQ(DisplayForm->PhaseLL->text(), QStringLiteral("Phase: 0"));
}

TEST_F(Replay, AFileThatCannotBeOpenedEndsTheReplayWithoutLiveData) {
    dialogAnswer = QString::fromStdString(file.folder() + "/missing.dat");
    recorder.received.clear();
    play();
    // The finish is reported even though no record was read, so waiting for it works here too.
    ASSERT_TRUE(pumpEventsUntil([&] { return !recorder.receivers(WM_VIS_DAEMON, dcFinished).empty(); }));
    EXPECT_TRUE(recorder.receivers(WM_VIS_DAEMON, dcLiveData).empty());
    EXPECT_FALSE(gVisDaemon->isLive());
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    // The failed replay leaves the state at replaying; stop is what brings the connection back.
    DisplayForm->btnStopClick(nullptr);
    EXPECT_TRUE(waitConnected());
}
