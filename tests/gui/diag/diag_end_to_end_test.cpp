// The diagnostics window against an emulated controller over a
// pseudo-terminal: the live values and their follow-up reads by firmware,
// the whole program's live tick, the reset and the fuel switch.

#include <QLocale>
#include <QTest>

#include <algorithm>
#include <map>

#include "app/Gui_main.h"
#include "diag_fixture.h"
#include "startup_fixture.h"

using namespace diag_test;

namespace {

// Distinct values for every read-out, where the firmware has the node.
void scriptedValues(cControllerEmulator& e, int step) {
    // The step moves only some of the nodes: rpm goes from 900 to 1200, ecuTemp from 40 to 41 and
    // minBatteryVoltage from 118 to 119, while pressure, lambda and uptime stay the same.
    auto set = [&](const std::string& path, long long value) {
        if (e.has(path)) e.set(path, value);
    };
    set("display.rpm", 900 + 300 * step);
    set("display.petInjTime", 3125 + step);
    set("display.gasInjTime", 4625);
    set("display.lambda", 23);
    set("display.gasPress", 120);
    set("display.map", 95);
    set("config.pressSensor.sensorType", 1);
    set("display.vccVoltage", 50);
    set("display.ecuTemp", 40 + step);
    set("display.currFuel", 2);
    set("controller.ecuStartupCnt", 321);
    set("controller.ecuUptime", 1440);
    // A step adds only 1 to a petrol time, so 1000 and 1001 both read 1.00.
    for (int i = 0; i < 8; ++i) {
        set("diagn2.petInjTime[" + std::to_string(i) + "]", 1000 * (i + 1) + step);
        set("diagn2.gasInjTime[" + std::to_string(i) + "]", 125 + i);
    }
    set("diagn2.minBatteryVoltage", 118 + step);
    set("diagn2.maxBatteryVoltage", 145);
    set("diagn2.minEcuTemp", -20);
    set("diagn2.maxEcuTemp", 85);
}

// Has the signature that connectTo takes for preparing the emulator, which scriptedValues with its
// second parameter has not.
void startValues(cControllerEmulator& e) { scriptedValues(e, 0); }

// The reads that followed the first read of display (3.0.0) in a log, up to
// the next read of display.
std::vector<std::string> readsAfterDisplay(const std::vector<sTransaction>& log) {
    // Whatever comes before the first read of display is dropped, and the second one ends the
    // search, so the result belongs to a single tick. It is also empty when display was not read
    // at all.
    std::vector<std::string> out;
    bool seen = false;
    for (const sTransaction& t : log) {
        if (!t.isRead()) continue;
        if (t.address == "3.0.0") {
            if (seen) break;
            seen = true;
            continue;
        }
        if (seen) out.push_back(t.address);
    }
    return out;
}

// Points gVisDaemon at a stub for the length of each test, so that the tests give the live ticks
// themselves through liveTick.
class DiagEndToEnd : public DiagConnectedTest {
protected:
    void SetUp() override {
        // The base is set up first and torn down last, so the stub is in place only while the base
        // fixture stands.
        DiagConnectedTest::SetUp();
        savedVis_ = gVisDaemon;
        gVisDaemon = &visDaemon;
    }
    void TearDown() override {
        // The pointer goes back before the fixture is destroyed, as the stub is a member of it and
        // would leave gVisDaemon dangling.
        gVisDaemon = savedVis_;
        DiagConnectedTest::TearDown();
    }

    // One live tick as the live daemon gives it: display marked, then the
    // windows told; here the reads are awaited before the windows refresh.
    void liveTick() {
        // A failed ASSERT leaves only this helper: the report to the window is skipped, but the
        // calling test runs on.
        ASSERT_TRUE(readDisplayAndFollowUps());
        report(*DiagForm, WM_VIS_DAEMON, dcLiveData);
    }

    StubVisDaemon visDaemon;

private:
    cVisDaemon* savedVis_ = nullptr;
};

}  // namespace

