// The calibration window against an emulated controller over a
// pseudo-terminal: what its edits and commands put on the wire, and the
// live strip from the controller's values.

#include <QTest>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calib_window_fixture.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_traffic.h"
#include "controller_emulator_reactions.h"
#include "device/Dd_dev_daemon.h"
#include "device_daemon_on_port.h"
#include "emulator_tick_pump.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "petrol_memo_reaction.h"
#include "recording_window.h"
#include "widgets/Wg_chart.h"

using namespace calib_window_test;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Family {
    eMaVersion version;
    unsigned firmware;
};

std::string familyName(const ::testing::TestParamInfo<Family>& info) {
    return (info.param.version == eMaVersion::V1 ? "V1_" : "V0_") + std::to_string(info.param.firmware);
}

class CalibWire : public CalibWindow {
protected:
    void SetUp() override {
        CalibWindow::SetUp();
        savedLedger_ = gWriteLedger;
        gWriteLedger = &ledger;
    }

    void TearDown() override {
        disconnect();
        CalibWindow::TearDown();
        gWriteLedger = savedLedger_;
    }

    void disconnect() {
        stopAndDeleteDeviceDaemon();
        if (emu) emu->stop();
        emu.reset();
    }

    // A controller whose values hold (fill presets them) and a device daemon
    // reporting to the window, connected and ready for edits as the main
    // window leaves it; then the window is shown. A connection before it ends first.
    void connect(eMaVersion version, unsigned firmware, const std::function<void(cDevTarvos&)>& fill = {}) {
        disconnect();
        recorder = std::make_unique<RecordingWindow>();
        emu = makeTarvosControllerEmulator(version, firmware, fill);
        ASSERT_EQ(emu->start(), errOk);
        emu->setLiveTickMs(0);
        emu->attach<cPetrolMemoReaction>();
        // Generous reply waits: a loaded machine must not turn a slow reply into a lost one.
        gDevDaemon = newDeviceDaemonOnPort(live, emu->portName(), version == eMaVersion::V1, 2000);
        ASSERT_NE(gDevDaemon, nullptr);
        gDevDaemon->addSlot(new cSimpleSignalSlot(form->Handle()));
        gDevDaemon->addSlot(new cSimpleSignalSlot(recorder->handle()));
        gDevDaemon->setMessageId(devDaemonMessageId);
        gDevDaemon->setWriteLedger(&ledger);
        ASSERT_EQ(gDevDaemon->resume(), errOk);
        ASSERT_TRUE(pumpEventsUntil([&] { return count(dcInitialReadDone) > 0; }, 20000)) << trafficDump(*emu);
        gDevDaemon->setWriteThreshold(1);
        gDevDaemon->setReadThreshold(1);
        ASSERT_TRUE(pumpEventsUntil([&] { return gDevDaemon->isReady(); }, 5000));
        form->Show();
        emu->clearRequests();
    }

    int count(int code, std::intptr_t value = -1) const {
        int n = 0;
        for (const auto& m : recorder->messages()) n += m.code == code && (value == -1 || m.value == value);
        return n;
    }

    // The writes of the write phase an edit wakes, the window's events running.
    std::vector<sTransaction> writesOf(const std::function<void()>& edit) {
        emu->clearRequests();
        const int before = count(dcElementWritten, 0);
        edit();
        EXPECT_TRUE(pumpEventsUntil([&] { return count(dcElementWritten, 0) > before; }, 10000));
        EXPECT_TRUE(emu->waitUntilIdle(5000));
        std::vector<sTransaction> writes;
        for (const sTransaction& t : transactionsOf(*emu)) {
            if (t.isWrite()) writes.push_back(t);
        }
        return writes;
    }

    std::unique_ptr<cControllerEmulator> emu;
    std::unique_ptr<RecordingWindow> recorder;
    cWriteLedger ledger;

private:
    cWriteLedger* savedLedger_ = nullptr;
};

