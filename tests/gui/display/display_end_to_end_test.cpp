// The visualisation window in the whole program against an emulated
// controller on a pseudo-terminal: the fuel switch's write frames and the
// LEDs following the controller's answer, no command without a live
// connection, scripted values in the widgets, the
// dial zones from the controller's change-over values, and the placeholders
// when the line goes.

#include <QTest>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/App_globals.h"
#include "comm/Cm_ma_velmora.h"
#include "controller_emulator_model.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "device/Dev_tarvos.h"
#include "platform/Msw_colors.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The raw messages of the writes to an address ("a.b.c").
std::vector<Bytes> writePayloads(const cControllerEmulator& emu, const std::string& address) {
    std::vector<Bytes> out;
    for (const sEmulatorRequest& r : emu.requests()) {
        const Bytes& p = r.payload;
        if (p.size() >= 5 && p[0] == maWriteRequest &&
            std::to_string(p[2]) + "." + std::to_string(p[3]) + "." + std::to_string(p[4]) == address) {
            out.push_back(p);
        }
    }
    return out;
}

int colorOf(const cShape* led) { return windowColorFromColor(led->brushColor()); }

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

    // A press on a live connection, until the controller has received
    // `writes` writes of the node. A loaded machine can time a reply out, and
    // the daemon then identifies the controller again: a press meanwhile is
    // dropped, as it should be, and is made again once the connection is
    // live. A press dropped on a connection that stayed live fails.
    bool pressOnALiveConnection(const std::function<void()>& press, const char* node, std::size_t writes) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!waitConnected()) return false;
            const auto pressedAt = std::chrono::steady_clock::now();
            press();
            if (pumpEventsUntil([&] { return writesTo(*emulator, node).size() >= writes; })) {
                return writesTo(*emulator, node).size() == writes;
            }
            bool identifiedAgain = false;
            for (const sTransaction& t : readsOf(*emulator, "controller.softwareVer")) {
                identifiedAgain = identifiedAgain || t.at > pressedAt;
            }
            if (!identifiedAgain) return false;
        }
        return false;
    }

    QString sep() const { return QLocale().decimalPoint(); }
};

}  // namespace

TEST_F(DisplayEndToEnd, FromFirmware10600EachPressWritesTheControlByte) {
    emulator->set("controller.control", 0x80);
    emulator->set("display.currFuel", 2);
    // The emulated controller takes the command byte: petrol at once, gas
    // after a short wait on petrol.
    controllerReactions(*emulator).setFuelWaitTicks(2);
    startAndShow();
    ASSERT_TRUE(writesTo(*emulator, "controller.control").empty()) << trafficDump(*emulator);
    const TDisplayForm& w = *DisplayForm;
    ASSERT_TRUE(pumpEventsUntil([&] { return !w.shGas->isHidden(); }));

    // F12, Shift+F12 and the button: the command byte each time, and the
    // LEDs and frames follow the controller's answer.
    struct Press {
        const char* name;
        std::function<void()> press;
        bool petrol;   // the fuel after the press
    };
    const Press presses[] = {
        {"F12", [] { pressF12(); }, true},
        {"Shift+F12", [] { pressF12(Qt::ShiftModifier); }, false},
        {"Gas / Petrol", [] { QTest::mouseClick(DisplayForm->ConsoleBtn, Qt::LeftButton); }, true},
    };
    std::size_t count = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(pressOnALiveConnection(p.press, "controller.control", ++count)) << trafficDump(*emulator);
        EXPECT_EQ(writesTo(*emulator, "controller.control").back().bytesOf("controller.control"), Bytes{0x81});
        // The row shows the new fuel (a reset of the view meanwhile shows
        // neither frame and no lit LED).
        EXPECT_TRUE(pumpEventsUntil([&] {
            return w.shPetrol->isHidden() != p.petrol && w.shGas->isHidden() == p.petrol &&
                   colorOf(w.ConsPetLedSH) == (p.petrol ? 255 : 16384) &&
                   colorOf(w.ConsGasLedSH) == (p.petrol ? 64 : 65280);
        })) << "petrol frame " << !w.shPetrol->isHidden() << ", gas frame " << !w.shGas->isHidden()
            << ", petrol LED " << colorOf(w.ConsPetLedSH) << ", gas LED " << colorOf(w.ConsGasLedSH);
    }
    for (const Bytes& payload : writePayloads(*emulator, "5.16.0")) {
        EXPECT_EQ(payload, (Bytes{0x10, 0x02, 0x05, 0x10, 0x00, 0x81}));
    }
    // Only presses write it.
    pumpFor(500);
    EXPECT_EQ(writesTo(*emulator, "controller.control").size(), 3u) << trafficDump(*emulator);
    EXPECT_TRUE(emulator->hookErrors().empty());
}

