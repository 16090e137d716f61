// The gas level box, the buzzer and the gas-injector window against an
// emulated controller over a pseudo-terminal, connected through the main
// window: what each choice puts on the wire, and the injector window's poll.

#include <QTest>

#include <algorithm>
#include <set>

#include "controller_emulator_traffic.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks both ends of a live connection: the controls on the forms and the requests an emulated
// controller has recorded. A test seeds the emulator through controller(), connects the main
// window with connectTo(), clears the record and then acts on a form. waitFor() keeps the event
// loop running until the effect arrives, and at() picks the reads or writes at one address.
// Clearing after the connection keeps its own traffic out of the counts.
class GasLevelOnTheLine : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
    }

    cControllerEmulator* controller(const std::function<void(cDevTarvos&)>& extra = {}) {
        // extra is captured by value, so the seeding function does not depend on the caller's
        // argument staying alive.
        cControllerEmulator* e = startEmulator(eMaVersion::V1, 1220000, [extra](cDevTarvos& t) {
            *t.controller.id.value() = 0x88;
            *t.controller.hardwareVer.value() = 7;
            *t.config.engine.cylCount.value() = 4;
            *t.config.injector.type.value() = 2;
            *t.config.engine.nozzleDiameter.value() = 118;
            *t.config.pressSensor.sensorType.value() = 1;
            // Runs after the common values, so a test can override any of them.
            if (extra) extra(t);
        });
        e->setLiveTickMs(0);
        return e;
    }

    void connectTo(cControllerEmulator& e) {
        offerPorts({e.portName()});
        // The port is offered and named in the settings before the main window is created, and
        // EcuIFaceCBChange then runs with both in place.
        gIniFile->writeString("Config", "EcuInterface", e.portName());
        window = createMainWindow();
        window->formsCreated = true;
        window->show();
        window->EcuIFaceCBChange(nullptr);
        ASSERT_TRUE(pumpEventsUntil([&] { return gDevDaemon && gDevDaemon->isReady(); }, 20000));
        // The condition is never true, so this just runs the event loop for 300 ms and lets
        // traffic that follows readiness settle.
        pumpEventsUntil([] { return false; }, 300);
    }

    // A timeout ends this helper with a fatal failure and prints the traffic, but the calling test
    // carries on with its next line.
    static void waitFor(const cControllerEmulator& e, const std::function<bool()>& done) {
        ASSERT_TRUE(pumpEventsUntil(done, 20000)) << trafficDump(e);
    }

    // Requests at one address, since the last clearRequests.
    static std::vector<sTransaction> at(const cControllerEmulator& e, const std::string& address, bool write) {
        std::vector<sTransaction> found;
        for (const sTransaction& t : transactionsOf(e)) {
            // The address must match exactly: a request that starts elsewhere and merely spans the
            // element is not counted.
            if (t.address == address && t.isWrite() == write) found.push_back(t);
        }
        return found;
    }

    TMainForm* window = nullptr;
};

}  // namespace

TEST_F(GasLevelOnTheLine, TheInjectorWindowPollsInGetModeAndWritesOnlyAUsersClickInSetMode) {
    cControllerEmulator* e = controller([](cDevTarvos& t) {
        *t.config.injector.enableMaskOnGas.value() = 0x0F;
        *t.config.injector.enableMaskOnPet.value() = 0x00;
    });
    connectTo(*e);
    TGasInjConfigForm& f = *GasInjConfigForm;

    // Get mode, hidden as it is from start-up: both masks are read again and again.
    e->clearRequests();
    // Three reads of each mask show a repeating poll and not a single read at connection. The gas
    // mask is at 1.8.10, the petrol mask at 1.8.9.
    waitFor(*e, [&] { return at(*e, "1.8.9", false).size() >= 3 && at(*e, "1.8.10", false).size() >= 3; });
    waitFor(*e, [&] { return f.GInj4CB->isChecked(); });
    e->set("config.injector.enableMaskOnGas", 0x05);
    // The mask changed from 0x0F to 0x05 in the controller alone, so boxes 2 and 4 can clear only
    // through a polled read.
    waitFor(*e, [&] { return f.GInj1CB->isChecked() && !f.GInj2CB->isChecked() && f.GInj3CB->isChecked() &&
                             !f.GInj4CB->isChecked(); });
    // Boxes set by a refresh must not be echoed back as writes.
    EXPECT_TRUE(at(*e, "1.8.9", true).empty());
    EXPECT_TRUE(at(*e, "1.8.10", true).empty());

    // Set mode: the poll stops; a click writes its column once.
    f.GetSetCB->setCurrentIndex(1);
    pumpEventsUntil([] { return false; }, 400);   // a read already asked for may still come
    e->clearRequests();
    f.Show();
    // A second spans several poll intervals, so a poll still running would leave reads in the
    // record.
    pumpEventsUntil([] { return false; }, 1000);
    EXPECT_TRUE(at(*e, "1.8.9", false).empty()) << trafficDump(*e);
    EXPECT_TRUE(at(*e, "1.8.10", false).empty()) << trafficDump(*e);
    EXPECT_TRUE(writesTo(*e, "config.injector.enableMaskOnGas").empty()) << trafficDump(*e);

    f.GInj2CB->click();
    // Box 2 adds 0x02 to the 0x05 already shown.
    waitFor(*e, [&] { return e->get("config.injector.enableMaskOnGas") == 0x07; });
    // Waits on after the value has arrived, so that a repeated write would be caught by the count
    // below.
    pumpEventsUntil([] { return false; }, 300);
    const std::vector<sTransaction> gasWrites = at(*e, "1.8.10", true);
    ASSERT_EQ(gasWrites.size(), 1u) << trafficDump(*e);
    EXPECT_EQ(gasWrites[0].data, (Bytes{0x07}));
    EXPECT_TRUE(at(*e, "1.8.9", true).empty());

    // A coefficient: one write of all eight.
    f.Coeff3CB->setCurrentIndex(125);
    // setCurrentIndex does not emit activated, so the user's choice is completed by hand. Item 125
    // stands for 5 and the third list for element 2.
    Q_EMIT f.Coeff3CB->activated(125);
    waitFor(*e, [&] { return e->get("config.injector.timeCompensation[2]") == 5; });
    pumpEventsUntil([] { return false; }, 300);
    const std::vector<sTransaction> coefficientWrites = at(*e, "1.8.13", true);
    ASSERT_EQ(coefficientWrites.size(), 1u) << trafficDump(*e);
    EXPECT_EQ(coefficientWrites[0].data, (Bytes{0, 0, 5, 0, 0, 0, 0, 0}));
}