class CalibWireByFamily : public CalibWire, public ::testing::WithParamInterface<Family> {};

// A 16-bit value in the protocol's byte order.
Bytes word(eMaVersion version, unsigned v) {
    const auto hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v & 0xFF);
    return version == eMaVersion::V1 ? Bytes{hi, lo} : Bytes{lo, hi};
}

void presetChangeOver(cDevTarvos& t) {
    auto& co = t.calib.changeOver;
    *co.rpmOn.value() = 1500;
    *co.rpmCutOff.value() = 6000;
    *co.railTempOff.value() = 0;
    *co.railTempOn.value() = 30;
    *co.pressOff.value() = 20;
    *co.petToGasDelay.value() = 1000;
    *co.typeOfChangeOver.value() = 0x01;
    *co.overlappingTime.value() = 0x77;
    *t.controller.control.value() = 0x80;
}

}  // namespace

TEST_P(CalibWireByFamily, EachListChoiceWritesItsNodeOnceInTheControllersByteOrder) {
    const Family f = GetParam();
    connect(f.version, f.firmware, presetChangeOver);
    if (HasFatalFailure()) return;
    struct Case {
        QComboBox* list;
        QString item;
        const char* path;
        Bytes bytes;
    };
    const bool packed = f.firmware < 1100000;
    const Case cases[] = {
        {form->OnRpmCB, "2500", "calib.changeOver.rpmOn", word(f.version, 2500)},
        {form->OnDelayCB, "60,0", "calib.changeOver.petToGasDelay", word(f.version, 60000)},
        {form->OffPressCB, "0,05", "calib.changeOver.pressOff", {0x05}},
        {form->OffRailTempCB, "-3", "calib.changeOver.railTempOff", {0xFD}},
        {form->OffMaxRpmCB, "Inactive", "calib.changeOver.rpmCutOff", {0xFF, 0xFF}},
        {form->OnEventCB, "Falling", "calib.changeOver.typeOfChangeOver", {0x03}},
        // The overlap: one packed byte below 1100000, the changed signed byte from it.
        {form->OffOverlappingTimeCB, "-5",
         packed ? "calib.changeOver.overlappingTime" : "calib.changeOver.gasToPetOverlapTime",
         packed ? Bytes{0x27} : Bytes{0xFB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto sent = writesOf([&] { choose(c.list, c.item); });
        ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
        EXPECT_EQ(sent[0].path(), c.path);
        EXPECT_EQ(sent[0].bytesOf(c.path), c.bytes);
    }
}

TEST_P(CalibWireByFamily, MemoWritesItsCommandAndReadsTheMemorisedTimeASecondLater) {
    const Family f = GetParam();
    connect(f.version, f.firmware, [](cDevTarvos& t) {
        *t.controller.control.value() = 0x80;
        *t.display.petInjTime.value() = 4560;
    });
    if (HasFatalFailure()) return;
    const auto clicked = Clock::now();
    form->StorePetrolInjBtn->click();
    form->StorePetrolInjBtn->click();   // again while the timer runs: still one read
    ASSERT_TRUE(pumpEventsUntil([&] { return form->PetrolInjMemoLL->text() == QStringLiteral("4,56"); }, 10000))
        << trafficDump(*emu);
    ASSERT_TRUE(emu->waitUntilIdle(5000));
    const auto commands = writesTo(*emu, "controller.control");
    ASSERT_GE(commands.size(), 1u) << trafficDump(*emu);
    EXPECT_EQ(commands[0].bytesOf("controller.control"), Bytes{0x82});   // bit 7 kept
    const auto memoReads = readsOf(*emu, "calib.injOffset");
    ASSERT_EQ(memoReads.size(), 1u) << trafficDump(*emu);
    EXPECT_EQ(memoReads[0].bytesOf("calib.injOffset"), word(f.version, 4560));
    // A coarse timer of 1000 ms may fire up to 5 % early, and it rounds its
    // wake-up to whole milliseconds: about a second, not at once.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(memoReads[0].at - clicked).count(), 900);
    EXPECT_TRUE(emu->hookErrors().empty());
}

TEST_P(CalibWireByFamily, F12AndGasPetrolWriteTheFuelSwitchButCtrlF12DoesNot) {
    const Family f = GetParam();
    connect(f.version, f.firmware, [](cDevTarvos& t) {
        *t.controller.control.value() = 0x80;
        *t.display.currFuel.value() = 3;
    });
    if (HasFatalFailure()) return;
    const std::function<void()> presses[] = {
        [&] { QTest::keyClick(form->KED, Qt::Key_F12); },
        [&] { QTest::keyClick(form->KED, Qt::Key_F12, Qt::ShiftModifier | Qt::AltModifier); },
        [&] { form->ConsoleBtn->click(); },
    };
    for (const auto& press : presses) {
        const auto sent = writesOf(press);
        ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
        EXPECT_EQ(sent[0].path(), "controller.control");
        EXPECT_EQ(sent[0].bytesOf("controller.control"), Bytes{0x81});   // written each time
    }
    const auto quiet = Clock::now();
    QTest::keyClick(form->KED, Qt::Key_F12, Qt::ControlModifier);
    QTest::qWait(300);
    EXPECT_TRUE(writesAfter(*emu, quiet).empty()) << trafficDump(*emu);
}

INSTANTIATE_TEST_SUITE_P(Families, CalibWireByFamily,
                         ::testing::Values(Family{eMaVersion::V1, 1220000}, Family{eMaVersion::V0, 10900}), familyName);

TEST_F(CalibWire, BelowFirmware10600TheFuelSwitchStepsTheFuelState) {
    connect(eMaVersion::V0, 10500, [](cDevTarvos& t) { *t.display.currFuel.value() = 3; });
    if (HasFatalFailure()) return;
    for (unsigned char next : {1, 2, 3}) {
        const auto sent = writesOf([&] { form->ConsoleBtn->click(); });
        ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
        EXPECT_EQ(sent[0].path(), "display.currFuel");
        EXPECT_EQ(sent[0].bytesOf("display.currFuel"), Bytes{next});
    }
    EXPECT_TRUE(writesTo(*emu, "controller.control").empty());
}

TEST_F(CalibWire, AChartDragWritesTheUserMapAlone) {
    connect(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        for (int r = 0; r < 15; ++r) std::fill_n(t.calib.userMap.value()[r], 6, static_cast<unsigned char>(100));
        *t.calib.advanced.counter1.value() = 7;
        *t.calib.autoCalib.status.value() = 3;
    });
    if (HasFatalFailure()) return;
    // The controller has counted on since the window's copies were read: a
    // write of the whole branch would put the stale copies back.
    emu->set("calib.advanced.counter1", 99);
    emu->set("calib.advanced.counter2", 98);
    emu->set("calib.autoCalib.status", 5);
    cChartSeries* points = form->chserMult;
    const QPoint start(points->calcXPos(4), points->calcYPos(4));
    const QPoint target(start.x(), form->chartMult->leftAxis().calcPosValue(1.5));
    const auto sent = writesOf([&] {
        form->chartMultMouseDown(start);
        form->chartMultMouseMove(target);
        form->chartMultMouseUp(target);
    });
    ASSERT_FALSE(sent.empty());
    for (const sTransaction& t : sent) EXPECT_EQ(t.path(), "calib.userMap") << trafficDump(sent);
    EXPECT_EQ(emu->get("calib.advanced.counter1"), 99);
    EXPECT_EQ(emu->get("calib.advanced.counter2"), 98);
    EXPECT_EQ(emu->get("calib.autoCalib.status"), 5);
    EXPECT_EQ(emu->get("calib.userMap[4][0]"), 100);
    EXPECT_NEAR(emu->get("calib.userMap[4][1]"), 150, 1);
    EXPECT_EQ(emu->get("calib.userMap[4][5]"), emu->get("calib.userMap[4][1]"));
    EXPECT_EQ(emu->get("calib.userMap[3][1]"), 100);
}

TEST_F(CalibWire, TheLiveStripFollowsTheControllersScriptedValues) {
    connect(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.display.gasInjTime.value() = 5000;
        *t.display.gasPress.value() = 120;
        *t.display.map.value() = 35;
        *t.display.lambda.value() = 51;
        *t.display.gasLevel.value() = 3;
        *t.config.pressSensor.sensorType.value() = 1;
    });
    if (HasFatalFailure()) return;
    emu->setScript("display.rpm", scriptSequence({900, 900, 900, 900, 60, 60}));
    emu->setScript("display.petInjTime", scriptSequence({4500, 4500, 1000, 20000, 20000, 20000}));
    emu->setScript("display.currFuel", scriptSequence({2, 2, 2, 3, 3, 3}));

    cEmulatorTickPump pump(*emu, live);
    pump.setAfterTick([&] { form->tick(); });
    struct Tick {
        const char* rpm;
        const char* petInj;
        int redPoint;
        QColor gasLed;
    };
    const QColor lime(0, 255, 0), darkRed(64, 0, 0);
    const Tick ticks[] = {
        {"300", "4,50", 4, lime},       {"600", "1,00", 1, lime},       {"900", "20,00", 14, darkRed},
        {"620", "20,00", 14, darkRed}, {"340", "20,00", 14, darkRed},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.rpm);
        ASSERT_TRUE(pump.tick()) << trafficDump(*emu);
        EXPECT_EQ(form->PreviewRpmLL->text(), QString::fromLatin1(t.rpm));
        EXPECT_EQ(form->PreviewPetInjLL->text(), QString::fromLatin1(t.petInj));
        EXPECT_EQ(form->chserMult->pointColor(t.redPoint), QColor(255, 0, 0));
        EXPECT_EQ(form->ConsGasLedSH->brushColor(), t.gasLed);
    }
    EXPECT_EQ(form->PreviewGasInjLL->text(), QStringLiteral("5,00"));
    EXPECT_EQ(form->PreviewPressLL->text(), QStringLiteral("1,55"));
    EXPECT_EQ(form->PreviewLambdaLL->text(), QStringLiteral("1,00"));
    EXPECT_EQ(form->ConsGasLev3SH->brushColor(), lime);
    EXPECT_EQ(form->ConsGasLev4SH->brushColor(), darkRed);

    // The connection ends: placeholders.
    gDevDaemon->stop(200, -1);
    ASSERT_TRUE(pumpEventsUntil([&] { return form->PreviewRpmLL->text() == QStringLiteral("000"); }));
    EXPECT_EQ(form->PreviewPetInjLL->text(), QStringLiteral("0,00"));
}