TEST_F(DisplayEndToEnd, BelowFirmware10600APressWritesTheNextFuelState) {
    useController(eMaVersion::V0, 10599);
    emulator->set("display.currFuel", 1);
    startAndShow();

    ASSERT_TRUE(pressOnALiveConnection([] { pressF12(); }, "display.currFuel", 1)) << trafficDump(*emulator);
    ASSERT_TRUE(pressOnALiveConnection([] { pressF12(); }, "display.currFuel", 2)) << trafficDump(*emulator);
    const std::vector<Bytes> writes = writePayloads(*emulator, "3.1.0");
    ASSERT_EQ(writes.size(), 2u) << trafficDump(*emulator);
    EXPECT_EQ(writes[0], (Bytes{maWriteRequest, kMaVersionByteV0, 3, 1, 0, 2}));
    EXPECT_EQ(writes[1], (Bytes{maWriteRequest, kMaVersionByteV0, 3, 1, 0, 3}));
    EXPECT_TRUE(writesTo(*emulator, "controller.control").empty()) << trafficDump(*emulator);
    EXPECT_EQ(emulator->get("display.currFuel"), 3);
}

TEST_F(DisplayEndToEnd, PressesBeforeTheConnectionIsLiveOrAfterTheLineWentAreDropped) {
    // A slow start of the connection: the first 25 requests wait 50 ms each.
    // While one of them is still to come, the initial read is certainly not
    // done, so every press then comes before the connection is live.
    for (int i = 0; i < 25; ++i) emulator->injectDelay(50);
    ASSERT_EQ(start(), eStartup::running);
    MainForm->DisplayBtnClick(nullptr);
    int pressesBesideTheDaemon = 0;
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            if (emulator->pendingFaults() == 0) return true;
            if (gDevDaemon) {
                pressF12();
                ++pressesBesideTheDaemon;
            }
            return false;
        },
        20000));
    EXPECT_GT(pressesBesideTheDaemon, 0);
    ASSERT_TRUE(waitConnected());
    pumpFor(500);
    EXPECT_TRUE(writesTo(*emulator, "controller.control").empty()) << trafficDump(*emulator);

    // The line goes: the view returns to its placeholders, and a press
    // changes nothing in the tree.
    ASSERT_TRUE(pressOnALiveConnection([] { pressF12(); }, "controller.control", 1)) << trafficDump(*emulator);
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
    cControllerEmulator& e = *emulator;
    e.set("display.rpm", 900);
    e.set("display.gasPress", 100);
    e.set("display.map", 40);
    e.set("config.pressSensor.sensorType", 2);
    e.set("display.status1", 0x01);
    e.set("display.ecuTemp", -5);
    e.set("display.accuVoltage", 138);
    e.set("display.currFuel", 2);
    e.set("display.gasLevel", 3);
    e.set("display.reducerTemp", 70);
    e.set("calib.changeOver.rpmOn", 1700);
    e.set("calib.changeOver.rpmCutOff", 6500);
    e.set("calib.changeOver.reducerTempOn", 35);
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
    EXPECT_EQ(colorOf(w.ConsGasLedSH), 65280);
    EXPECT_EQ(colorOf(w.ConsPetLedSH), 16384);
    EXPECT_EQ(colorOf(w.ConsGasLev3SH), 65280);
    EXPECT_EQ(colorOf(w.ConsGasLev4SH), 64);
    EXPECT_FALSE(w.shGas->isHidden());
    EXPECT_TRUE(w.shPetrol->isHidden());
    EXPECT_TRUE(w.status1VrR->isActive(7));
}