TEST_F(DiagEndToEnd, EachReadOfDisplayWhileShownIsFollowedByTheFirmwaresDiagnosticReads) {
    // What follows a read of display depends on the firmware: nothing at 10599 and 10600, three
    // nodes at 1100034, the whole group in one read from 1100035 to 1101345, and eight single
    // nodes from 1101346.
    const std::vector<std::string> none, three = {"11.1.0", "11.2.0", "11.3.0"}, whole = {"11.0.0"},
                                         eight = {"11.1.0", "11.2.0", "11.3.0", "11.4.0",
                                                  "11.5.0", "11.6.0", "11.7.0", "11.8.0"};
    struct Case {
        unsigned firmware;
        // A reference to one of the lists above, which therefore have to outlive the table.
        const std::vector<std::string>& reads;
    } cases[] = {
        {10599, none},    {10600, none},    {1100034, three}, {1100035, whole}, {1100699, whole}, {1101000, whole},
        {1101335, whole}, {1101336, whole}, {1101345, whole}, {1101346, eight}, {1220000, eight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        ASSERT_TRUE(connectTo(c.firmware));
        std::vector<std::string> hidden, shown[2], allReads;
        // The stretch closes the window and clears the log at its start and overwrites its
        // results, so it can be run again from the top without leftovers.
        ASSERT_TRUE(withoutNewPass([&] {
            // Not shown: a read of display brings nothing else.
            DiagForm->Close();
            emu->clearRequests();
            readDisplayAndFollowUps();
            EXPECT_TRUE(waitIdle());
            hidden = readsAfterDisplay(transactions());
            // The error list is read here, before the log is cleared for the first tick, so its
            // reads are not taken for follow-ups.
            EXPECT_TRUE(showAndReadErrorList());
            allReads.clear();
            // Two ticks, because the follow-up reads have to come with each read of display and
            // not just with the first one after showing.
            for (auto& tick : shown) {
                emu->clearRequests();
                readDisplayAndFollowUps();
                EXPECT_TRUE(waitIdle());
                tick = readsAfterDisplay(transactions());
                for (const std::string& a : addressesOf(transactions(), 0x12)) allReads.push_back(a);
            }
        }));
        // Compared outside the stretch, so only the results it left at the end are judged.
        EXPECT_EQ(hidden, none);
        EXPECT_EQ(shown[0], c.reads);
        EXPECT_EQ(shown[1], c.reads);
        // The recorder's buffers are never read along.
        for (const std::string& a : allReads) EXPECT_NE(a.rfind("11.9.", 0), 0u) << a;
        // Hidden again before the next controller's initial read.
        DiagForm->Close();
    }
}

TEST_F(DiagEndToEnd, TheLabelsFollowTheControllerWhileShownAndStayWhileNot) {
    // The C locale fixes the decimal separator to a point, whatever the machine is set to.
    ScopedLocale point(QLocale::c());
    struct Case {
        unsigned firmware;
        // The two features have different limits: at 1100035 the position times are there but the
        // statistics are not.
        bool positionTimes, statistics;
    } cases[] = {
        {1100034, false, false}, {1100035, true, false}, {1101000, true, true}, {1220000, true, true},
    };
    // Takes all texts at one moment, under the labels' object names: PetInjLabels[0] is found as
    // PetInj0LL and GasInjLabels[7] as GasInj7LL. The gas frame's visibility goes in as text too,
    // so two snapshots can be compared as a whole.
    auto texts = [] {
        std::map<std::string, QString> t;
        for (QLabel* l : {DiagForm->PreviewRpmLL, DiagForm->PreviewPetInjLL, DiagForm->PreviewGasInjLL,
                          DiagForm->PreviewPressLL, DiagForm->PreviewLambdaLL, DiagForm->Out5VLL, DiagForm->EcuTempLL,
                          DiagForm->StartupCntLL, DiagForm->UptimeLL, DiagForm->PetInjLabels[0],
                          DiagForm->GasInjLabels[7], DiagForm->BatteryVoltageMinLL, DiagForm->EcuTempMinLL}) {
            t[l->objectName().toStdString()] = l->text();
        }
        t["shGas"] = DiagForm->shGas->isHidden() ? "hidden" : "shown";
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        ASSERT_TRUE(connectTo(c.firmware, startValues));
        std::map<std::string, QString> hidden, shown, changed, left;
        ASSERT_TRUE(withoutNewPass([&] {
            scriptedValues(*emu, 0);
            // Wipes what an earlier case showed. It has to come before the "kept" marks, since
            // clearing also resets the position labels.
            DiagForm->ClearLive();
            DiagForm->Close();
            // A mark that no controller value can produce: where it survives, nothing has written
            // to the label.
            for (QLabel* l : DiagForm->PetInjLabels) l->setText(QStringLiteral("kept"));
            // Not shown: nothing changes.
            liveTick();
            liveTick();
            hidden = texts();
            EXPECT_TRUE(showAndReadErrorList());
            // The rpm label shows the mean of three samples and empty slots count as 0, so a
            // single tick at 900 would give 300.
            for (int i = 0; i < 3; ++i) liveTick();
            shown = texts();
            // The controller's values change: the labels follow within a few ticks.
            scriptedValues(*emu, 1);
            // Again three ticks, until the last sample of 900 has left the mean and it reads 1200.
            for (int i = 0; i < 3; ++i) liveTick();
            changed = texts();
            // Left by the tool bar: nothing changes any more.
            DiagForm->ConfigBtnClick();
            // Values that would show if the window still followed, such as an rpm of 1500.
            scriptedValues(*emu, 2);
            for (int i = 0; i < 3; ++i) liveTick();
            left = texts();
            // Leaving through the tool bar has opened the configuration window; it is put away
            // before the next case.
            ConfigForm->hide();
        }));
        EXPECT_EQ(hidden["PreviewRpmLL"], QStringLiteral("000"));
        EXPECT_EQ(hidden["PetInj0LL"], QStringLiteral("kept"));

        EXPECT_EQ(shown["PreviewRpmLL"], QStringLiteral("900"));
        EXPECT_EQ(shown["PreviewPetInjLL"], QStringLiteral("3.13"));
        EXPECT_EQ(shown["PreviewGasInjLL"], QStringLiteral("4.63"));
        // Sensor type 1 adds the manifold: 120 + 95 = 215.
        EXPECT_EQ(shown["PreviewPressLL"], c.firmware >= 1100000 ? QStringLiteral("2.15") : QStringLiteral("1.20"));
        EXPECT_EQ(shown["PreviewLambdaLL"], QStringLiteral("0.45"));
        EXPECT_EQ(shown["Out5VLL"], QStringLiteral("5.0V"));
        EXPECT_EQ(shown["EcuTempLL"], QStringLiteral("40°C"));
        EXPECT_EQ(shown["StartupCntLL"], QStringLiteral("321"));
        EXPECT_EQ(shown["UptimeLL"], QStringLiteral("01 / 00:00"));
        EXPECT_EQ(shown["shGas"], QStringLiteral("shown"));
        // Without position times the petrol label still has its mark and the gas label the 0.00
        // from clearing.
        EXPECT_EQ(shown["PetInj0LL"], c.positionTimes ? QStringLiteral("1.00") : QStringLiteral("kept"));
        EXPECT_EQ(shown["GasInj7LL"], c.positionTimes ? QStringLiteral("0.13") : QStringLiteral("0.00"));
        EXPECT_EQ(shown["BatteryVoltageMinLL"], c.statistics ? QStringLiteral("11.8V") : QStringLiteral("--"));
        EXPECT_EQ(shown["EcuTempMinLL"], c.statistics ? QStringLiteral("-20°C") : QStringLiteral("--"));

        EXPECT_EQ(changed["PreviewRpmLL"], QStringLiteral("1200"));
        EXPECT_EQ(changed["EcuTempLL"], QStringLiteral("41°C"));
        // 1001 still reads 1.00, so this label does not move with the step; the rpm and the
        // temperature show the change.
        EXPECT_EQ(changed["PetInj0LL"], c.positionTimes ? QStringLiteral("1.00") : QStringLiteral("kept"));
        EXPECT_EQ(changed["BatteryVoltageMinLL"], c.statistics ? QStringLiteral("11.9V") : QStringLiteral("--"));

        // Compares the whole snapshot, so a change in any of the collected labels after leaving
        // would fail.
        EXPECT_EQ(left, changed);
    }
}

TEST_F(DiagEndToEnd, ADisconnectionClearsThePreviewAndThePositionTimes) {
    // With a comma as separator, the cleared labels must read 0,00: they too are formatted for the
    // user's locale.
    ScopedLocale comma(QLocale(QLocale::Polish, QLocale::Poland));
    ASSERT_TRUE(connectTo(1220000, startValues));
    DiagForm->Show();
    for (int i = 0; i < 3; ++i) liveTick();
    // Without a live value on the label first, waiting for 000 below would prove nothing.
    ASSERT_EQ(DiagForm->PreviewRpmLL->text(), QStringLiteral("900"));
    // The line goes away: the daemon ends or starts over, and either clears.
    emu->closeLine();
    ASSERT_TRUE(pumpEventsUntil([] { return DiagForm->PreviewRpmLL->text() == QStringLiteral("000"); }, 10000));
    EXPECT_EQ(DiagForm->PreviewPetInjLL->text(), QStringLiteral("0,00"));
    EXPECT_EQ(DiagForm->PetInjLabels[3]->text(), QStringLiteral("0,00"));
    EXPECT_TRUE(DiagForm->shGas->isHidden());
    // The CPU group keeps what it showed.
    EXPECT_EQ(DiagForm->StartupCntLL->text(), QStringLiteral("321"));
    DiagForm->Close();
}

TEST_F(DiagEndToEnd, ResetIsWrittenAndTheRestartedControllerIsReadAgain) {
    ASSERT_TRUE(connectTo(1220000, startValues));
    DiagForm->Show();
    for (int i = 0; i < 3; ++i) liveTick();
    ASSERT_EQ(DiagForm->StartupCntLL->text(), QStringLiteral("321"));
    // Drops the log of the connection, so that only writes made from here on count.
    emu->clearRequests();
    // Looks for the byte among all writes of the node, wherever it stands in their order.
    auto resetWritten = [&] {
        const auto w = writtenBytes("controller.command");
        return std::find(w.begin(), w.end(), std::vector<std::uint8_t>{0x01}) != w.end();
    };
    ASSERT_TRUE(giveCommand([] { DiagForm->ResetEcuBtn->click(); }, resetWritten));
    // The controller restarts: silent for a while, then counted once more.
    emu->injectSilence(3);
    // The new values are set while the controller is still silent, so the pass after the restart
    // finds them.
    emu->set("controller.ecuStartupCnt", 322);
    emu->set("controller.ecuUptime", 0);
    // Takes the reset command out of the node, so the new pass does not read it back.
    emu->set("controller.command", 0);
    // Keep the line busy so that the silence is met.
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            // Each poll asks for display again until an unanswered read makes the window clear its
            // preview, which 000 shows.
            markDisplay();
            return DiagForm->PreviewRpmLL->text() == QStringLiteral("000");
        },
        15000));
    // The daemon starts its pass over (on a loaded machine the main window
    // may have made the connection anew meanwhile).
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 15000));
    ASSERT_TRUE(waitIdle());
    for (int i = 0; i < 2; ++i) liveTick();
    // The old count of 321 stays on the label after a disconnection, so 322 can only come from a
    // new read.
    EXPECT_EQ(DiagForm->StartupCntLL->text(), QStringLiteral("322"));
    EXPECT_EQ(DiagForm->UptimeLL->text(), QStringLiteral("00 / 00:00"));
    DiagForm->Close();
}