// A change the controller refuses is named with its value, the list shows
// the controller's value again, and a later choice is written as usual.
TEST_F(CalibWire, AChoiceTheControllerRefusesIsNamedAndShownAsTheControllerKeepsIt) {
    connect(eMaVersion::V1, 1220000, presetChangeOver);
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("calib.changeOver.rpmOn");
    choose(form->OnRpmCB, QStringLiteral("2500"));
    ASSERT_TRUE(pumpEventsUntil([&] { return !form->WriteOutcomeLL->text().isEmpty(); }, 10000)) << trafficDump(*emu);
    EXPECT_EQ(form->WriteOutcomeLL->text().toStdString(),
              "The controller refused \"RPM for change over (Gas)\" 2500: it keeps its own value.");
    EXPECT_EQ(form->OnRpmCB->currentText().toStdString(), "1500");
    EXPECT_EQ(emu->get("calib.changeOver.rpmOn"), 1500);
    EXPECT_EQ(writesTo(*emu, "calib.changeOver.rpmOn").size(), 1u) << trafficDump(*emu);

    // The next phase carries the new choice alone: the refused value does
    // not go again by itself.
    const auto sent = writesOf([&] { choose(form->OnDelayCB, QStringLiteral("60,0")); });
    ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
    EXPECT_EQ(sent[0].path(), "calib.changeOver.petToGasDelay");
    EXPECT_EQ(emu->get("calib.changeOver.petToGasDelay"), 60000);
}

