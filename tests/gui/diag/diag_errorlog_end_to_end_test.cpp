// The error log and the event recorder against an emulated controller over a
// pseudo-terminal: the list at every connection, "Get", "Delete", and a whole
// recorder cycle into the dump file, with the window hidden and shown.

#include <chrono>

#include "app/Gui_main.h"
#include "controller_emulator_errorlog.h"
#include "controller_emulator_reactions.h"
#include "gui/diag/core/App_diag_files.h"
#include "diag_errorlog_fixture.h"

using namespace diag_test;

namespace {

class DiagErrorLogEndToEnd : public DiagErrorLogTest {
protected:
    ::testing::AssertionResult connectWith(unsigned firmware, const std::vector<std::uint8_t>& errors = {}) {
        return connectTo(firmware, [&](cControllerEmulator& e) {
            e.attach<cErrorLogRecorder>().setErrors(errors);
        });
    }
    cErrorLogRecorder& log() { return *emu->attached<cErrorLogRecorder>(); }
    static std::string status() { return DiagForm->EcuErrorsLL->text().toStdString(); }
    std::vector<QString> rows() const {
        std::vector<QString> out;
        for (int r = 1; r < TDiagForm::errorGridRows && !DiagForm->ErrorGridCell(0, r).isEmpty(); ++r) {
            out.push_back(DiagForm->ErrorGridCell(0, r) + " " + DiagForm->ErrorGridCell(1, r));
        }
        return out;
    }
    // The recorder's traffic: "r 11.9.1" for a read, "w 11.9.3 00 00" for a write.
    std::vector<std::string> recorderTraffic() const {
        std::vector<std::string> out;
        for (const sTransaction& t : transactions()) {
            if (t.address.rfind("11.9.", 0) != 0) continue;
            std::string line = (t.isWrite() ? "w " : "r ") + t.address;
            for (std::uint8_t b : t.data) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", b);
                line += hex;
            }
            out.push_back(line);
        }
        return out;
    }
    // A recorder cycle with Auto Save from "Get Data" to the dump file; with
    // the window shown, a live tick every 100 ms brings its follow-up reads.
    // The cycle keeps the pace of the recorder timer and the controller, so
    // the wait is bounded by time: a bound in turns of this loop ran out
    // before the recorder was full wherever the follow-up reads were quick.
    // A new pass of the device daemon clears the cycle: the caller repeats it.
    bool recorderCycle(bool shown) {
        const fs::path dump = programDir / "control.dat";
        fs::remove(dump);
        fs::remove(programDir / "args.txt");
        DiagForm->RegAutoSaveCB->setChecked(true);
        DiagForm->RegConvertCB->setChecked(true);
        emu->clearRequests();
        const int passes = reads.identifications;
        auto over = [&] {
            return (DiagForm->EventRecorderState == 0 && fs::exists(dump)) || reads.identifications != passes;
        };
        DiagForm->RegGetDataBtnClick();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!over() && std::chrono::steady_clock::now() < deadline) {
            const auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            if (shown) readDisplayAndFollowUps();
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick - std::chrono::steady_clock::now());
            if (left.count() > 0) pumpEventsUntil(over, static_cast<int>(left.count()));
        }
        return DiagForm->EventRecorderState == 0 && fs::exists(dump);
    }
};

}  // namespace

