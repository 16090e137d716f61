// The event recorder of the diagnostics window on the live tree without a
// controller: the stopped state's work, the download's steps and gauge, the
// dump file and the conversion program.

#include "controller_emulator_errorlog.h"
#include "diag_errorlog_fixture.h"
#include "gui/diag/core/App_diag_files.h"

using namespace diag_test;

namespace {

class DiagRecorder : public DiagErrorLogTest {
protected:
    void SetUp() override {
        DiagErrorLogTest::SetUp();
        openWindows();
        gDevice->lock();
        const std::vector<std::uint8_t> records = cErrorLogRecorder::allRecords();
        for (unsigned r = 0; r < 1000; ++r) {
            auto* bank = bankOf(r / 100 + 1);
            for (int b = 0; b < 3; ++b) bank->value()[r % 100][b] = records[3 * r + b];
        }
        gDevice->unlock();
    }
    static cArray<unsigned char[100][3], unsigned char>* bankOf(unsigned n) {
        cEvents& e = gDevice->diagn2.events;
        cArray<unsigned char[100][3], unsigned char>* const banks[10] = {
            &e.events1, &e.events2, &e.events3, &e.events4, &e.events5,
            &e.events6, &e.events7, &e.events8, &e.events9, &e.events10,
        };
        return banks[n - 1];
    }
    void bankRead(unsigned n) { report(*DiagForm, WM_DEV_DAEMON, dcElementRead, nodeValue(*bankOf(n))); }
    static std::string expectedDump() { return eventDumpText(cErrorLogRecorder::allRecords()); }

    // A download as "Save to File" or the end of a cycle begins it.
    void beginDownload(const fs::path& name, bool autoSave) {
        DiagForm->SaveRegDlg.FileName = QString::fromStdString(name.string());
        DiagForm->DownloadStep = 0;
        DiagForm->AutoSaveDownload = autoSave;
        DiagForm->EventRecorderState = 5;
    }
    void allBanks() {
        for (unsigned n = 1; n <= 10; ++n) bankRead(n);
    }
};

}  // namespace

TEST_F(DiagRecorder, WithoutAControllerNothingStartsAndEveryTickEnablesTheCapture) {
    DiagForm->CaptInjTM->stop();
    DiagForm->RegAutoGetCB->setChecked(true);
    DiagForm->RegGetDataBtnClick();
    fileAnswer = QString::fromStdString((root / "x.dat").string());
    DiagForm->RegSaveBtnClick();
    DiagForm->RegTMTimer();
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_EQ(DiagForm->EventRecorderState, 0);
    EXPECT_EQ(DiagForm->EventRecorderRequest, 0);
    EXPECT_TRUE(DiagForm->CaptInjTM->isActive());
    EXPECT_TRUE(DiagForm->RegGetDataBtn->isEnabled());
    EXPECT_TRUE(DiagForm->RegSaveBtn->isEnabled());
    EXPECT_TRUE(DiagForm->RegMaskED->isEnabled());
    // The group stays out of reach.
    EXPECT_TRUE(DiagForm->Panel3->isHidden());
}