// The change-over group's two columns hold twin settings: a refusal of the
// Gas column's speed keeps its line when the Petrol column's is written.
TEST_F(CalibWire, ARefusalsLineStaysWhenItsTwinInTheOtherColumnIsWritten) {
    connect(eMaVersion::V1, 1220000, presetChangeOver);
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("calib.changeOver.rpmOn");
    const std::string refused = "The controller refused \"RPM for change over (Gas)\" 2500: it keeps its own value.";
    choose(form->OnRpmCB, QStringLiteral("2500"));
    ASSERT_TRUE(pumpEventsUntil([&] { return !form->WriteOutcomeLL->text().isEmpty(); }, 10000)) << trafficDump(*emu);
    ASSERT_EQ(form->WriteOutcomeLL->text().toStdString(), refused);

    const auto sent = writesOf([&] { choose(form->OffMinRpmCB, QStringLiteral("600")); });
    ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
    EXPECT_EQ(sent[0].path(), "calib.changeOver.rpmOff");
    ASSERT_TRUE(pumpEventsUntil([&] { return !ledger.hasUnsettled(form.get()); }, 10000));
    form->takeWriteOutcomes();
    EXPECT_EQ(form->WriteOutcomeLL->text().toStdString(), refused);
    EXPECT_EQ(form->OnRpmCB->currentText().toStdString(), "1500");
    EXPECT_EQ(form->OffMinRpmCB->currentText().toStdString(), "600");
}