TEST_F(DiagErrorLogEndToEnd, TheListAtConnectionThenGetAndDelete) {
    ASSERT_TRUE(connectWith(1220000, {12, 7}));
    EXPECT_TRUE(DiagForm->isHidden());
    EXPECT_EQ(rows(), (std::vector<QString>{QStringLiteral("12 TPS sensor signal level too low"),
                                            QStringLiteral("7 MAP sensor signal level too high")}));
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("errors loaded"));

    // "Get": one read of the list.
    ASSERT_TRUE(withoutNewPass([&] {
        emu->clearRequests();
        const std::size_t from = reads.values.size();
        DiagForm->GetErrorCodesBtn->click();
        ASSERT_TRUE(pumpEventsUntil([&] { return reads.seen(gDevice->diagn.events, from); }, 10000));
        ASSERT_TRUE(waitIdle());
    }));
    EXPECT_EQ(addressesOf(transactions(), 0x12), std::vector<std::string>{"4.1.0"});
    EXPECT_TRUE(addressesOf(transactions(), 0x10).empty());

    // "Delete", Yes: the erase goes out, the controller clears, the list is read again.
    emu->clearRequests();
    ASSERT_TRUE(giveCommand(
        [&] {
            answers = {mrYes};
            DiagForm->EraseErrorCodesBtn->click();
        },
        [] { return DiagForm->EcuErrorsLL->text() == QStringLiteral("no errors"); }));
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(boxes.back().text, QStringLiteral("Do you really want to\ndelete errors from ECU?"));
    EXPECT_EQ(boxes.back().owner, DiagForm);
    EXPECT_TRUE(rows().empty());
    EXPECT_GE(log().erasures(), 1);
    const std::vector<sTransaction> log = transactions();
    const auto write = std::find_if(log.begin(), log.end(), [](const sTransaction& t) { return t.isWrite(); });
    ASSERT_NE(write, log.end());
    EXPECT_EQ(write->address, "4.2.0");
    EXPECT_EQ(write->data, std::vector<std::uint8_t>{0x01});
    EXPECT_TRUE(std::any_of(write, log.end(), [](const sTransaction& t) { return t.isRead() && t.address == "4.1.0"; }));

    // No: nothing is written.
    emu->clearRequests();
    answers = {mrNo};
    DiagForm->EraseErrorCodesBtn->click();
    EXPECT_TRUE(waitIdle());
    EXPECT_TRUE(writesTo(*emu, "diagn.logEraseRequest").empty());
}

TEST_F(DiagErrorLogEndToEnd, ALostControllersCodesGoAndNoCheckIsClaimedUntilOneIsReadAgain) {
    const std::string link = (root / "ttyERRORLOG").string();
    ASSERT_TRUE(connectTo(1220000, [&](cControllerEmulator& e) {
        e.attach<cErrorLogRecorder>().setErrors({12, 7});
        ASSERT_EQ(e.linkPortName(link), 0);
    }));
    ASSERT_TRUE(showAndReadErrorList());
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_EQ(status(), "errors loaded");

    // Each way the controller goes away and comes back, with the list it
    // then holds and how that shows.
    const struct {
        const char* name;
        bool lineClosed;   // else the controller falls silent for a while
        std::vector<std::uint8_t> codes;
        std::vector<QString> rows;
        std::string status;
    } losses[] = {
        {"line closed", true, {30}, {QStringLiteral("30 ") + DiagForm->ErrorCodeText(30)}, "errors loaded"},
        {"silent", false, {}, {}, "no errors"},
        {"line closed again", true, {12}, {QStringLiteral("12 ") + DiagForm->ErrorCodeText(12)}, "errors loaded"},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.name);
        log().setErrors(loss.codes);
        if (loss.lineClosed) {
            emu->closeLine();
        } else {
            // Some attempts of the main window go unanswered, then it answers.
            emu->injectSilence(15);
        }
        // The line is kept busy so that a silence is met, until the window
        // has heard of the loss.
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                markDisplay();
                return rows().empty() && status().empty();
            },
            15000))
            << "the lost controller's list stays: " << status();
        // While no controller answers, no code comes back and no check is claimed.
        std::vector<std::string> claims;
        auto noAnswer = [&] {
            if (!loss.lineClosed && emu->pendingFaults() == 0) return true;
            const bool claimed = !status().empty() || !rows().empty();
            if (claimed && (claims.empty() || claims.back() != status())) claims.push_back(status());
            return false;
        };
        DiagForm->GetErrorCodesBtn->click();
        pumpEventsUntil(noAnswer, loss.lineClosed ? 2000 : 30000);
        EXPECT_EQ(claims, std::vector<std::string>{});

        // The controller is back: the list follows it.
        if (loss.lineClosed) {
            ASSERT_EQ(emu->reopenLine(), 0);
        }
        EXPECT_TRUE(pumpEventsUntil(
            [&] { return gDevDaemon && gDevDaemon->isReady() && status() == loss.status && rows() == loss.rows; },
            30000))
            << status();
        ASSERT_TRUE(waitIdle());
    }
    DiagForm->Close();
}

TEST_F(DiagErrorLogEndToEnd, ARefusedEraseIsNotShownAsDone) {
    ASSERT_TRUE(connectWith(1220000, {30}));
    controllerReactions(*emu).refuseWritesTo("diagn.logEraseRequest");
    ASSERT_TRUE(ready());
    answers = {mrYes};
    DiagForm->EraseErrorCodesBtn->click();
    ASSERT_TRUE(pumpEventsUntil([&] { return !writesTo(*emu, "diagn.logEraseRequest").empty(); }, 5000));
    pumpEventsUntil([] { return false; }, 500);
    EXPECT_TRUE(waitIdle());
    EXPECT_FALSE(writesTo(*emu, "diagn.logEraseRequest").empty());
    EXPECT_NE(DiagForm->EcuErrorsLL->text(), QStringLiteral("no errors"));
    EXPECT_EQ(log().erasures(), 0);
}