TEST_F(DiagEndToEnd, AFuelSwitchPressedJustBeforeACaptureTickStillReachesTheController) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        scriptedValues(e, 0);
        e.set("controller.control", 0x80);
        e.set("display.currFuel", 3);
    }));
    DiagForm->Show();
    liveTick();
    emu->clearRequests();
    // The switch keeps bit 7 and sets bit 0, so 0x80 becomes 0x81. A capture that replaced it
    // would write 0x84 instead, and 0x81 would not be found.
    auto switchWritten = [&] {
        const auto w = writtenBytes("controller.control");
        return std::find(w.begin(), w.end(), std::vector<std::uint8_t>{0x81}) != w.end();
    };
    ASSERT_TRUE(giveCommand(
        [] {
            // The key and the timer's handler follow each other with no event loop between them,
            // so the capture comes while the switch may still be waiting to be written.
            QTest::keyClick(DiagForm, Qt::Key_F12);
            DiagForm->CaptInjTMTimer();
        },
        switchWritten));
    // The controller changes to gas: the frames follow.
    emu->set("display.currFuel", 2);
    // Fuel state 2 is gas: the gas frame has to appear and the petrol frame to go.
    for (int i = 0; i < 2; ++i) liveTick();
    EXPECT_FALSE(DiagForm->shGas->isHidden());
    EXPECT_TRUE(DiagForm->shPetrol->isHidden());
    DiagForm->Close();
}