TEST_F(DiagRecorder, TheDownloadFollowsTheBanksInOrderAndShowsItsProgress) {
    installConverter();
    const fs::path dump = root / "dump one.dat";
    beginDownload(dump, false);
    std::vector<int> gauge;
    bankRead(2);   // out of order: nothing but the gauge
    gauge.push_back(DiagForm->RegProgressCG->progress());
    report(*DiagForm, WM_DEV_DAEMON, dcElementRead, 0);   // end of a read phase
    EXPECT_EQ(DiagForm->DownloadStep, 0u);
    for (unsigned n = 1; n <= 10; ++n) {
        bankRead(n);
        gauge.push_back(DiagForm->RegProgressCG->progress());
        if (n == 1) {
            bankRead(1);   // the first bank again changes nothing
            EXPECT_EQ(DiagForm->DownloadStep, 1u);
            gDevice->lock();
            EXPECT_EQ(gDevice->diagn2.events.events2.getReadRequest(), 1);
            gDevice->unlock();
        }
    }
    EXPECT_EQ(gauge, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0}));
    EXPECT_EQ(DiagForm->EventRecorderState, 0);
    EXPECT_TRUE(fileBytes(dump) == expectedDump()) << "the dump differs";
    EXPECT_EQ(fileBytes(dump).size(), 12u + 1000 * 2 + [] {
        std::size_t n = 0;
        const auto r = cErrorLogRecorder::allRecords();
        for (unsigned i = 0; i < 1000; ++i) {
            n += std::to_string(r[3 * i + 1] * 256 + r[3 * i + 2]).size() + 1 + std::to_string(r[3 * i]).size();
        }
        return n;
    }());
    // The user's name, unquoted, twice; in the dump's folder; no shell.
    EXPECT_EQ(converterArgs(), (std::vector<std::string>{root.string(), dump.string(), "OUT" + dump.string()}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DiagRecorder, AnAutoSaveDownloadWritesControlDatBesideTheVehicleFiles) {
    installConverter();
    // The vehicle data folder.
    gIniFile->writeString("Config", "DataDir", programDir.string());
    std::ofstream(programDir / "control.dat") << "old";
    beginDownload(root / "chosen.dat", true);
    allBanks();
    EXPECT_EQ(DiagForm->SaveRegDlg.FileName, QStringLiteral("control.dat"));
    EXPECT_TRUE(fileBytes(programDir / "control.dat") == expectedDump()) << "the dump differs";
    EXPECT_FALSE(fs::exists(root / "chosen.dat"));
    EXPECT_EQ(converterArgs(), (std::vector<std::string>{programDir.string(), "control.dat", "OUTcontrol.dat"}));
}

TEST_F(DiagRecorder, ACutOffDownloadKeepsTheOldFile) {
    const fs::path dump = root / "kept.dat";
    std::ofstream(dump) << "old";
    beginDownload(dump, false);
    for (unsigned n = 1; n <= 5; ++n) bankRead(n);
    report(*DiagForm, WM_DEV_DAEMON, dcFinished);
    bankRead(6);
    EXPECT_EQ(DiagForm->EventRecorderState, 0);
    EXPECT_EQ(fileBytes(dump), "old");
}

TEST_F(DiagRecorder, AMissingProgramIsReportedAndAFailedWriteStartsNothing) {
    // No conversion program: the message, the dump is written all the same.
    const fs::path dump = root / "a.dat";
    beginDownload(dump, false);
    allBanks();
    EXPECT_TRUE(fileBytes(dump) == expectedDump()) << "the dump differs";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("macro.exe not found."));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
    EXPECT_EQ(DiagForm->EventRecorderState, 0);

    // A dump that cannot be written: a message with its name, no conversion.
    installConverter();
    boxes.clear();
    const fs::path nowhere = root / "missing-folder" / "b.dat";
    beginDownload(nowhere, false);
    allBanks();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(nowhere.string())));
    EXPECT_EQ(DiagForm->EventRecorderState, 0);
    pumpEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(fs::exists(programDir / "args.txt"));

    // Convert unchecked: no program and no message.
    boxes.clear();
    DiagForm->RegConvertCB->setChecked(false);
    beginDownload(root / "c.dat", false);
    allBanks();
    EXPECT_TRUE(boxes.empty());
    pumpEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(fs::exists(programDir / "args.txt"));
}

TEST_F(DiagRecorder, TheConversionProgramComesFromTheSettings) {
    const fs::path other = installConverter("convert here");
    gIniFile->writeString("Config", "ConversionProgram", other.string());
    const fs::path dump = root / "d.dat";
    beginDownload(dump, false);
    allBanks();
    EXPECT_EQ(converterArgs(), (std::vector<std::string>{root.string(), dump.string(), "OUT" + dump.string()}));
}

// Hidden, the window only draws what a read says, so the reads may wait for
// the window thread; a download (each bank read asks for the next) and the
// shown window's follow-up reads want them at once.
TEST_F(DiagRecorder, ReadsWaitForTheWindowThreadOnlyWhileItIsHiddenAndNotDownloading) {
    EXPECT_EQ(DiagForm->readReports(), eReadReports::waitable);
    beginDownload(root / "wait.dat", false);
    DiagForm->RegTMTimer();
    EXPECT_EQ(DiagForm->readReports(), eReadReports::prompt) << "downloading";
    allBanks();
    ASSERT_EQ(DiagForm->EventRecorderState, 0);
    DiagForm->RegTMTimer();
    EXPECT_EQ(DiagForm->readReports(), eReadReports::waitable) << "the download over";
    DiagForm->Show();
    EXPECT_EQ(DiagForm->readReports(), eReadReports::prompt) << "shown";
    DiagForm->Close();
    EXPECT_EQ(DiagForm->readReports(), eReadReports::waitable) << "closed";
}