TEST_F(DiagErrorLogEndToEnd, OlderFirmwareShowsItsLongList) {
    ASSERT_TRUE(connectWith(10900, {41, 142}));
    ASSERT_TRUE(withoutNewPass([&] {
        const std::size_t from = reads.values.size();
        DiagForm->GetErrorCodesBtn->click();
        ASSERT_TRUE(pumpEventsUntil([&] { return reads.seen(gDevice->diagn.obsEvents, from); }, 10000));
        ASSERT_TRUE(waitIdle());
    }));
    EXPECT_EQ(rows(), (std::vector<QString>{QStringLiteral("41 Gas injector 1 malfunction"),
                                            QStringLiteral("142 Gas injector 2 malfunction -> Return to OK")}));
}

TEST_F(DiagErrorLogEndToEnd, AWholeRecorderCycleIntoTheDumpFileHiddenAndShown) {
    ASSERT_TRUE(connectWith(1220000));
    gIniFile->writeString("Config", "DataDir", programDir.string());
    installConverter();
    // Full in four of the controller's ticks: polls before the end, less waiting.
    log().setRecordsPerTick(250);
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (shown) {
            ASSERT_TRUE(showAndReadErrorList());
        }
        std::vector<std::string> traffic;
        bool ended = false;
        ASSERT_TRUE(withoutNewPass([&] {
            ended = recorderCycle(shown);
            traffic = recorderTraffic();
        }));
        EXPECT_TRUE(ended) << "the cycle stopped in state " << unsigned{DiagForm->EventRecorderState};
        EXPECT_TRUE(fileBytes(programDir / "control.dat") == eventDumpText(cErrorLogRecorder::allRecords())) << "the dump differs";
        EXPECT_EQ(converterArgs(), (std::vector<std::string>{programDir.string(), "control.dat", "OUTcontrol.dat"}));

        // In order: a mode read, the index reset, the start, polls until
        // full, the stop, then the ten banks one after the other.
        auto at = [&](const std::string& line, std::size_t from) {
            return std::find(traffic.begin() + static_cast<std::ptrdiff_t>(from), traffic.end(), line) - traffic.begin();
        };
        const std::size_t modeRead = at("r 11.9.1", 0);
        const std::size_t reset = at("w 11.9.3 00 00", 0);
        const std::size_t start = at("w 11.9.1 01", reset);
        const std::size_t stop = at("w 11.9.1 00", start);
        ASSERT_LT(stop, traffic.size());
        EXPECT_LT(modeRead, reset);
        EXPECT_LT(at("r 11.9.3", start), stop);
        std::vector<std::string> banks;
        for (std::size_t i = stop; i < traffic.size(); ++i) {
            if (traffic[i].rfind("r 11.9.", 0) != 0 || traffic[i] == "r 11.9.1" || traffic[i] == "r 11.9.3") continue;
            // Bank 1 is asked for on every tick until the chain has moved on.
            if (!banks.empty() && traffic[i] == "r 11.9.4") continue;
            banks.push_back(traffic[i]);
        }
        std::vector<std::string> expected;
        for (int n = 4; n <= 13; ++n) expected.push_back("r 11.9." + std::to_string(n));
        EXPECT_EQ(banks, expected);
        EXPECT_EQ(DiagForm->RegProgressCG->progress(), 0);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(DiagErrorLogEndToEnd, WithoutARecorderNothingStarts) {
    ASSERT_TRUE(connectWith(1101345));
    emu->clearRequests();
    DiagForm->RegAutoGetCB->setChecked(true);
    DiagForm->RegGetDataBtnClick();
    fileAnswer = QString::fromStdString((root / "x.dat").string());
    DiagForm->RegSaveBtnClick();
    pumpEventsUntil([] { return false; }, 500);
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(DiagForm->EventRecorderState, 0);
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_TRUE(recorderTraffic().empty());
    EXPECT_TRUE(DiagForm->CaptInjTM->isActive());
    DiagForm->RegAutoGetCB->setChecked(false);
}
