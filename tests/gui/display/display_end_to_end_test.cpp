// The visualisation window in the whole program against an emulated
// controller on a pseudo-terminal: the fuel switch's write frames, no
// command without a live connection, scripted values in the widgets, the
// dial zones from the controller's change-over values, and the placeholders
// when the line goes.

#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/App_globals.h"
#include "comm/Cm_ma_velmora.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dev_tarvos.h"
#include "platform/Msw_colors.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The emulated controller's address of a node.
cMibAddress addressOf(cControllerEmulator& emu, const char* path) {
    cMibAddress address{};
    bool found = false;
    emu.withMemory([&](cEmulatedMemory& memory) {
        found = dynamic_cast<cTreeEmulatedMemory&>(memory).addressOf(path, address);
    });
    EXPECT_TRUE(found) << path;
    return address;
}

// A value the controller holds until written.
void hold(cControllerEmulator& emu, const char* path, std::uint32_t value) {
    EXPECT_TRUE(emu.writeUnsigned(addressOf(emu, path), value)) << path;
}

// The write requests the controller received for an address, as payloads.
std::vector<Bytes> writesTo(const cControllerEmulator& emu, const cMibAddress& a) {
    std::vector<Bytes> out;
    for (const auto& r : emu.requests()) {
        const Bytes& p = r.payload;
        if (p.size() >= 5 && p[0] == maWriteRequest && p[2] == a[0] && p[3] == a[1] && p[4] == a[2]) out.push_back(p);
    }
    return out;
}

class DisplayEndToEnd : public StartupFixture {
protected:
    // The controller of the fixture, or another one in its place.
    void useController(eMaVersion version, unsigned firmware) {
        emulator->stop();
        emulator = makeTarvosControllerEmulator(version, firmware);
        ASSERT_EQ(emulator->start(), 0);
        setenv("KARSOLIN_EXTRA_PORTS", emulator->portName().c_str(), 1);
    }

    // Connected, with the visualisation window shown from the main window.
    void startAndShow() {
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected());
        MainForm->DisplayBtnClick(nullptr);
        ASSERT_TRUE(DisplayForm->isVisible());
        ASSERT_TRUE(DisplayForm->shown);
    }

    static void pressF12(Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(DisplayForm, Qt::Key_F12, modifiers);
    }

    QString sep() const { return QLocale().decimalPoint(); }
};

}  // namespace

TEST_F(DisplayEndToEnd, FromFirmware10600EachPressWritesTheControlByte) {
    emulator->setLiveTickMs(0);
    hold(*emulator, "controller.control", 0x80);
    const cMibAddress control = addressOf(*emulator, "controller.control");
    ASSERT_EQ(control, (cMibAddress{5, 16, 0}));
    startAndShow();
    ASSERT_TRUE(writesTo(*emulator, control).empty());

    const Bytes expected = {maWriteRequest, kMaVersionByteV1, 5, 16, 0, 0x81};
    pressF12();
    ASSERT_TRUE(pumpEventsUntil([&] { return writesTo(*emulator, control).size() == 1; }));
    pressF12(Qt::ShiftModifier);
    ASSERT_TRUE(pumpEventsUntil([&] { return writesTo(*emulator, control).size() == 2; }));
    QTest::mouseClick(DisplayForm->ConsoleBtn, Qt::LeftButton);
    ASSERT_TRUE(pumpEventsUntil([&] { return writesTo(*emulator, control).size() == 3; }));
    for (const Bytes& w : writesTo(*emulator, control)) EXPECT_EQ(w, expected);
    // Only presses write it.
    pumpFor(500);
    EXPECT_EQ(writesTo(*emulator, control).size(), 3u);
}

TEST_F(DisplayEndToEnd, BelowFirmware10600APressWritesTheNextFuelState) {
    useController(eMaVersion::V0, 10599);
    emulator->setLiveTickMs(0);
    hold(*emulator, "display.currFuel", 1);
    const cMibAddress fuel = addressOf(*emulator, "display.currFuel");
    ASSERT_EQ(fuel, (cMibAddress{3, 1, 0}));
    startAndShow();

    pressF12();
    ASSERT_TRUE(pumpEventsUntil([&] { return writesTo(*emulator, fuel).size() == 1; }));
    pressF12();
    ASSERT_TRUE(pumpEventsUntil([&] { return writesTo(*emulator, fuel).size() == 2; }));
    const std::vector<Bytes> writes = writesTo(*emulator, fuel);
    EXPECT_EQ(writes[0], (Bytes{maWriteRequest, kMaVersionByteV0, 3, 1, 0, 2}));
    EXPECT_EQ(writes[1], (Bytes{maWriteRequest, kMaVersionByteV0, 3, 1, 0, 3}));
    EXPECT_TRUE(writesTo(*emulator, addressOf(*emulator, "controller.control")).empty());
}