// An outcome that comes while the user types into a field of the window
// leaves the field alone: its text, cursor and selection stay, and leaving
// it then writes what was typed. So also when the keyboard went to another
// window meanwhile and came back; the refused setting shows the
// controller's value.
TEST_F(CalibWire, ACoefficientBeingTypedOutlivesAnotherSettingsRefusal) {
    connect(eMaVersion::V1, 1220000, presetChangeOver);
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("calib.changeOver.rpmOn");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const struct {
        const char* name;
        bool toAnotherWindow;
        const char* typed;
        long long raw;
        const char* refused;
    } cases[] = {
        {"in the window", false, "1,50", 1500, "2500"},
        {"while another window had the keyboard", true, "1,25", 1250, "2600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->KED->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(pumpEventsUntil([&] { return form->KED->hasFocus(); }, 2000));
        form->KED->selectAll();
        QTest::keyClicks(form->KED, QString::fromLatin1(c.typed));
        form->KED->setSelection(1, 2);
        QWidget other;
        if (c.toAnotherWindow) {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        choose(form->OnRpmCB, QString::fromLatin1(c.refused));
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return form->WriteOutcomeLL->text().contains(QString::fromLatin1(c.refused)); }, 10000))
            << trafficDump(*emu);
        EXPECT_EQ(form->OnRpmCB->currentText().toStdString(), "1500");
        if (c.toAnotherWindow) {
            other.hide();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            ASSERT_TRUE(pumpEventsUntil([&] { return form->KED->hasFocus(); }, 2000));
        }
        EXPECT_EQ(form->KED->text().toStdString(), c.typed);
        EXPECT_EQ(form->KED->selectedText().toStdString(), std::string(c.typed).substr(1, 2));
        EXPECT_NE(emu->get("calib.autoCalib.k"), c.raw);

        form->OffMinRpmCB->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpEventsUntil([&] { return emu->get("calib.autoCalib.k") == c.raw; }, 10000)) << trafficDump(*emu);
        EXPECT_EQ(form->KED->text().toStdString(), c.typed);
    }
}