TEST_F(GasLevelOnTheLine, BuzzerSensorPresetTankAndFuelSwitchReachTheController) {
    cControllerEmulator* e = controller([](cDevTarvos& t) {
        *t.controller.buzzer.value() = 0xA5;
        *t.controller.control.value() = 0x80;
        *t.config.gasLevelSensor.type.value() = 0;
        for (int k = 0; k < 5; ++k) t.config.gasLevelSensor.customMap.value()[k] = 0;
        *t.config.gasLevelSensor.fuelTank.value() = 0;
        *t.config.gasLevelSensor.liters.value() = 0;
    });
    connectTo(*e);
    ConfigForm->Show();
    e->clearRequests();

    ConfigForm->BuzzerEnabledCK->click();
    // 0xA5 to 0x25 clears bit 7 alone; the other bits of the byte must survive the click.
    waitFor(*e, [&] { return e->get("controller.buzzer") == 0x25; });
    const std::vector<sTransaction> buzzer = at(*e, "5.17.0", true);
    ASSERT_FALSE(buzzer.empty()) << trafficDump(*e);
    EXPECT_EQ(buzzer.back().data, (Bytes{0x25}));

    const int lovato = ConfigForm->GasLevelSensorTypeCB->findText(QStringLiteral("Lovato"));
    // The list position doubles as the stored sensor type, which is checked as 6 further down.
    ASSERT_EQ(lovato, 6);
    ConfigForm->GasLevelSensorTypeCB->setCurrentIndex(lovato);
    Q_EMIT ConfigForm->GasLevelSensorTypeCB->activated(lovato);
    waitFor(*e, [&] {
        // Choosing a sensor type also fills the five thresholds, all 0 until now, and they travel
        // together in one write.
        return e->getAll("config.gasLevelSensor.customMap") == std::vector<long long>{223, 174, 142, 115, 115};
    });
    EXPECT_EQ(e->get("config.gasLevelSensor.type"), 6);
    ASSERT_FALSE(at(*e, "1.5.1", true).empty()) << trafficDump(*e);
    const std::vector<sTransaction> thresholds = at(*e, "1.5.5", true);
    ASSERT_FALSE(thresholds.empty()) << trafficDump(*e);
    EXPECT_EQ(thresholds.back().data, (Bytes{223, 174, 142, 115, 115}));

    const int over80 = ConfigForm->FuelTankCB->findText(QStringLiteral("over 80 litres"));
    ConfigForm->FuelTankCB->setCurrentIndex(over80);
    Q_EMIT ConfigForm->FuelTankCB->activated(over80);
    // One choice changes two elements: the tank class goes to 2 and the reserve from 0 to 6.
    waitFor(*e, [&] { return e->get("config.gasLevelSensor.fuelTank") == 2 && e->get("config.gasLevelSensor.liters") == 6; });

    ConfigForm->ConsoleBtn->click();
    waitFor(*e, [&] { return !at(*e, "5.16.0", true).empty(); });
    // Bit 0 is added to the seeded 0x80, so the bit that was already set must be kept.
    EXPECT_EQ(at(*e, "5.16.0", true).front().data, (Bytes{0x81}));
}