TEST_F(DisplayEndToEnd, PressesBeforeTheConnectionIsLiveOrAfterTheLineWentAreDropped) {
    emulator->setLiveTickMs(0);
    // A slow controller: the connection takes a second or more.
    for (int i = 0; i < 25; ++i) emulator->injectDelay(50);
    const cMibAddress control = addressOf(*emulator, "controller.control");
    ASSERT_EQ(start(), eStartup::running);
    MainForm->DisplayBtnClick(nullptr);
    // While the connection is made and the controller read.
    int pressesBesideTheDaemon = 0;
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            if (gDevDaemon && gDevDaemon->isReady()) return true;
            pressF12();
            if (gDevDaemon) ++pressesBesideTheDaemon;
            return false;
        },
        20000));
    EXPECT_GT(pressesBesideTheDaemon, 0);
    ASSERT_TRUE(waitConnected());
    pumpFor(500);
    EXPECT_TRUE(writesTo(*emulator, control).empty());

    // The line goes: the view returns to its placeholders, and a press
    // changes nothing in the tree.
    pressF12();
    ASSERT_TRUE(pumpEventsUntil([&] { return writesTo(*emulator, control).size() == 1; }));
    pumpFor(300);   // a live sample or two
    emulator->closeLine();
    ASSERT_TRUE(pumpEventsUntil([] { return DisplayForm->EcuTempLL->text() == QStringLiteral("0"); }, 10000));
    EXPECT_EQ(DisplayForm->RpmLL->text(), QStringLiteral("000"));
    EXPECT_EQ(DisplayForm->PressLL->text(), QStringLiteral("0") + sep() + QStringLiteral("00"));
    EXPECT_EQ(DisplayForm->ReducerTempLL->text(), QStringLiteral("--- \u00B0C"));
    EXPECT_TRUE(DisplayForm->shGas->isHidden());
    EXPECT_TRUE(DisplayForm->shPetrol->isHidden());
    ASSERT_TRUE(pumpEventsUntil([] { return !gDevDaemon || !gDevDaemon->isReady(); }, 10000));
    gDevice->lock();
    *gDevice->controller.control.value() = 0x40;
    gDevice->controller.control.setWriteRequest(0);
    gDevice->unlock();
    pressF12();
    gDevice->lock();
    EXPECT_EQ(*gDevice->controller.control.constValue(), 0x40);
    EXPECT_EQ(gDevice->controller.control.getWriteRequest(), 0);
    gDevice->unlock();
}

TEST_F(DisplayEndToEnd, ScriptedValuesAndChangeOverThresholdsReachTheWidgets) {
    emulator->setLiveTickMs(0);
    cControllerEmulator& e = *emulator;
    hold(e, "display.rpm", 900);
    hold(e, "display.gasPress", 100);
    hold(e, "display.map", 40);
    hold(e, "config.pressSensor.sensorType", 2);
    hold(e, "display.status1", 0x01);
    hold(e, "display.ecuTemp", static_cast<std::uint8_t>(-5));
    hold(e, "display.accuVoltage", 138);
    hold(e, "display.currFuel", 2);
    hold(e, "display.gasLevel", 3);
    hold(e, "display.reducerTemp", 70);
    hold(e, "calib.changeOver.rpmOn", 1700);
    hold(e, "calib.changeOver.rpmCutOff", 6500);
    hold(e, "calib.changeOver.reducerTempOn", 35);
    startAndShow();

    const TDisplayForm& w = *DisplayForm;
    // The zones as the initial read left them.
    EXPECT_EQ(w.RpmAM->percent1(), 21);
    EXPECT_EQ(w.RpmAM->percent2(), 60);
    EXPECT_EQ(w.angmReducerTemp->percent1(), 29);
    EXPECT_EQ(w.angmReducerTemp->percent2(), 71);

    ASSERT_TRUE(pumpEventsUntil([&] { return w.RpmLL->text() == QStringLiteral("900"); }, 10000));
    EXPECT_EQ(w.PressLL->text(), QStringLiteral("2") + sep() + QStringLiteral("00"));
    EXPECT_EQ(w.MapLL->text(), QStringLiteral("MAP= 0") + sep() + QStringLiteral("4"));
    EXPECT_EQ(w.RedPressLL->text(), QStringLiteral("red= 1") + sep() + QStringLiteral("6"));
    EXPECT_EQ(w.angmPress->percent1(), 53);
    EXPECT_EQ(w.angmPress->percent2(), 13);
    EXPECT_FALSE(w.MapLL->isHidden());
    EXPECT_EQ(w.EcuTempLL->text(), QStringLiteral("-5"));
    EXPECT_EQ(w.AccuLL->text(), QStringLiteral("13") + sep() + QStringLiteral("8V"));
    EXPECT_EQ(w.ReducerTempLL->text(), QStringLiteral("70\u00B0C"));
    EXPECT_EQ(windowColorFromColor(w.ConsGasLedSH->brushColor()), 65280);
    EXPECT_EQ(windowColorFromColor(w.ConsPetLedSH->brushColor()), 16384);
    EXPECT_EQ(windowColorFromColor(w.ConsGasLev3SH->brushColor()), 65280);
    EXPECT_EQ(windowColorFromColor(w.ConsGasLev4SH->brushColor()), 64);
    EXPECT_FALSE(w.shGas->isHidden());
    EXPECT_TRUE(w.shPetrol->isHidden());
    EXPECT_TRUE(w.status1VrR->isActive(7));
}