// A typed value the user has committed and the controller refused: the
// field shows the controller's value again.
TEST_F(CalibWire, ACommittedCoefficientTheControllerRefusesShowsTheControllersValue) {
    connect(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        presetChangeOver(t);
        *t.calib.autoCalib.k.value() = 1250;
    });
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("calib.autoCalib.k");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->KED->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(pumpEventsUntil([&] { return form->KED->hasFocus(); }, 2000));
    form->KED->selectAll();
    QTest::keyClicks(form->KED, QStringLiteral("2,00"));
    form->OffMinRpmCB->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpEventsUntil([&] { return !form->WriteOutcomeLL->text().isEmpty(); }, 10000)) << trafficDump(*emu);
    EXPECT_EQ(form->WriteOutcomeLL->text().toStdString(),
              "The controller refused \"Correction value\" 2,00: it keeps its own value.");
    EXPECT_EQ(form->KED->text(), QStringLiteral("1,25"));
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1250);
}

// A coefficient typed and not committed when another controller (another
// serial number) is read: the field drops it and shows that controller's
// value, the line says it was not written, and leaving the field writes
// nothing to the new controller.
TEST_F(CalibWire, ACoefficientTypedForOneControllerNeverReachesTheNext) {
    connect(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        presetChangeOver(t);
        *t.controller.serialNo.value() = 1001;
        *t.calib.autoCalib.k.value() = 1250;
    });
    if (HasFatalFailure()) return;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->KED->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(pumpEventsUntil([&] { return form->KED->hasFocus(); }, 2000));
    form->KED->selectAll();
    QTest::keyClicks(form->KED, QStringLiteral("2,00"));

    connect(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        presetChangeOver(t);
        *t.controller.serialNo.value() = 1002;
        *t.calib.autoCalib.k.value() = 1100;
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pumpEventsUntil([&] { return !form->WriteOutcomeLL->text().isEmpty(); }, 10000));
    EXPECT_EQ(form->WriteOutcomeLL->text().toStdString(),
              "\"Correction value\" 2,00 was not written: it was typed for another controller, and the field shows "
              "the value of the controller read since.");
    EXPECT_EQ(form->KED->text(), QStringLiteral("1,10"));
    // Left for another control (its handler runs from the event loop), and
    // everything the program held written out.
    form->OffMinRpmCB->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*emu);
    ASSERT_TRUE(emu->waitUntilIdle(5000));
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 1100);
    for (const sTransaction& t : transactionsOf(*emu)) {
        EXPECT_FALSE(t.isWrite() && t.bytesOf("calib.autoCalib.k") == word(eMaVersion::V1, 2000)) << trafficDump(*emu);
    }
}

// The memo is a command of the user's: one the controller refuses is said
// on the workspace's line; one it takes says nothing.
TEST_F(CalibWire, AMemoTheControllerRefusesIsSaid) {
    const struct {
        const char* name;
        bool refused;
        const char* line;
    } cases[] = {
        {"taken", false, ""},
        {"refused", true, "The controller refused \"Memo\": it keeps its own value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connect(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
            *t.controller.control.value() = 0x80;
            *t.display.petInjTime.value() = 4560;
        });
        if (HasFatalFailure()) return;
        if (c.refused) controllerReactions(*emu).refuseWritesTo("controller.control");
        form->WriteOutcomeLL->clear();
        form->StorePetrolInjBtn->click();
        // Settled when the controller has answered the command.
        ASSERT_TRUE(pumpEventsUntil([&] { return !writesTo(*emu, "controller.control").empty(); }, 10000))
            << trafficDump(*emu);
        ASSERT_TRUE(pumpEventsUntil([&] { return !ledger.hasUnsettled(form.get()); }, 10000));
        form->takeWriteOutcomes();
        EXPECT_EQ(form->WriteOutcomeLL->text().toStdString(), c.line);
        EXPECT_EQ(emu->get("calib.injOffset"), c.refused ? 0 : 4560);
    }
}