namespace {

using startup_test::StartupFixture;

// Runs the program as a whole, so the live ticks come from its own daemons and not from liveTick.
class DiagProgram : public StartupFixture {};

}  // namespace

TEST_F(DiagProgram, F6ShowsTheWindowAndTheLiveTickKeepsItUpToDate) {
    ScopedLocale point(QLocale::c());
    // Set before the start, so that the first pass over the tree already reads these values.
    scriptedValues(*emulator, 0);
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected());
    // Not shown: the live tick leaves the window alone and brings no
    // diagnostic reads. (A reply late on a loaded machine makes the daemon
    // read the whole tree again: such a stretch is looked at again.)
    std::vector<std::string> reads;
    // Each attempt collects reads until display has been read four times. After a third disturbed
    // attempt the last log is judged as it is.
    for (int attempt = 0; attempt < 3; ++attempt) {
        emulator->clearRequests();
        ASSERT_TRUE(pumpEventsUntil([&] {
            reads = addressesOf(transactionsOf(*emulator), 0x12);
            return std::count(reads.begin(), reads.end(), "3.0.0") >= 4;
        }));
        // A read of 5.3.0 is the sign of a pass over the whole tree, which would bring reads of
        // group 11 that no live tick asked for.
        if (std::find(reads.begin(), reads.end(), "5.3.0") == reads.end()) break;
    }
    EXPECT_NE(DiagForm->PreviewRpmLL->text(), QStringLiteral("900"));
    for (const std::string& a : reads) EXPECT_NE(a.rfind("11.", 0), 0u) << a;

    QTest::keyClick(MainForm, Qt::Key_F6);
    ASSERT_TRUE(DiagForm->isVisible());
    EXPECT_EQ(DiagForm->ActiveControl(), DiagForm->DiagnBtn);
    // The three labels draw on different nodes, display, the battery statistics and the position
    // times, and all have to be right at the same moment.
    EXPECT_TRUE(pumpEventsUntil(
        [] {
            return DiagForm->PreviewRpmLL->text() == QStringLiteral("900") &&
                   DiagForm->BatteryVoltageMinLL->text() == QStringLiteral("11.8V") &&
                   DiagForm->PetInjLabels[1]->text() == QStringLiteral("2.00");
        },
        15000));
    // The position label is not waited for this time, because 2001 reads 2.00 just as 2000 does.
    scriptedValues(*emulator, 1);
    EXPECT_TRUE(pumpEventsUntil(
        [] {
            return DiagForm->PreviewRpmLL->text() == QStringLiteral("1200") &&
                   DiagForm->BatteryVoltageMinLL->text() == QStringLiteral("11.9V");
        },
        15000));
    // Neither the start nor the live ticks may have raised a message box.
    EXPECT_TRUE(boxes.empty());
}
