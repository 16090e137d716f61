// A replayed capture drives the current-generation drive calibration in the
// whole program: the replay fills the tree and the petrol controller's
// values, the drive calibration window's OBD page starts and finishes the
// run, and the results land in the tree (the device daemon is stopped while
// a replay plays, so nothing reaches the controller).

#include <QApplication>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "calib/Calib_drive_behemoth.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "capture_file_builder.h"
#include "controller_emulator_traffic.h"
#include "device/Dev_tarvos.h"
#include "gui/display/Gui_display.h"
#include "obd/Obd_petrol_ecu.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

// The replay's records, 10 ms apart: the short-term trim swings -2, 0, 2,
// 0 %, so every second record closes a half-cycle; the petrol time holds a
// level for 40 records at a time, the gas time follows it.
void writeSwingingCapture(const std::string& path, int records) {
    static const float swing[] = {-2, 0, 2, 0};
    static const int levelsUs[] = {4000, 6000, 8000, 10000};
    CaptureFileBuilder file;
    file.header();
    for (int i = 0; i < records; ++i) {
        sCaptureSample s;
        s.timeMs = i * 10;
        s.currFuel = 2;
        s.rpm = 2500;
        s.petInjTime = levelsUs[(i / 40) % 4];
        s.gasInjTime = static_cast<int>(s.petInjTime * 1.2 + 300);
        s.gasPress = 100;
        s.reducerTemp = 60;
        s.accuVoltage = 140;
        s.shortTrim = swing[i % 4];
        s.longTrim = 3;
        file.record(s);
    }
    ASSERT_TRUE(file.writeTo(path));
}

struct sCalibValues {
    unsigned k, kB;
    int tau;
};
sCalibValues treeValues() {
    gDevice->lock();
    const sCalibValues v{*gDevice->calib.autoCalib.k.constValue(), *gDevice->calib.autoCalib.kB.constValue(),
                         *gDevice->calib.autoCalib.tau.constValue()};
    gDevice->unlock();
    return v;
}

class ObdDriveReplay : public StartupFixture {};

}  // namespace

TEST_F(ObdDriveReplay, AReplayWithSwingingTrimsDrivesACurrentGenerationRunIntoTheTree) {
    TempCaptureFile capture;
    writeSwingingCapture(capture.path(), 900);
    if (HasFatalFailure()) return;
    emulator->set("config.lambdaSensor.type", 6);   // no probe: every half-cycle is confirmed
    emulator->set("calib.autoCalib.k", 1000);
    emulator->set("calib.autoCalib.kB", 50);
    emulator->set("calib.autoCalib.tau", -40);
    emulator->set("calib.userMap[2][3]", 90);
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected());
    ASSERT_TRUE(emulator->waitUntilIdle(5000));

    dialogAnswer = QString::fromStdString(capture.path());
    DisplayForm->VrNavigator1oldButtonClick(DisplayForm->VrNavigator1old, cNavigator::btPlay);
    ASSERT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    ASSERT_TRUE(pumpEventsUntil([] { return gPetEcu->isConnected(); }, 10000));
    emulator->clearRequests();

    AutoDriveForm->Open(1);   // the OBD page
    AutoDriveForm->StartCDBtnClick();
    ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    const auto* calib = dynamic_cast<const cBehemothDriveCalib*>(AutoDriveForm->calib());
    ASSERT_NE(calib, nullptr);
    auto points = [&] {
        float n = 0;
        for (float c : calib->binCounts) n += c;
        return n;
    };
    // A loaded machine may let records pass unsampled; the levels hold long
    // enough that merged half-cycles still count.
    ASSERT_TRUE(pumpEventsUntil([&] { return !AutoDriveForm->IsCalibrating() || points() >= 50; }, 20000))
        << points();
    ASSERT_TRUE(AutoDriveForm->IsCalibrating());
    AutoDriveForm->StartCDBtnClick();   // "Finish"
    EXPECT_FALSE(AutoDriveForm->IsCalibrating());

    const sCalibValues v = treeValues();
    EXPECT_NE(v.k, 1000u);
    EXPECT_NE(v.tau, -40);
    gDevice->lock();
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) EXPECT_EQ(gDevice->calib.userMap.constValue()[r][c], 100) << r << "," << c;
    }
    gDevice->unlock();
    EXPECT_EQ(emulator->get("calib.autoCalib.k"), 1000);
    EXPECT_EQ(emulator->get("calib.userMap[2][3]"), 90);
    EXPECT_TRUE(writesTo(*emulator, "calib.autoCalib.k").empty());
}
